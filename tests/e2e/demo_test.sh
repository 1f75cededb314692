#!/usr/bin/env bash
# End to end: the demo as README tells an operator to run it, then `cmake --install` right after it.
#
#   demo_test.sh DEMO_SH ENGINE...
#
# For each ENGINE (sqlite, postgresql, mariadb) in turn, under its own Xvfb with Debian's default openbox: runs
# `bash scripts/demo.sh ENGINE` with its build in a fresh temporary folder (KRI_DEMO_BUILD_DIR; the first demo
# builds it, the others reuse it), clicks "Repareer" once in its window, waits until the demo database is repaired,
# closes the window with alt+F4 as an operator would, and checks the demo's before/after summary and its advice on the
# keys that are left. For a server engine it then checks that the demo stopped and removed its throwaway server. After
# the first demo, `cmake --install BUILD --strip --prefix P` must install the program, the desktop entry, the icons and the
# metainfo. Needs Xvfb, openbox, xdotool and isql; fails (never skips) when one is missing.
set -euo pipefail

DEMO_SH=${1:?usage: demo_test.sh DEMO_SH ENGINE...}
shift
[[ $# -ge 1 ]] || { echo "usage: demo_test.sh DEMO_SH ENGINE..." >&2; exit 2; }

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in Xvfb openbox xdotool xprop isql timeout; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (see scripts/packages.sh)"
done

TMP=$(mktemp -d -p "${TMPDIR:-/tmp}" kri-demo-test.XXXXXXXX)
BUILD=$TMP/build
PIDS=()
DEMO_PID=

cleanup() {
  local rc=$? i
  trap - EXIT INT TERM HUP
  if [[ -n "$DEMO_PID" ]] && kill -0 "$DEMO_PID" 2>/dev/null; then
    # The demo's own EXIT trap stops its server.
    kill -TERM "$DEMO_PID" 2>/dev/null || true
    wait "$DEMO_PID" 2>/dev/null || true
  fi
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill "${PIDS[i]}" 2>/dev/null || true
    wait "${PIDS[i]}" 2>/dev/null || true
  done
  if [[ $rc -ne 0 ]]; then
    for log in "$TMP"/*.log; do
      [[ -s "$log" ]] && { echo "--- $(basename "$log"):"; tail -n 60 "$log"; } >&2
    done
  fi
  rm -rf "$TMP"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# wait_for SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds; fails after SECONDS.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# --- a display with Debian's default openbox -----------------------------------------------------------------------
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$TMP/display" 2>"$TMP/xvfb.log" &
PIDS+=($!)
wait_for 10 grep -q . "$TMP/display" || fail "Xvfb gave no display number within 10 s"
DISPLAY=:$(<"$TMP/display")
export DISPLAY
export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$TMP/runtime XDG_CONFIG_HOME=$TMP/config XDG_CACHE_HOME=$TMP/cache XDG_DATA_HOME=$TMP/data
export XDG_STATE_HOME=$TMP/state
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI
openbox --sm-disable >"$TMP/openbox.log" 2>&1 &
PIDS+=($!)
wm_running() { xprop -root -notype _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 10 wm_running || fail "openbox did not start within 10 s"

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
  local engine=$1 log=$TMP/demo-$1.log wid limit=120 rc password left file
  # The first demo builds the program.
  [[ -e "$BUILD" ]] || limit=900
  KRI_DEMO_BUILD_DIR=$BUILD bash "$DEMO_SH" "$engine" >"$log" 2>&1 &
  DEMO_PID=$!
  window() { xdotool search --onlyvisible --name '^Repair indexes$' | head -n 1 | grep .; }
  wait_for "$limit" window || fail "$engine: no window \"Repair indexes\" within $limit s"
  wid=$(window)
  # The server's password, as the demo's data source holds it while the demo runs (never printed).
  password=
  if [[ $engine != sqlite ]]; then
    password=$(sed -n 's/^\(Password\|PWD\)=//p' "$BUILD/demo-$engine/odbc.ini")
    [[ -n "$password" ]] || fail "$engine: no password in the demo's data source while it runs"
  fi
  # The centre of the button "Repareer" (48, 80, 89 x 25 in the client area): one run.
  xdotool mousemove --sync --window "$wid" $((48 + 44)) $((80 + 12)) click 1
  wait_for 120 repaired "$engine" || fail "$engine: the demo database was not repaired within 120 s of the click"
  sleep 0.5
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
  rc=0
  timeout 60 tail --pid="$DEMO_PID" -f /dev/null || fail "$engine: the demo did not end within 60 s of the close"
  wait "$DEMO_PID" || rc=$?
  DEMO_PID=
  [[ $rc -eq 0 ]] || fail "$engine: the demo ended with status $rc"

  expect_line "$log" "  tblDocument             1600     800 -> 0        20 -> 20"
  expect_line "$log" "  tblTree                    4       0 -> 0         4 -> 0"
  expect_line "$log" "Null keys are left in: tblDocument tblDossierDbRelation tblscreenSettings."
  expect_line "$log" "A key 0 stays in: tblDossierRelations."
  expect_line "$log" "The program is $BUILD/ui/qt/KelvarinRepairIndexes."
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
