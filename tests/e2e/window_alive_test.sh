#!/usr/bin/env bash
# End to end: the window stays alive during a long table, under its own Xvfb with Debian's default openbox.
#
#   window_alive_test.sh PROGRAM PROBE DEMO_SH
#
# On a fresh demo database whose first table, tblDocument, is made to take well over 20 s (240,000 more zero keys, in memory),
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

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"
session_begin alive
need_tools Xvfb openbox xdotool xprop sqlite3 timeout
[[ -x "$PROGRAM" ]] || fail "the program $PROGRAM is not built"
[[ -x "$PROBE" ]] || fail "the probe $PROBE is not built"
TMP=$SESSION_TMP

x_display 640x480
x_openbox

# In memory: on a loaded disk a commit a row would make the table take minutes.
bash "$DEMO_SH" --prepare-only "$SESSION_FAST/demo" >/dev/null || fail "scripts/demo.sh --prepare-only failed"
DB=$SESSION_FAST/demo/kelvarin-demo.db
export ODBCSYSINI=$SESSION_FAST/demo ODBCINI=$SESSION_FAST/demo/odbc.ini
sqlite3 "$DB" "WITH RECURSIVE n(i) AS (SELECT 1601 UNION ALL SELECT i + 1 FROM n WHERE i < 241600)
               INSERT INTO tblDocument (Id, DocId, Title, FileName) SELECT i, 0, 'Extra', 'extra.pdf' FROM n"
q() { sqlite3 -cmd '.timeout 5000' "$DB" "$1"; }
second_table() { q "SELECT group_concat(coalesce(DbRelId, 'null'), ',') FROM tblDossierDbRelation"; }
pristine_second=$(second_table)
zero_keys() { q "SELECT count(*) FROM tblDocument WHERE DocId = 0"; }

"$PROGRAM" >"$TMP/program.log" 2>&1 &
APP_PID=$!
track "$APP_PID"
WID=$(x_window 'Repair indexes')
active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$WID" ]]; }
wait_for 5 active || fail "openbox did not give the window the focus"

click_repareer "$WID"
started() { (($(zero_keys) < 241600)); }
wait_for 20 started || fail "the run did not start on tblDocument"
# The pointer off the window, so that a cover's enter and leave change no hover look.
xdotool mousemove --sync 600 440
sleep 6

for i in 1 2 3; do
  "$PROBE" ping "$WID" || fail "ping $i: the window did not answer _NET_WM_PING during the table"
  # shellcheck disable=SC2046  # x y width height
  "$PROBE" expose "$WID" $(form_rect cmdStart) || fail "check $i: the window did not repaint its covered button during the table"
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

wait_exit "$APP_PID" 120
[[ $STATUS -eq 2 ]] || fail "exit status $STATUS after a close during the run, expected 2 (stopped)"
grep -q '^KelvarinRepairIndexes: .*gestopt' "$TMP/program.log" || fail "no word of the stop on standard error"
[[ $(zero_keys) -eq 0 ]] || fail "tblDocument was not finished before the stop"
[[ $(second_table) == "$pristine_second" ]] || fail "the run went on to the second table after the close"
echo "PASS: alive during a long table (ping, repaint); a close acted at the table's end; exit status 2"
