#!/usr/bin/env bash
# End to end: the window stays alive during a long table, under its own Xvfb with Debian's default openbox.
#
#   window_alive_test.sh PROGRAM PROBE DEMO_SH
#
# On a fresh demo database whose first table, tblDocument, is made to take well over 20 s (120,000 more zero keys),
# one real click starts the run. Past 6 s into that table, three times 3 s apart, the window answers a _NET_WM_PING
# within 1 s, as openbox asks before it offers to kill a program, and repaints its button after another window
# covered it (PROBE: tests/e2e/x11_alive_probe.cpp). Then openbox closes it (alt+F4, a
# WM_DELETE_WINDOW): the window stays up and the table is finished first; the run stops before the next table, and
# the program ends with status 2 (stopped by a close). Needs Xvfb, openbox, xdotool, xprop and sqlite3; fails (never
# skips) when one is missing.
set -euo pipefail

PROGRAM=${1:?usage: window_alive_test.sh PROGRAM PROBE DEMO_SH}
PROBE=${2:?usage: window_alive_test.sh PROGRAM PROBE DEMO_SH}
DEMO_SH=${3:?usage: window_alive_test.sh PROGRAM PROBE DEMO_SH}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in Xvfb openbox xdotool xprop sqlite3 timeout; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (see scripts/packages.sh)"
done
[[ -x "$PROGRAM" ]] || fail "the program $PROGRAM is not built"
[[ -x "$PROBE" ]] || fail "the probe $PROBE is not built"

TMP=$(mktemp -d -p "${TMPDIR:-/tmp}" kri-alive.XXXXXXXX)
XVFB_PID=
WM_PID=
APP_PID=
stop() {
  [[ -n "$1" ]] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  if [[ $rc -ne 0 && -s "$TMP/program.log" ]]; then
    echo "--- the program's output:" >&2
    cat "$TMP/program.log" >&2
  fi
  stop "$APP_PID"
  stop "$WM_PID"
  stop "$XVFB_PID"
  rm -rf "$TMP"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$TMP/display" 2>"$TMP/xvfb.log" &
XVFB_PID=$!
wait_for 10 test -s "$TMP/display" || fail "Xvfb gave no display number within 10 s: $(cat "$TMP/xvfb.log")"
DISPLAY=:$(<"$TMP/display")
export DISPLAY
export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:
export XDG_RUNTIME_DIR=$TMP/runtime XDG_CONFIG_HOME=$TMP/config XDG_CACHE_HOME=$TMP/cache XDG_DATA_HOME=$TMP/data
export XDG_STATE_HOME=$TMP/state
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI

openbox --sm-disable >"$TMP/openbox.log" 2>&1 &
WM_PID=$!
wm_running() { xprop -root -notype _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 10 wm_running || fail "openbox did not start within 10 s"

bash "$DEMO_SH" --prepare-only "$TMP/demo" >/dev/null || fail "scripts/demo.sh --prepare-only failed"
DB=$TMP/demo/kelvarin-demo.db
export ODBCSYSINI=$TMP/demo ODBCINI=$TMP/demo/odbc.ini
sqlite3 "$DB" "WITH RECURSIVE n(i) AS (SELECT 1601 UNION ALL SELECT i + 1 FROM n WHERE i < 121600)
               INSERT INTO tblDocument (Id, DocId, Title, FileName) SELECT i, 0, 'Extra', 'extra.pdf' FROM n"
q() { sqlite3 -cmd '.timeout 5000' "$DB" "$1"; }
second_table() { q "SELECT group_concat(coalesce(DbRelId, 'null'), ',') FROM tblDossierDbRelation"; }
pristine_second=$(second_table)
zero_keys() { q "SELECT count(*) FROM tblDocument WHERE DocId = 0"; }

"$PROGRAM" >"$TMP/program.log" 2>&1 &
APP_PID=$!
WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^Repair indexes$' | head -n 1) || true
[[ -n "$WID" ]] || fail "no visible window \"Repair indexes\" within 20 s"
active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$WID" ]]; }
wait_for 5 active || fail "openbox did not give the window the focus"

# The button "Repareer" is at (48, 80), 89 x 25, in the client area.
xdotool mousemove --sync --window "$WID" 92 92 click 1
started() { (($(zero_keys) < 121600)); }
wait_for 20 started || fail "the run did not start on tblDocument"
# The pointer off the window, so that a cover's enter and leave change no hover look.
xdotool mousemove --sync 600 440
sleep 6

for i in 1 2 3; do
  "$PROBE" ping "$WID" || fail "ping $i: the window did not answer _NET_WM_PING during the table"
  "$PROBE" expose "$WID" 48 80 89 25 || fail "check $i: the window did not repaint its covered button during the table"
  sleep 3
done
left=$(zero_keys)
((left > 0)) || fail "tblDocument was done before the checks ended: make it longer"
echo "checked during the table with $left of its rows still to go"
grep -q 'Not Responding' <(xprop -id "$WID" WM_NAME _NET_WM_NAME 2>/dev/null) &&
  fail "openbox marks the window as not responding"

# A close during the table waits for the table's end: the window is still there, and the run goes on.
xdotool key --clearmodifiers alt+F4
sleep 1
xdotool search --onlyvisible --name '^Repair indexes$' | grep -qx "$WID" || fail "the close was taken during the table"
(($(zero_keys) < left)) || fail "the run did not go on after the close"

STATUS=0
timeout 120 tail --pid="$APP_PID" -f /dev/null || fail "the program did not end within 120 s of the close"
wait "$APP_PID" || STATUS=$?
APP_PID=
[[ $STATUS -eq 2 ]] || fail "exit status $STATUS after a close during the run, expected 2 (stopped)"
grep -q '^KelvarinRepairIndexes: .*gestopt' "$TMP/program.log" || fail "no word of the stop on standard error"
[[ $(zero_keys) -eq 0 ]] || fail "tblDocument was not finished before the stop"
[[ $(second_table) == "$pristine_second" ]] || fail "the run went on to the second table after the close"
echo "PASS: alive during a long table (ping, repaint); a close acted at the table's end; exit status 2"
