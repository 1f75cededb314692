#!/usr/bin/env bash
# End to end: the window stays alive during a long table, under its own Xvfb with Debian's default openbox.
#
#   window_alive_test.sh PROGRAM PROBE DEMO_SH TABLES_TXT
#
# The demo database on the test servers' PostgreSQL (KRI_TEST_SERVERS, the test_servers fixture), its first table,
# tblDocument, with 5,000 more zero keys whose updates each wait 20 ms while a gate the test holds is shut
# (tests/lib/server_demo.sh): the table lasts at least 100 s until the test opens the gate, on any machine. One real click starts the run. Past 6 s into that table, three times
# 3 s apart, the window answers a _NET_WM_PING within 1 s, as openbox asks before it offers to kill a program, and
# repaints its button after another window covered it (PROBE: tests/e2e/x11_alive_probe.cpp). Then it is closed (the
# WM_DELETE_WINDOW that openbox sends for alt+F4, sent by PROBE: a key for openbox may miss on a loaded machine, where
# openbox has no window active for it): the window stays up and the table goes on; the gate opens, the table is
# finished, the run stops before the next table, and the program ends with status 5 (stopped by a close). Needs Xvfb, openbox,
# xdotool, xprop, sqlite3 and isql; fails (never skips) when one is missing, and is skipped when the test servers
# have no PostgreSQL.
set -euo pipefail

usage="usage: window_alive_test.sh PROGRAM PROBE DEMO_SH TABLES_TXT"
# shellcheck source=../lib/args.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/args.sh"
take_args "$usage" PROGRAM PROBE DEMO_SH TABLES -- "$@"
readonly EXTRA_ROWS=5000

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"
# shellcheck source=../lib/server_demo.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/server_demo.sh"
session_begin alive
need_tools Xvfb openbox xdotool xprop sqlite3 isql timeout
[[ -x "$PROGRAM" ]] || fail "the program $PROGRAM is not built"
[[ -x "$PROBE" ]] || fail "the probe $PROBE is not built"
TMP=$SESSION_TMP
SERVERS=${KRI_TEST_SERVERS:?KRI_TEST_SERVERS is not set: run through ctest (test_servers fixture)}
if ! grep -qxF '[KriPg]' "$SERVERS/odbc/odbc.ini" 2>/dev/null; then
  echo "kri-test-absent: the test servers have no PostgreSQL, whose trigger makes the long table slow"
  exit 0
fi

x_display 640x480
x_openbox

bash "$DEMO_SH" --prepare-only "$TMP/demo" >/dev/null || fail "scripts/demo.sh --prepare-only failed"
server_demo_odbc "$SERVERS" KriPg "$TMP/odbc" || fail "no data source on the test servers' PostgreSQL"
export ODBCSYSINI=$TMP/odbc ODBCINI=$TMP/odbc/odbc.ini
at_exit server_demo_drop KriPg "$TABLES"
server_demo_load KriPg "$TMP/demo/kelvarin-demo.db" "$TABLES" || fail "loading the demo into PostgreSQL failed"
slow_table_install KriPg "$EXTRA_ROWS" || fail "the slow tblDocument could not be made"

q() { isql -b -d'|' KriPg <<<"$1" | tr -d '\r '; }
second_table() { q "SELECT DossierId, coalesce(DbRelId, -1), DbName FROM tblDossierDbRelation ORDER BY 1, 2, 3"; }
pristine_second=$(second_table)
zero_keys() { q "SELECT count(*) FROM tblDocument WHERE DocId = 0"; }
total=$(zero_keys)
((total > EXTRA_ROWS)) || fail "tblDocument holds $total zero keys, expected over $EXTRA_ROWS"

"$PROGRAM" >"$TMP/program.log" 2>&1 &
APP_PID=$!
track "$APP_PID"
WID=$(x_window 'Repair indexes')
active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$WID" ]]; }
wait_for 60 active || fail "openbox did not give the window the focus"

click_repareer "$WID"
started() { (($(zero_keys) < total)); }
wait_for 30 started || fail "the run did not start on tblDocument"
# The pointer off the window, so that a cover's enter and leave change no hover look.
xdotool mousemove --sync 600 440
# Well into the table: not only its first pass of events.
sleep 6

for i in 1 2 3; do
  "$PROBE" ping "$WID" || fail "ping $i: the window did not answer _NET_WM_PING during the table"
  # shellcheck disable=SC2046  # x y width height
  "$PROBE" expose "$WID" $(form_rect cmdStart) || fail "check $i: the window did not repaint its covered button during the table"
  sleep 3
done
left=$(zero_keys)
# The gate is shut: only a check that took longer than the table's 100 s can see it done.
((left > 0)) || fail "tblDocument was done before the checks ended, with its gate shut"
echo "checked during the table with $left of its $total rows still to go"
grep -q 'Not Responding' <(xprop -id "$WID" WM_NAME _NET_WM_NAME 2>/dev/null) &&
  fail "openbox marks the window as not responding"

# A close during the table waits for the table's end: the window is still there, and the run goes on.
"$PROBE" close "$WID" || fail "could not send the window its WM_DELETE_WINDOW"
# 50 rows, a second of the program's own time with the gate shut: the close is in its hands.
going_on() { (($(zero_keys) <= left - 50)); }
wait_for 60 going_on || fail "the run did not go on after the close"
xdotool search --onlyvisible --name '^Repair indexes$' | grep -qx "$WID" || fail "the close was taken during the table"
(($(zero_keys) > 0)) || fail "tblDocument was done before the close could be seen waiting, with its gate shut"

slow_table_open KriPg || fail "could not open the gate of tblDocument"
app_ended() { ! kill -0 "$APP_PID"; }
if ! wait_for 120 app_ended; then
  # Where it is: its threads' stacks (shown with the logs).
  {
    echo "kernel wait: $(cat "/proc/$APP_PID/wchan" 2>/dev/null)"
    if command -v gdb >/dev/null; then timeout 60 gdb -batch -p "$APP_PID" -ex 'thread apply all bt' 2>&1; fi
  } >"$TMP/stall.log"
  fail "the program did not end within 120 s of the gate's opening; tblDocument has $(zero_keys) rows left," \
    "the gate shut: $(q 'SELECT shut FROM kri_slow_gate')"
fi
wait_exit "$APP_PID" 10
[[ $STATUS -eq 5 ]] || fail "exit status $STATUS after a close during the run, expected 5 (stopped by the close)"
grep -q '^KelvarinRepairIndexes: .*the repair stopped before it was done' "$TMP/program.log" ||
  fail "no word of the stop on standard error"
# The totals of what the run wrote until the stop, and its journal, end standard error.
tail -n 3 "$TMP/program.log" | grep -qx 'KelvarinRepairIndexes: tblDocument: [0-9]* rows written' ||
  fail "no total of tblDocument at the end of standard error: $(tail -n 3 "$TMP/program.log")"
tail -n 1 "$TMP/program.log" | grep -qx 'KelvarinRepairIndexes: The journal: /.*\.csv' ||
  fail "standard error does not end with the journal's path: $(tail -n 3 "$TMP/program.log")"
[[ $(zero_keys) -eq 0 ]] || fail "tblDocument was not finished before the stop"
[[ $(second_table) == "$pristine_second" ]] || fail "the run went on to the second table after the close"
echo "PASS: alive during a long table (ping, repaint); a close acted at the table's end; exit status 5"
