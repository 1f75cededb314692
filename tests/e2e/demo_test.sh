#!/usr/bin/env bash
# End to end: the demo as README tells an operator to run it, then `cmake --install` right after it.
#
#   demo_test.sh [--build BUILD] DEMO_SH ENGINE...
#
# For each ENGINE (sqlite, postgresql, mariadb) in turn, under its own Xvfb with Debian's default openbox: runs
# `bash scripts/demo.sh ENGINE` with its build in BUILD (KRI_DEMO_BUILD_DIR: a build made already, which the demo
# brings up to date as it is configured; without --build a fresh temporary folder, which the first demo builds and
# the others reuse), clicks "Repareer" once in its window, waits until the demo database is repaired,
# closes the window with alt+F4 as an operator would, and checks the demo's before/after summary and its advice on the
# keys that are left. For a server engine it then checks that the demo stopped and removed its throwaway server. After
# the first demo, `cmake --install BUILD --strip --prefix P` must install the program, the desktop entry, the icons and the
# metainfo. Needs Xvfb, openbox, xdotool and isql; fails (never skips) when one is missing.
set -euo pipefail

usage="usage: demo_test.sh [--build BUILD] DEMO_SH ENGINE..."
BUILD=
if [[ ${1:-} == --build ]]; then
  BUILD=${2:?$usage}
  shift 2
fi
DEMO_SH=${1:?$usage}
shift
[[ $# -ge 1 ]] || { echo "$usage" >&2; exit 2; }

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"
session_begin demo-test
need_tools Xvfb openbox xdotool xprop isql timeout
TMP=$SESSION_TMP
if [[ -n $BUILD ]]; then
  [[ -x $BUILD/program/qt/KelvarinRepairIndexes ]] || fail "the program of $BUILD is not built"
  # What the demos write into the build, gone again with the test.
  at_exit rm -rf "$BUILD/demo" "$BUILD/demo-postgresql" "$BUILD/demo-mariadb"
else
  BUILD=$TMP/build
fi

# --- a display with Debian's default openbox -----------------------------------------------------------------------
x_display 800x600
x_openbox

# sql ENGINE SQL: one value, through the demo's own data source.
sql() {
  local dir=$BUILD/demo
  [[ $1 == sqlite ]] || dir=$BUILD/demo-$1
  ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini isql -b -d, Rodorivero <<<"$2" | tr -d ' \r'
}

# The zero keys of tblDocument and the null keys of tblTreeItem: the first and the last table a run repairs.
repaired() {
  # isql takes each line as a statement of its own.
  local left="(SELECT count(*) FROM tblDocument WHERE DocId = 0) + (SELECT count(*) FROM tblTreeItem WHERE TreeItemId IS NULL)"
  [[ $(sql "$1" "SELECT $left") == 0 ]]
}

expect_line() {
  grep -qF -- "$2" "$1" || fail "$(basename "$1"): no line '$2'"
}

run_demo() {
  local engine=$1 log=$TMP/demo-$1.log wid limit=120 password left file
  # A demo that builds the program.
  [[ -x "$BUILD/program/qt/KelvarinRepairIndexes" ]] || limit=900
  # The operator's own state folder, which the demo's runs must leave alone.
  mkdir -p "$TMP/operator-state"
  XDG_STATE_HOME=$TMP/operator-state KRI_DEMO_BUILD_DIR=$BUILD bash "$DEMO_SH" "$engine" >"$log" 2>&1 &
  DEMO_PID=$!
  # SIGTERM: the demo's own EXIT trap stops its server.
  track "$DEMO_PID"
  window() { xdotool search --onlyvisible --name '^Repair indexes$' | head -n 1 | grep .; }
  wait_for "$limit" window || fail "$engine: no window \"Repair indexes\" within $limit s"
  wid=$(window)
  # The server's password, as the demo's data source holds it while the demo runs (never printed).
  password=
  if [[ $engine != sqlite ]]; then
    password=$(sed -n 's/^\(Password\|PWD\)=//p' "$BUILD/demo-$engine/odbc.ini")
    [[ -n "$password" ]] || fail "$engine: no password in the demo's data source while it runs"
  fi
  # One run.
  click_repareer "$wid"
  wait_for 120 repaired "$engine" || fail "$engine: the demo database was not repaired within 120 s of the click"
  # The last row is saved a moment before the run ends, and a close during the run would stop it (status 5): the
  # run's journal, in the demo's own state folder, says when it has ended.
  local state=$BUILD/demo/state
  [[ $engine == sqlite ]] || state=$BUILD/demo-$engine/state
  wait_for 60 journal_ended finished "$state" ||
    fail "$engine: the run's journal in $state has no end 'finished' 60 s after the repair"
  # As an operator closes it: openbox's alt+F4, a WM_DELETE_WINDOW. On a loaded machine openbox may not take the
  # key (the window not yet active for it): while the window is still shown after 10 s, the key is pressed again,
  # three times at most.
  local attempt
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4 2>/dev/null || true
    timeout 10 tail --pid="$DEMO_PID" -f /dev/null && break
    xdotool search --onlyvisible --name '^Repair indexes$' 2>/dev/null | grep -qx "$wid" || break
    echo "$engine: the window is still shown 10 s after alt+F4 ($attempt)" >&2
  done
  wait_exit "$DEMO_PID" 60
  [[ $STATUS -eq 0 ]] || fail "$engine: the demo ended with status $STATUS"

  expect_line "$log" "  tblDocument             1600     800 -> 0        20 -> 20"
  expect_line "$log" "  tblTree                    4       0 -> 0         4 -> 0"
  expect_line "$log" "Null keys are left in: tblDocument tblDossierDbRelation tblscreenSettings."
  expect_line "$log" "A key 0 stays in: tblDossierRelations."
  expect_line "$log" "The program is $BUILD/program/qt/KelvarinRepairIndexes."
  # The run's journal in the demo's own state folder, named in its closing words; none in the operator's.
  local demo_dir=$BUILD/demo
  [[ $engine == sqlite ]] || demo_dir=$BUILD/demo-$engine
  expect_line "$log" "The run's journal is in $demo_dir/state/kelvarin-repair-indexes/"
  compgen -G "$demo_dir/state/kelvarin-repair-indexes/run-*.csv" >/dev/null ||
    fail "$engine: no journal in the demo's state folder: $(ls -R "$demo_dir/state" 2>&1)"
  [[ -z "$(ls -A "$TMP/operator-state")" ]] ||
    fail "$engine: the demo wrote into the operator's state folder: $(ls -R "$TMP/operator-state")"
  if [[ $engine != sqlite ]]; then
    expect_line "$log" "demo.sh: stopping the"
    [[ ! -e "$BUILD/demo-$engine/servers" ]] || fail "$engine: the demo left its servers folder behind"
    # No file that holds the server's password outlives the demo.
    left=$(grep -rlF -- "$password" "$BUILD/demo-$engine" 2>/dev/null || true)
    [[ -z "$left" ]] || fail "$engine: the demo left files holding the password behind: $left"
    for file in odbc.ini pgpass; do
      [[ ! -e "$BUILD/demo-$engine/$file" ]] || fail "$engine: the demo left $file behind"
    done
    if pgrep -f -- "$BUILD/demo-$engine/servers" >/dev/null; then fail "$engine: the demo's server still runs"; fi
  fi
  echo "ok: the $engine demo"
}

check_install() {
  local prefix=$TMP/prefix f
  cmake --install "$BUILD" --strip --prefix "$prefix" >"$TMP/install.log" 2>&1 ||
    fail "cmake --install right after the demo failed"
  for f in bin/KelvarinRepairIndexes share/applications/kelvarin-repair-indexes.desktop \
    share/metainfo/kelvarin-repair-indexes.metainfo.xml; do
    [[ -f "$prefix/$f" ]] || fail "cmake --install did not install $f"
  done
  for f in 16 32 48 64 128; do
    [[ -f "$prefix/share/icons/hicolor/${f}x$f/apps/kelvarin-repair-indexes.png" ]] ||
      fail "cmake --install did not install the ${f} px icon"
  done
  echo "ok: cmake --install right after the demo"
}

for engine in "$@"; do
  run_demo "$engine"
  if [[ $engine == "$1" ]]; then check_install; fi
done
echo "PASS: demo(s) $* and the install after it"
