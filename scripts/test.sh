#!/usr/bin/env bash
# The project's one test command. As root:  bash scripts/test.sh   (or: sudo bash scripts/test.sh)
#
#  1. installs the missing Debian packages (scripts/packages.sh)
#  2. configures and builds build/ (RelWithDebInfo) and build-asan/ (Debug, AddressSanitizer + UBSan)
#  3. starts throwaway PostgreSQL and MariaDB servers in a temporary folder (scripts/servers.sh)
#  4. runs ctest in both build folders, then the benchmark smoke run if it was built
#  5. stops the servers and removes the temporary folder, whatever happened
#
# Exits non-zero when any step failed; both test passes run even if the first fails.
# KRI_BUILD_DIR and KRI_BUILD_ASAN_DIR override the two build folders (relative to the repository root).
set -uo pipefail
# shellcheck disable=SC2317  # functions run from traps and through step()

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT" || exit 1

if [[ $(id -u) -ne 0 ]]; then
  echo "test.sh: must run as root: sudo bash scripts/test.sh" >&2
  exit 1
fi

JOBS=$(nproc)
BUILD_DIR=${KRI_BUILD_DIR:-build}
ASAN_DIR=${KRI_BUILD_ASAN_DIR:-build-asan}
TEST_DIR=
SUMMARY=()
FAILED=0
TESTS_PASSED=0
TESTS_FAILED=0
TESTS_SKIPPED=0

cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  if [[ -n "$TEST_DIR" && -d "$TEST_DIR" ]]; then
    bash "$ROOT/scripts/servers.sh" stop "$TEST_DIR" || echo "test.sh: stopping the servers failed" >&2
    rm -rf "$TEST_DIR"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'echo "test.sh: interrupted" >&2; exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# step NAME COMMAND...: runs COMMAND, records ok/FAILED and its duration for the summary.
step() {
  local name=$1 start=$SECONDS rc
  shift
  echo
  echo "==== $name"
  "$@"
  rc=$?
  if [[ $rc -eq 0 ]]; then
    SUMMARY+=("ok       $name ($((SECONDS - start)) s)")
  else
    SUMMARY+=("FAILED   $name ($((SECONDS - start)) s, exit $rc)")
    FAILED=1
  fi
  return "$rc"
}

skipped() {
  SUMMARY+=("skipped  $1 ($2)")
}

print_summary() {
  echo
  echo "==== summary"
  printf '  %s\n' "${SUMMARY[@]}"
}

configure() {
  local dir=$1
  shift
  # A folder configured earlier with another generator cannot be reused as it is: start its cache afresh.
  if [[ -f "$dir/CMakeCache.txt" ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    echo "test.sh: $dir was configured with another generator; clearing its CMake cache"
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
}

# run_ctest DIR: runs the tests and adds their counts to the totals.
run_ctest() {
  local dir=$1 log rc line skipped
  log=$TEST_DIR/ctest-$(basename "$dir").log
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" --timeout 600 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    TESTS_FAILED=$((TESTS_FAILED + BASH_REMATCH[1]))
    # ctest counts skipped tests among the passed ones.
    skipped=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log")
    TESTS_PASSED=$((TESTS_PASSED + BASH_REMATCH[2] - BASH_REMATCH[1] - skipped))
    TESTS_SKIPPED=$((TESTS_SKIPPED + skipped))
  fi
  return "$rc"
}

# --- packages ------------------------------------------------------------------------------------------------------
if ! step "packages" bash "$ROOT/scripts/packages.sh"; then
  print_summary
  exit 1
fi

# --- builds --------------------------------------------------------------------------------------------------------
BUILT=()
for config in release asan; do
  if [[ $config == release ]]; then
    dir=$BUILD_DIR
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRI_SANITIZE=OFF)
  else
    dir=$ASAN_DIR
    flags=(-DCMAKE_BUILD_TYPE=Debug -DKRI_SANITIZE=ON)
  fi
  if ! step "configure $dir" configure "$dir" "${flags[@]}"; then
    skipped "build $dir" "configure failed"
    continue
  fi
  if step "build $dir" cmake --build "$dir" -j "$JOBS"; then
    BUILT+=("$dir")
  fi
done

# --- servers -------------------------------------------------------------------------------------------------------
TEST_DIR=$(mktemp -d -p /tmp kri-test.XXXXXXXX) || exit 1
if ! step "start servers" bash "$ROOT/scripts/servers.sh" start "$TEST_DIR"; then
  print_summary
  exit 1
fi
# shellcheck source=/dev/null
source "$TEST_DIR/env"

# Qt without a display or a session bus; per-run XDG folders, so tests neither read nor write the user's settings.
export QT_QPA_PLATFORM=offscreen
export DBUS_SESSION_BUS_ADDRESS=disabled:
export XDG_RUNTIME_DIR=$TEST_DIR/xdg-runtime XDG_CONFIG_HOME=$TEST_DIR/xdg-config
export XDG_CACHE_HOME=$TEST_DIR/xdg-cache XDG_DATA_HOME=$TEST_DIR/xdg-data
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"

# Sanitizers: stop at the first error with a stack. Full unwinding at malloc reaches through the frame-pointer-less
# system libraries, so leak stacks are complete and tests/lsan.supp can name the third-party module a leak is in.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:check_initialization_order=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan.supp:print_suppressions=0}

# --- tests ---------------------------------------------------------------------------------------------------------
for dir in "$BUILD_DIR" "$ASAN_DIR"; do
  if [[ " ${BUILT[*]} " == *" $dir "* ]]; then
    step "ctest $dir" run_ctest "$dir"
  else
    skipped "ctest $dir" "not built"
    FAILED=1
  fi
done

# Each benchmark once on a small size, so that they keep working.
if [[ " ${BUILT[*]} " == *" $BUILD_DIR "* ]]; then
  for bench in "recordset_bench --rows 200 --memory-rows 1000" "window_share_bench --rows 200" \
               "window_bench --rows 1000"; do
    read -r -a command <<<"$bench"
    command[0]=$BUILD_DIR/bench/${command[0]}
    step "benchmark smoke (${command[*]})" "${command[@]}"
  done
fi

print_summary
echo "tests: $TESTS_PASSED passed, $TESTS_FAILED failed, $TESTS_SKIPPED skipped"
exit "$FAILED"
