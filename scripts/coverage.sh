#!/usr/bin/env bash
# Branch coverage of the program's own code by the tests: a developer's tool to find conditions no test reaches,
# not a gate (it sets no threshold and fails on none).
#
#   bash scripts/coverage.sh [--unit] [--jobs N]
#
# Builds build-coverage/ (Debug, gcc's --coverage, no benchmarks), clears its counters, runs the tests with ctest
# and prints gcovr's branch summary of odbc/, repair/, cli/ and ui/, file by file. By default every test but the
# end-to-end ones (label e2e: Xvfb, wine, the packages), so the servers fixture starts PostgreSQL and MariaDB as for
# ctest; --unit runs only the tests that need no server. Branches of throw expressions and branches the compiler
# marks unreachable are left out (gcovr --exclude-throw-branches --exclude-unreachable-branches). The full report is
# also written as HTML, build-coverage/coverage/index.html.
#
# Needs gcovr (Debian's package): installed here when missing and run as root, else named.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
DIR=build-coverage
JOBS=6
UNIT=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --unit) UNIT=1 ;;
    --jobs) JOBS=$2; shift ;;
    -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) echo "coverage.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

if ! command -v gcovr >/dev/null; then
  if [[ $(id -u) -eq 0 ]]; then
    apt-get install -y gcovr
  else
    echo "coverage.sh: needs gcovr: as root, apt-get install gcovr" >&2
    exit 1
  fi
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKRI_SANITIZE=OFF -DKRI_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS=--coverage -DCMAKE_CXX_FLAGS=--coverage \
  -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage "${launcher[@]}"
cmake --build "$DIR" -j"$JOBS"
find "$DIR" -name '*.gcda' -delete

status=0
if [[ $UNIT -eq 1 ]]; then
  # The tests that require no fixture, by their numbers (ctest -I takes a list after start, end and stride).
  numbers=$(ctest --test-dir "$DIR" --show-only=json-v1 | python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
def needs_servers(test):
    return any(p["name"] == "FIXTURES_REQUIRED" or (p["name"] == "LABELS" and "e2e" in p["value"])
               for p in test.get("properties", []))
print(",".join(str(i + 1) for i, test in enumerate(tests)
               if not needs_servers(test) and not test["name"].startswith("test_servers.")))')
  ctest --test-dir "$DIR" -j"$JOBS" -I "0,0,0,$numbers" || status=$?
else
  ctest --test-dir "$DIR" -j"$JOBS" -LE e2e || status=$?
fi
[[ $status -eq 0 ]] || echo "coverage.sh: some tests failed (ctest exit $status); the coverage is of what ran" >&2

filters=()
for part in odbc repair cli ui; do
  [[ -d $part ]] && filters+=(--filter "$ROOT/$part/")
done
mkdir -p "$DIR/coverage"
gcovr --root "$ROOT" --object-directory "$DIR" "${filters[@]}" -j "$JOBS" \
  --exclude-throw-branches --exclude-unreachable-branches \
  --branches --sort-percentage --print-summary \
  --html-details "$DIR/coverage/index.html" --txt
