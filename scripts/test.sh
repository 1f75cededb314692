#!/usr/bin/env bash
# The project's one test command. As root:  bash scripts/test.sh
#
#  1. installs the missing Debian packages (scripts/packages.sh)
#  2. configures and builds build/ (RelWithDebInfo), build-asan/ (Debug, AddressSanitizer + UBSan), build-win/
#     (the Windows program, cross-built with MinGW-w64: cmake/mingw-w64-x86_64.cmake) and build-win32/ (the 32-bit
#     Windows program: cmake/mingw-w64-i686.cmake, tested under wine's 32-bit side)
#  3. runs ctest in each build folder: its test_servers fixture starts throwaway PostgreSQL and MariaDB servers on
#     free loopback ports for the tests that need them and stops them again; the benchmarks run once on a small size;
#     the Windows builds' tests run under wine, in wine prefixes of each build's own, each ended after its tests
#  4. prints a summary that names every failed test, read from ctest's JUnit output
#
# Exits non-zero when any step failed; every build's tests run even if an earlier one failed.
# KRI_BUILD_DIR, KRI_BUILD_ASAN_DIR, KRI_BUILD_WIN_DIR and KRI_BUILD_WIN32_DIR override the build folders (relative to
# the repository root).
# The functions below run through step() and the traps, which shellcheck cannot follow.
# shellcheck disable=SC2317
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT" || exit 1

if [[ $(id -u) -ne 0 ]]; then
  echo "test.sh: must run as root (it installs packages): su -c 'bash scripts/test.sh'" >&2
  exit 1
fi

JOBS=$(nproc)
BUILD_DIR=${KRI_BUILD_DIR:-build}
ASAN_DIR=${KRI_BUILD_ASAN_DIR:-build-asan}
WIN_DIR=${KRI_BUILD_WIN_DIR:-build-win}
WIN32_DIR=${KRI_BUILD_WIN32_DIR:-build-win32}
SUMMARY=()
FAILED_TESTS=()
FAILED=0
TESTS_PASSED=0
TESTS_FAILED=0
TESTS_SKIPPED=0
SCRATCH=$(mktemp -d -p /tmp kri-test.XXXXXXXX) || exit 1
# Marks every process this run starts (see stop_wine).
export KRI_TEST_RUN=$SCRATCH

# Servers and other processes a ctest run started are stopped by its fixtures; an interrupted run skips those, so
# stop whatever the build folders' fixtures left behind here as well.
cleanup() {
  local rc=$? dir
  trap - EXIT INT TERM HUP
  for dir in "$BUILD_DIR" "$ASAN_DIR" "$WIN_DIR" "$WIN32_DIR"; do
    if [[ -e "$dir/test-servers" ]]; then
      bash "$ROOT/scripts/servers.sh" stop "$ROOT/$dir/test-servers" || echo "test.sh: stopping the servers of $dir failed" >&2
    fi
  done
  stop_wine
  rm -rf "$SCRATCH"
  exit "$rc"
}

# Ends the wine processes of the Windows builds' prefixes, and any that a test killed on its timeout left in a prefix
# of its own (they end by themselves some seconds later, but not after this script): each by its pid, found by the
# WINEPREFIX it runs in. A prefix of a test's own counts only where the process carries this run's KRI_TEST_RUN, so
# that a second test run on the machine (another checkout) keeps its own.
stop_wine() {
  local proc prefix dir
  for dir in "$WIN_DIR" "$WIN32_DIR"; do
    [[ -d "$ROOT/$dir/wine/prefix" ]] && bash "$ROOT/cmake/wine-run.sh" --stop "$ROOT/$dir/wine/prefix"
  done
  for proc in /proc/[0-9]*; do
    [[ $(readlink "$proc/exe" 2>/dev/null) == /usr/lib/wine/* ]] || continue
    prefix=$(tr '\0' '\n' <"$proc/environ" 2>/dev/null | sed -n 's/^WINEPREFIX=//p')
    case $prefix in
      /tmp/kri-win-e2e.*/prefix | /tmp/kri-wine-display.*/prefix)
        tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qxF "KRI_TEST_RUN=$SCRATCH" || continue
        ;;&
      "$ROOT/$WIN_DIR"/* | "$ROOT/$WIN32_DIR"/* | /tmp/kri-win-e2e.*/prefix | /tmp/kri-wine-display.*/prefix)
        echo "test.sh: ending wine process ${proc#/proc/} of $prefix" >&2
        kill -KILL "${proc#/proc/}" 2>/dev/null
        ;;
    esac
  done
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
  FAILED=1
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

# count_junit FILE LABEL: adds the results of a JUnit file to the totals and names each failed test.
count_junit() {
  local file=$1 label=$2 name status
  [[ -f "$file" ]] || return 0
  while IFS=$'\t' read -r status name; do
    case $status in
      run) TESTS_PASSED=$((TESTS_PASSED + 1)) ;;
      skipped) TESTS_SKIPPED=$((TESTS_SKIPPED + 1)) ;;
      *)
        TESTS_FAILED=$((TESTS_FAILED + 1))
        FAILED_TESTS+=("$label: $name ($status)")
        ;;
    esac
  done < <(awk '
    function flush() { if (name != "") print (skip ? "skipped" : status) "\t" name; name = "" }
    /<testcase / {
      flush()
      name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
      status = $0; sub(/.* status="/, "", status); sub(/".*/, "", status)
      skip = 0
    }
    /<skipped/ { skip = 1 }
    END { flush() }' "$file")
}

# ctest pads every result line with dots to its longest test name; shorten the padding of a line longer than 120
# columns as far as it goes (to three dots), line by line as they come.
narrow_ctest_lines() {
  awk '{
    if (length($0) > 120 && match($0, / \.\.\.+ /)) {
      keep = RLENGTH - 2 - (length($0) - 120)
      if (keep < 3) keep = 3
      dots = ""
      for (i = 0; i < keep; i++) dots = dots "."
      $0 = substr($0, 1, RSTART) dots substr($0, RSTART + RLENGTH - 1)
    }
    print
    fflush()
  }'
}

# run_ctest DIR [CTEST_ARGS...]: runs every test of DIR, then counts them from the JUnit file.
run_ctest() {
  local dir=$1 junit rc
  shift
  junit=$SCRATCH/$(basename "$dir").xml
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" --timeout 600 --output-junit "$junit" "$@" |
    narrow_ctest_lines
  rc=${PIPESTATUS[0]}
  count_junit "$junit" "$dir"
  return "$rc"
}

# print_folded INDENT TEXT: TEXT after INDENT, folded to 120 columns after a '/', '.' or blank where it is longer,
# the rest indented two more: a test's name stays whole and readable in a 120-column terminal.
print_folded() {
  local indent=$1 text=$2 width cut
  width=$((120 - ${#indent}))
  while ((${#text} > width)); do
    for ((cut = width; cut > 20; cut--)); do
      [[ "${text:cut-1:1}" == [/.\ ] ]] && break
    done
    ((cut > 20)) || cut=$width
    printf '%s%s\n' "$indent" "${text:0:cut}"
    text=${text:cut}
    indent="$1  "
    width=$((120 - ${#indent}))
  done
  printf '%s%s\n' "$indent" "$text"
}

print_summary() {
  local entry
  echo
  echo "==== summary"
  printf '  %s\n' "${SUMMARY[@]}"
  if [[ ${#FAILED_TESTS[@]} -gt 0 ]]; then
    echo "  failed tests:"
    for entry in "${FAILED_TESTS[@]}"; do
      print_folded "    " "$entry"
    done
  fi
  echo "tests: $TESTS_PASSED passed, $TESTS_FAILED failed, $TESTS_SKIPPED skipped"
}

# --- packages ------------------------------------------------------------------------------------------------------
if ! step "packages" bash "$ROOT/scripts/packages.sh"; then
  print_summary
  exit 1
fi

# Tests read no user settings and need no display or session bus; UTF-8 text throughout.
export LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled:
export XDG_RUNTIME_DIR=$SCRATCH/xdg-runtime XDG_CONFIG_HOME=$SCRATCH/xdg-config
export XDG_CACHE_HOME=$SCRATCH/xdg-cache XDG_DATA_HOME=$SCRATCH/xdg-data XDG_STATE_HOME=$SCRATCH/xdg-state
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"

# Sanitizers: stop at the first error with a stack. Full unwinding at malloc reaches through the frame-pointer-less
# system libraries, so leak stacks are complete and tests/lsan.supp can name the third-party module a leak is in.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:check_initialization_order=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan.supp:print_suppressions=0}

# --- builds and tests ----------------------------------------------------------------------------------------------
for config in release asan win win32; do
  if [[ $config == release ]]; then
    dir=$BUILD_DIR
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRI_SANITIZE=OFF)
  elif [[ $config == asan ]]; then
    dir=$ASAN_DIR
    # The benchmarks measure nothing worth having under the sanitizers.
    flags=(-DCMAKE_BUILD_TYPE=Debug -DKRI_SANITIZE=ON -DKRI_BUILD_BENCH=OFF)
  elif [[ $config == win ]]; then
    dir=$WIN_DIR
    # The toolchain file the build README names, and the native build's test ODBC driver, which this build's
    # tests under wine reach through unixODBC (it makes no Linux library itself).
    flags=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake"
      -DKRI_TEST_DRIVER_DIR="$ROOT/$BUILD_DIR/tests/test_driver")
  else
    dir=$WIN32_DIR
    # The same for the 32-bit program; its tests leave the test driver out (tests/CMakeLists.txt says why), and
    # install its MSI beside the 64-bit one just built.
    flags=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-i686.cmake"
      -DKRI_TEST_DRIVER_DIR="$ROOT/$BUILD_DIR/tests/test_driver" -DKRI_OTHER_WINDOWS_BUILD_DIR="$ROOT/$WIN_DIR")
  fi
  if ! step "configure $dir" configure "$dir" "${flags[@]}"; then
    skipped "ctest $dir" "configure failed"
    continue
  fi
  if ! step "build $dir" cmake --build "$dir" -j "$JOBS"; then
    skipped "ctest $dir" "build failed"
    continue
  fi
  if [[ $config == win || $config == win32 ]]; then
    # The build's wineserver ends by itself some seconds after its last program; a test that starts just as it
    # ends finds no server. So the build's is ended now, and the tests' one lives until stop_wine ends it.
    stop_wine
    # Wine now and then ends a test process with a segmentation fault after the test is over (its 32-bit side, seen
    # once in a few hundred: "[  PASSED  ]" printed, then SIGSEGV at exit), or ends the 64-bit program silently
    # before its window shows (seen once in a few hundred end-to-end cases); such a test runs a second time. A test
    # that fails fails both times.
    retry=(--repeat until-pass:2)
    KRI_WINE_LINGER=3600 step "ctest $dir" run_ctest "$dir" "${retry[@]}"
    stop_wine
  else
    step "ctest $dir" run_ctest "$dir"
  fi
done

print_summary
exit "$FAILED"
