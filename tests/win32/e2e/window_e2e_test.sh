#!/usr/bin/env bash
# End to end: the real KelvarinRepairIndexes.exe under wine, on an Xvfb display of its own, driven with real X input
# (xdotool), on a fresh demo database (scripts/demo.sh --prepare-only), checked against the repair rule.
#
#   window_e2e_test.sh EXE WINE_RUN PREFIX DEMO_SH TABLES_TXT CASE [ENGINE]
#
# CASE:
#   repair ENGINE        the window opens "Repair indexes" with a client area of 185 x 146 (read back from the running
#                        program); one click repairs all eleven tables on ENGINE (sqlite, postgresql, mariadb, or
#                        postgresql_ansi: the PostgreSQL server through psqlODBC's ANSI driver); the
#                        close box then ends the program with status 0
#   nested               a second click while tblDocument is walked runs a complete nested run at the next table
#   close                a close while tblDocument is walked stops the run before the next table; the program ends
#                        with status 5
#   alive PROBE X11_PROBE
#                        tblDocument lasting as long as the checks take; past 6 s into it, three times 3 s apart, PROBE
#                        (e2e/hung_probe.cpp, another process) gets an answer to SendMessageTimeout(SMTO_ABORTIFHUNG)
#                        within 1 s and IsHungAppWindow false, and the button, covered and uncovered by X11_PROBE
#                        (tests/e2e/x11_alive_probe.cpp, native), is repainted within 1 s; a close then waits for the
#                        table's end (status 5)
#   ctrl_c PROBE         --run in a console (PROBE: e2e/console_probe.cpp) during tblDocument, and a Ctrl+C in that
#                        console once 20 of its rows are written: the run stops before its next row with exit status
#                        130, its journal ends "stopped", and the console ends with the totals, which are the rows
#                        the database shows written, and the journal's path
#   missing_data_source  no data source "Rodorivero": a message box "KelvarinRepairIndexes", the same text on
#                        standard error, exit status 1 once the box is dismissed; nothing written
#   fifth_table_fails    the fifth table is missing: the same, with the rows of the first four tables saved
#   long_message SCREEN  on a SCREEN (800x600, 1024x768) display, the run on the test servers' PostgreSQL fails with
#                        driver messages of about 5,000 characters (tests/e2e/long_message_db.sh: one ASCII word,
#                        words, one word of 'Ünïcødé✓fout'): each time the box lies on the screen and a click on
#                        its OK button ends the program with status 1
#   dpi144               set to 144 dpi: client area 278 x 219, the button where it is scaled to
#   unattended           --run without a window: exit status 0, every table repaired, its progress on standard
#                        error, its journal in the prefix's %LOCALAPPDATA%\KelvarinRepairIndexes (the path it names),
#                        complete, a row for each row selected; --undo of that journal puts every row back and
#                        writes a journal of its own there
#   msi MSI OLDER_MSI PRODUCT_VERSION BITS
#                        msiinfo shows PRODUCT_VERSION in MSI; msiexec /i /qn installs OLDER_MSI, then MSI upgrades it
#                        in place (one installed product, of PRODUCT_VERSION, in the registry view of BITS: 64 or 32);
#                        its Add/Remove Programs entry has HelpLink and URLInfoAbout as the MSI has them (none by
#                        default), InstallLocation (the folder) and NoModify; the installed program, started from Program Files (Program Files (x86) for
#                        32 bits), repairs the demo; msiexec /x /qn removes program, shortcut and product
#   side_by_side MSI OTHER_MSI PRODUCT_VERSION BITS
#                        MSI (of BITS) and OTHER_MSI (the other bitness) installed in one prefix: an entry in each
#                        registry view, a program in each Program Files folder, both shortcuts; removing MSI leaves
#                        the other installed and whole; then it is removed too
#   msi_versions DIR BITS
#                        the MSIs in DIR (2.0.0.5, 2.0.0.6, 2.0.1.0 and a rebuild of 2.0.1.0) never downgrade: 2.0.0.5
#                        over 2.0.0.6 and 2.0.0.6 over 2.0.1.0 exit 1603, refused by the launch condition on the newer
#                        version found, and leave the installed one as it was; the same package again, and a rebuild
#                        of the same version, exit 0 with one entry. Before all that, on a wine that says it is
#                        Windows 8.1 (build 9600), the installation is refused (1603) by the minimum-Windows condition
#
# nested, close, alive and ctrl_c run on the test servers' PostgreSQL, where tblDocument gets more zero keys whose updates each
# wait 20 ms until the test opens a gate (tests/lib/server_demo.sh): the click, the close or the checks reach the window
# while that table is walked on any machine, however fast or loaded. The three skip when the servers have no
# PostgreSQL.
#
# With KRI_PROGRAM_ODBC32=1 (the 32-bit program, under wine32) the program gets the data sources with their i386
# drivers (scripts/odbc32.sh), while isql here keeps the native ones.
#
# PREFIX is the build's wine prefix, copied for each run. The program writes what it shows to standard error under
# KRI_WINDOW_TRACE=1 (ui/win32/test_trace.h). PostgreSQL and
# MariaDB come from the test_servers fixture (KRI_TEST_SERVERS). Needs Xvfb, xdotool, sqlite3 and isql; fails (never
# skips) when one is missing. Every process it starts is ended when it ends, however it ends.
set -euo pipefail

usage="usage: window_e2e_test.sh EXE WINE_RUN PREFIX DEMO_SH TABLES_TXT CASE [ENGINE | PROBE X11_PROBE | MSI ...]"
# shellcheck source=../../lib/args.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/args.sh"
take_args "$usage" EXE WINE_RUN PREFIX DEMO_SH TABLES CASE -- "$@"
ENGINE=sqlite
[[ $CASE == repair ]] && ENGINE=${7:?$usage}
[[ $CASE == nested || $CASE == close || $CASE == alive || $CASE == ctrl_c ]] && ENGINE=postgresql
PROBE=
X11_PROBE=
if [[ $CASE == alive ]]; then
  PROBE=${7:?$usage}
  X11_PROBE=${8:?$usage}
fi
[[ $CASE == ctrl_c ]] && PROBE=${7:?$usage}
SCREEN=640x480
[[ $CASE == long_message ]] && SCREEN=${7:?$usage}

# shellcheck source=../../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/x_session.sh"
# shellcheck source=../../lib/check_model.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/check_model.sh"
# shellcheck source=../../lib/server_demo.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/server_demo.sh"
session_begin win-e2e
need_tools Xvfb xdotool sqlite3 isql timeout msiinfo
[[ -f "$EXE" ]] || fail "the program $EXE is not built"
TMP=$SESSION_TMP
APP_PID=
OWN_PREFIX=
DSN=
# The tables loaded into a server's database go again with the test.
drop_loaded_tables() { [[ -z "$DSN" ]] || drop_tables; }
at_exit drop_loaded_tables
at_exit eval 'declare -F long_message_teardown >/dev/null && long_message_teardown || true'

# --- the databases -------------------------------------------------------------------------------------------------

table_names() { awk '!/^#/ && NF { print $1 }' "$TABLES"; }

# rule DB FIRST LAST: applies the repair rule to tables FIRST to LAST (1 to 11, in run order) of the SQLite DB.
rule() {
  local db=$1 first=$2 last=$3 n=0 sql='' table source key
  while read -r table source key; do
    [[ -z "$table" || "$table" == \#* ]] && continue
    n=$((n + 1))
    ((n >= first && n <= last)) || continue
    sql+="CREATE TEMP TABLE had_zero AS SELECT EXISTS (SELECT 1 FROM $table WHERE $key = 0) AS yes;
UPDATE $table SET $key = $source WHERE $key = 0;
UPDATE $table SET $key = $source WHERE $key IS NULL AND NOT (SELECT yes FROM had_zero);
DROP TABLE had_zero;
"
  done <"$TABLES"
  sqlite3 -bail "$db" "$sql"
}

# rows_sqlite DB / rows_engine: every row of the eleven tables, "table|value|value...", null as empty, sorted.
rows_sqlite() {
  local table
  for table in $(table_names); do
    [[ -n $(sqlite3 "$1" "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '$table'") ]] || continue
    sqlite3 -cmd '.timeout 5000' "$1" "SELECT * FROM $table" | sed "s/^/$table|/"
  done | LC_ALL=C sort
}
rows_engine() {
  local table
  for table in $(table_names); do
    echo "SELECT * FROM $table" | isql -b -d'|' "$DSN" | sed "s/^/$table|/"
  done | LC_ALL=C sort
}
rows() { if [[ -n "$DSN" ]]; then rows_engine; else rows_sqlite "$DB"; fi; }

drop_tables() { server_demo_drop "$DSN" "$TABLES"; }

# The demo database, on SQLite in $DB; for another engine copied from there into the test server's database, with
# "Rodorivero" defined as that server's test data source.
prepare_database() {
  bash "$DEMO_SH" --prepare-only "$TMP/demo" || fail "scripts/demo.sh --prepare-only failed"
  DB=$TMP/demo/kelvarin-demo.db
  ODBC_DIR=$TMP/demo
  [[ $ENGINE == sqlite ]] && return 0

  local servers=${KRI_TEST_SERVERS:?KRI_TEST_SERVERS is not set: run through ctest (test_servers fixture)} section
  case $ENGINE in
    postgresql) section=KriPg ;;
    postgresql_ansi) section=KriPostgresAnsi ;;
    mariadb) section=KriMaria ;;
    *) fail "unknown engine $ENGINE" ;;
  esac
  if [[ $CASE != repair ]] && ! grep -qxF "[$section]" "$servers/odbc/odbc.ini" 2>/dev/null; then
    echo "kri-test-absent: the test servers have no PostgreSQL, whose trigger makes the long table slow"
    exit 0
  fi
  ODBC_DIR=$TMP/odbc
  # The server's data source, under both names: Rodorivero for the program, the other for isql here.
  server_demo_odbc "$servers" "$section" "$ODBC_DIR" || fail "no data source $section on the test servers"
  export ODBCSYSINI=$ODBC_DIR ODBCINI=$ODBC_DIR/odbc.ini
  DSN=$section
  server_demo_load "$DSN" "$DB" "$TABLES" || fail "loading the demo into $ENGINE failed"
  rows_sqlite "$DB" >"$TMP/sqlite-rows"
  rows_engine >"$TMP/engine-rows"
  diff -q "$TMP/sqlite-rows" "$TMP/engine-rows" >/dev/null || {
    diff "$TMP/sqlite-rows" "$TMP/engine-rows" | head -5 >&2
    fail "$ENGINE does not hold the demo's rows as SQLite does"
  }
}

# expect_rows RULE_FROM RULE_TO [TWICE]: the database holds the demo with the rule applied to those tables (twice: as
# after two runs).
expect_rows() {
  cp "$TMP/pristine.db" "$TMP/expected.db"
  if (($2 >= $1)); then
    rule "$TMP/expected.db" "$1" "$2"
    [[ ${3:-} == twice ]] && rule "$TMP/expected.db" "$1" "$2"
  fi
  rows_sqlite "$TMP/expected.db" >"$TMP/expected-rows"
  rows >"$TMP/rows"
  if ! cmp -s "$TMP/expected-rows" "$TMP/rows"; then
    echo "first differences, expected (<) against the database (>):" >&2
    diff "$TMP/expected-rows" "$TMP/rows" | head -n 20 >&2 || true
    fail "the database is not as the rule gives for tables $1 to $2${3:+ ($3)}"
  fi
}

# slow_first_table ROWS: tblDocument with ROWS more zero keys, each row's update waiting 20 ms until open_first_table
# (tests/lib/server_demo.sh); pristine.db, the model of what the server held, gets the same rows.
slow_first_table() {
  slow_table_install "$DSN" "$1" || fail "the slow tblDocument could not be made"
  slow_table_sqlite "$TMP/pristine.db" "$1"
}
open_first_table() { slow_table_open "$DSN" || fail "could not open the gate of tblDocument"; }
first_table_left() { isql -b -d'|' "$DSN" <<<"SELECT count(*) FROM tblDocument WHERE DocId = 0" | tr -d '\r '; }
# rows_go_on ROWS: waits until the program has written ROWS more rows of tblDocument (with the gate shut, ROWS * 20 ms of
# the program's time, in which it takes the X events queued for it: a click or a close sent before is in its queue).
rows_go_on() {
  local left
  left=$(first_table_left)
  [[ $left =~ ^[0-9]+$ ]] || fail "cannot count the rows of tblDocument left: $left"
  went_on() { local now; now=$(first_table_left) && (( now <= left - $1 )); }
  wait_run 120 "$1 more rows of tblDocument" went_on "$1"
}

# --- the program ---------------------------------------------------------------------------------------------------

traced() { grep -qxF "trace: $1" "$TMP/program.log"; }
finished_runs() { [[ $(grep -cxF 'trace: label Alles afgehandeld' "$TMP/program.log") -ge $1 ]]; }
labels() { sed -n 's/^trace: label //p' "$TMP/program.log"; }

# The ODBC files the program reads: ODBC_DIR's, with i386 drivers for the 32-bit program.
program_odbc_dir() {
  if [[ ${KRI_PROGRAM_ODBC32:-0} == 1 ]]; then
    bash "$(dirname "$DEMO_SH")/odbc32.sh" "$ODBC_DIR" "$TMP/odbc32" || fail "scripts/odbc32.sh failed"
    echo "$TMP/odbc32"
  else
    echo "$ODBC_DIR"
  fi
}

# The program has ended, or shown its error box.
program_ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
# What the program said on standard error but the totals each run ends with (its tables' rows, in all, its journal).
TOTALS_LINE='^KelvarinRepairIndexes: (tbl[A-Za-z]+: [0-9]+ rows? written|In all: [0-9]+ rows? written\.|The journal: .*)$'
reports() { tr -d '\r' <"$TMP/program.log" | grep '^KelvarinRepairIndexes: ' | grep -Ev "$TOTALS_LINE"; }
box_shown() { grep -q '^trace: box ' "$TMP/program.log" || reports >/dev/null; }

# wait_run SECONDS WHAT COMMAND...: waits for COMMAND, but fails at once, with the program's report, when the
# program ends or shows its error box first.
wait_run() {
  local seconds=$1 what=$2
  shift 2
  run_settled() { "$@" || program_ended || box_shown; }
  wait_for "$seconds" run_settled "$@" || fail "$what: not within $seconds s (labels: $(labels | xargs))"
  "$@" && return 0
  if box_shown; then
    fail "$what: the program showed its error box: $(reports | head -n 1)"
  fi
  fail "$what: the program ended"
}

# Starts the program and waits for its window; sets WID and the geometry the program traced.
start_program() {
  local odbc
  odbc=$(program_odbc_dir)
  KRI_WINDOW_TRACE=1 ODBCSYSINI=$odbc ODBCINI=$odbc/odbc.ini \
    "$WINE_RUN" "$OWN_PREFIX" "$EXE" >"$TMP/program.log" 2>&1 &
  APP_PID=$!
  track "$APP_PID"
  WID=
  window_shown() { WID=$(xdotool search --onlyvisible --name '^Repair indexes$' | head -n 1) && [[ -n $WID ]]; }
  wait_run 60 "the window \"Repair indexes\"" window_shown
  wait_run 60 "the traced geometry" grep -q '^trace: client ' "$TMP/program.log"
  # "client 185x146 dpi 96 at 3,22 of 191x171 close 178,12"
  read -r CLIENT DPI ORIGIN_X ORIGIN_Y CLOSE_X CLOSE_Y < <(sed -nE \
    's/^trace: client ([0-9]+x[0-9]+) dpi ([0-9]+) at ([0-9]+),([0-9]+) of [0-9x]+ close ([0-9]+),([0-9]+)$/\1 \2 \3 \4 \5 \6/p' \
    "$TMP/program.log" | head -n 1)
  [[ -n "${CLOSE_Y:-}" ]] || fail "cannot read the traced geometry: $(grep -m 1 '^trace: client' "$TMP/program.log")"
}

# A real click in the centre of "Repareer", scaled as the window scales its form's pixels, in window coordinates (the
# X window is the whole window, frame included: wine draws the frame itself).
click_button() { click_repareer "$WID" "$ORIGIN_X" "$ORIGIN_Y" "$DPI"; }
click_close_box() { xdotool mousemove --sync --window "$WID" "$CLOSE_X" "$CLOSE_Y" click 1; }

# The error box: there, titled "KelvarinRepairIndexes", with the report on standard error; once it is dismissed the
# program ends with status 1.
expect_failure_box() {
  local box=
  box_window_or_end() { box_window || program_ended; }
  box_window() { box=$(xdotool search --onlyvisible --name '^KelvarinRepairIndexes$' | head -n 1) && [[ -n $box ]]; }
  wait_for 60 box_window_or_end || true
  [[ -n "$box" ]] || fail "no message box \"KelvarinRepairIndexes\" within 60 s, or the program ended without one"
  wait_for 60 grep -q '^KelvarinRepairIndexes: The repair was stopped by an error' "$TMP/program.log" ||
    fail "the report is not on standard error"
  sleep 0.5
  kill -0 "$APP_PID" 2>/dev/null || fail "the program ended while its message box was up"
  # The box's place and its OK button, as it traces them: "box 648x600 at 76,0 work 0,0 800x600 ok 323,574".
  local trace w h x y ok_x ok_y screen_w=${SCREEN%x*} screen_h=${SCREEN#*x}
  wait_for 60 grep -q '^trace: box ' "$TMP/program.log" || fail "the box traced no geometry"
  trace=$(grep -m 1 '^trace: box ' "$TMP/program.log")
  read -r w h x y ok_x ok_y < <(sed -nE \
    's/^trace: box ([0-9]+)x([0-9]+) at (-?[0-9]+),(-?[0-9]+) work .* ok ([0-9]+),([0-9]+)$/\1 \2 \3 \4 \5 \6/p' <<<"$trace")
  [[ -n ${ok_y:-} ]] || fail "cannot read the traced box: $trace"
  ((x >= 0 && y >= 0 && x + w <= screen_w && y + h <= screen_h)) || fail "the box is not on the $SCREEN screen: $trace"
  if [[ -n ${KRI_SCREENSHOT_DIR:-} ]]; then
    mkdir -p "$KRI_SCREENSHOT_DIR"
    import -window root "$KRI_SCREENSHOT_DIR/win32-$SCREEN-${BOX_NAME:-box}.png"
  fi
  for _ in 1 2 3; do
    xdotool mousemove --sync --window "$box" "$ok_x" "$ok_y" click 1
    wait_for 5 program_ended && break
  done
  wait_exit "$APP_PID" 60
  [[ $STATUS -eq 1 ]] || fail "exit status $STATUS after the failure, expected 1"
  for text in "$@"; do
    grep -qF -- "$text" "$TMP/program.log" || fail "the report does not say: $text"
  done
}

# The journals the program wrote in the prefix's %LOCALAPPDATA%\KelvarinRepairIndexes, KIND run or undo.
journal_files() { compgen -G "$OWN_PREFIX/drive_c/users/*/AppData/Local/KelvarinRepairIndexes/$1-*.csv" || true; }

# expect_journal KIND OUTCOME: one journal of KIND, ending with OUTCOME, a row record for every row selected.
expect_journal() {
  local files rows want
  mapfile -t files < <(journal_files "$1")
  [[ ${#files[@]} -eq 1 ]] || fail "expected one $1 journal in %LOCALAPPDATA%\\KelvarinRepairIndexes, found ${#files[@]}"
  tail -n 1 "${files[0]}" | grep -q "^end,$2," || fail "the $1 journal does not end '$2': $(tail -n 1 "${files[0]}")"
  rows=$(grep -c '^row,' "${files[0]}")
  want=$(selected_rows "$TMP/pristine.db" "$TABLES")
  [[ $rows -eq $want ]] || fail "the $1 journal lists $rows rows, the run selected $want"
}

expect_geometry() {
  [[ $CLIENT == "$1" && $DPI == "$2" ]] || fail "client area $CLIENT at $DPI dpi, expected $1 at $2 dpi"
}

# --- the cases -----------------------------------------------------------------------------------------------------

# A wine prefix of this test's own, copied from the build's (cmake/wine-run.sh says why), its processes ended with the
# test, also when the test is killed.
own_prefix() {
  OWN_PREFIX=$TMP/prefix
  wine_prefix_copy "$WINE_RUN" "$PREFIX" "$OWN_PREFIX" || fail "no wine prefix of its own"
}

x_display "$SCREEN"
own_prefix
prepare_database
cp "$DB" "$TMP/pristine.db"

case $CASE in
  repair)
    start_program
    expect_geometry 185x146 96
    expect_rows 1 0  # nothing before the click
    click_button
    wait_run 120 "the end of the run" traced "label Alles afgehandeld"
    expect_rows 1 11
    [[ $(labels | head -n 1) == tblDocument && $(labels | wc -l) -eq 12 ]] || fail "labels: $(labels | tr '\n' ' ')"
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended on its own after the run"
    click_close_box
    wait_exit "$APP_PID" 60
    [[ $STATUS -eq 0 ]] || fail "exit status $STATUS after the close box, expected 0"
    if reports >/dev/null; then
      fail "the program reported: $(reports)"
    fi
    # Standard error has the run's totals, and its journal: every row selected written but those found holding
    # their new key already (held: MariaDB's UPDATE of a 0 to its source 0 changes no row), which are not counted.
    mapfile -t files < <(journal_files run)
    [[ ${#files[@]} -eq 1 ]] || fail "expected one run journal, found ${#files[@]}"
    SELECTED_ROWS=$(($(selected_rows "$TMP/pristine.db" "$TABLES") - $(grep -c '^held,' "${files[0]}" || true)))
    tr -d '\r' <"$TMP/program.log" | grep -qx "KelvarinRepairIndexes: In all: $SELECTED_ROWS rows written\." ||
      fail "standard error does not total the $SELECTED_ROWS rows written: $(tr -d '\r' <"$TMP/program.log" | tail -n 3)"
    tr -d '\r' <"$TMP/program.log" | tail -n 1 | grep -qx 'KelvarinRepairIndexes: The journal: C:.*\\run-.*\.csv' ||
      fail "standard error does not end with the journal's path: $(tr -d '\r' <"$TMP/program.log" | tail -n 1)"
    echo "PASS: on $ENGINE, one click repaired all eleven tables; the close box ended the program"
    ;;

  unattended)
    odbc=$(program_odbc_dir)
    STATUS=0
    ODBCSYSINI=$odbc ODBCINI=$odbc/odbc.ini "$WINE_RUN" "$OWN_PREFIX" "$EXE" --run >"$TMP/program.log" 2>&1 || STATUS=$?
    [[ $STATUS -eq 0 ]] || fail "--run ended with status $STATUS, expected 0"
    expect_rows 1 11
    tr -d '\r' <"$TMP/program.log" | grep -qxF 'KelvarinRepairIndexes: table 1 of 11: tblDocument' ||
      fail "no progress on standard error"
    expect_journal run finished
    journal=$(tr -d '\r' <"$TMP/program.log" | sed -n 's/^KelvarinRepairIndexes: journal //p' | head -n 1)
    [[ $journal == 'C:\users\'*'\AppData\Local\KelvarinRepairIndexes\run-'*.csv ]] ||
      fail "the journal is not in %LOCALAPPDATA%\\KelvarinRepairIndexes: $journal"
    STATUS=0
    ODBCSYSINI=$odbc ODBCINI=$odbc/odbc.ini "$WINE_RUN" "$OWN_PREFIX" "$EXE" --undo "$journal" >"$TMP/undo.log" 2>&1 ||
      STATUS=$?
    [[ $STATUS -eq 0 ]] || fail "--undo ended with status $STATUS, expected 0: $(cat "$TMP/undo.log")"
    expect_rows 1 0
    expect_journal undo finished
    # Each ends with its totals, every row selected written and put back, and its journal.
    selected=$(selected_rows "$TMP/pristine.db" "$TABLES")
    for end in "program.log:written:run" "undo.log:put back:undo"; do
      IFS=: read -r log done kind <<<"$end"
      tr -d '\r' <"$TMP/$log" | tail -n 2 | head -n 1 | grep -qx "KelvarinRepairIndexes: In all: $selected rows $done\." ||
        fail "--$kind does not total the $selected rows $done: $(tr -d '\r' <"$TMP/$log" | tail -n 3)"
      tr -d '\r' <"$TMP/$log" | tail -n 1 | grep -qx "KelvarinRepairIndexes: The journal: C:.*\\$kind-.*\.csv" ||
        fail "--$kind does not end with its journal's path: $(tr -d '\r' <"$TMP/$log" | tail -n 1)"
    done
    echo "PASS: --run repaired every table and journalled it in $journal; --undo put every row back"
    ;;

  ctrl_c)
    slow_first_table 2000
    odbc=$(program_odbc_dir)
    left=$(first_table_left)
    : >"$TMP/program.log"
    # A console wide enough that no line of the program's wraps.
    ODBCSYSINI=$odbc ODBCINI=$odbc/odbc.ini KRI_CONSOLE_COLUMNS=300 KRI_CONSOLE_CTRL_C_WHEN="Z:${TMP//\//\\}\\press" \
      "$WINE_RUN" "$OWN_PREFIX" "$PROBE" "Z:${EXE//\//\\}" --run >"$TMP/console.log" 2>&1 &
    APP_PID=$!
    track "$APP_PID"
    rows_go_on 20
    touch "$TMP/press"
    wait_exit "$APP_PID" 120
    console=$(tr -d '\r' <"$TMP/console.log")
    [[ $STATUS -eq 130 ]] || fail "exit status $STATUS after the Ctrl+C, expected 130: $console"
    grep -qF "Stopped by SIGINT (Ctrl+C) before the next row" <<<"$console" || fail "no word of the stop: $console"
    written=$((left - $(first_table_left)))
    ((written >= 20 && written < left)) || fail "$written of the $left rows of tblDocument written"
    mapfile -t files < <(journal_files run)
    [[ ${#files[@]} -eq 1 ]] || fail "expected one run journal, found ${#files[@]}"
    end=$(tail -n 1 "${files[0]}" | tr -d '\r')
    [[ $end == end,stopped,*",$written,tblDocument,$written" ]] || fail "the journal's end, $end, does not total $written"
    totals=$(grep '^KelvarinRepairIndexes: ' <<<"$console" | tail -n 3)
    expected="KelvarinRepairIndexes: tblDocument: $written rows written
KelvarinRepairIndexes: In all: $written rows written.
KelvarinRepairIndexes: The journal: C:\\users\\"
    [[ $totals == "$expected"*"\\AppData\\Local\\KelvarinRepairIndexes\\run-"*.csv ]] ||
      fail "the console does not end with the totals of the $written rows and the journal: $totals"
    echo "PASS: a Ctrl+C stopped --run after $written rows with status 130, its totals on the console"
    ;;

  nested)
    slow_first_table 2000
    start_program
    click_button
    wait_run 60 "the start of the run" traced "label tblDocument"
    xdotool click 1  # the pointer is still on the button
    # The click waits in the queue for the next PumpEvents; the table is then let go.
    rows_go_on 50
    open_first_table
    wait_run 120 "two finished runs" finished_runs 2
    # The second click waited for the next PumpEvents point, at the start of a later table, and ran a complete run
    # there; then the first run went on from that table.
    mapfile -t seen < <(labels)
    first_end=-1
    for i in "${!seen[@]}"; do
      if [[ ${seen[i]} == "Alles afgehandeld" ]]; then
        first_end=$i
        break
      fi
    done
    ((first_end > 0 && first_end + 1 < ${#seen[@]})) || fail "labels: ${seen[*]}"
    [[ ${seen[first_end + 1]} != tblDocument && ${seen[-1]} == "Alles afgehandeld" ]] ||
      fail "no nested run: after the first finish the labels go on with ${seen[first_end + 1]}: ${seen[*]}"
    expect_rows 1 11 twice
    echo "PASS: the second click ran a complete nested run; the first run then went on with ${seen[first_end + 1]}"
    ;;

  close)
    slow_first_table 2000
    start_program
    click_button
    wait_run 60 "the start of the run" traced "label tblDocument"
    click_close_box
    rows_go_on 50
    open_first_table
    wait_exit "$APP_PID" 120
    [[ $STATUS -eq 5 ]] || fail "exit status $STATUS after a close during the run, expected 5 (stopped by the close)"
    grep -q '^KelvarinRepairIndexes: .*the repair stopped before it was done' "$TMP/program.log" ||
      fail "no word of the stop on standard error"
    # The run stopped at the PumpEvents after tblDocument, where it had just shown the second table: that one and
    # those after it untouched.
    mapfile -t seen < <(labels)
    [[ ${#seen[@]} -eq 2 && ${seen[1]} == tblDossierDbRelation ]] || fail "labels: ${seen[*]}"
    expect_rows 1 1
    echo "PASS: closed during tblDocument; stopped before ${seen[-1]}, the program ended"
    ;;

  alive)
    [[ -x "$X11_PROBE" ]] || fail "the native build's $X11_PROBE is not built"
    # At least 100 s with the gate shut.
    slow_first_table 5000
    start_program
    click_button
    wait_run 60 "the start of the run" traced "label tblDocument"
    # The pointer off the window, so that a cover's enter and leave change no hover look.
    xdotool mousemove --sync 600 440
    # Well into the table: not only its first pass of events.
    sleep 6
    for i in 1 2 3; do
      "$WINE_RUN" "$OWN_PREFIX" "$PROBE" || fail "check $i: the window did not answer within 1 s or was hung"
      read -r x y w h < <(form_rect cmdStart)
      "$X11_PROBE" expose "$WID" $((ORIGIN_X + x)) $((ORIGIN_Y + y)) "$w" "$h" ||
        fail "check $i: the window did not repaint its covered button during the table"
      sleep 3
    done
    zero=$(first_table_left)
    # The gate is shut: only checks that took longer than the table's 100 s can see it done.
    ((zero > 0)) || fail "tblDocument was done before the checks ended, with its gate shut"
    click_close_box
    going_on() { (($(first_table_left) < zero)); }
    wait_for 30 going_on || fail "the run did not go on after the close"
    sleep 1
    xdotool search --onlyvisible --name '^Repair indexes$' | grep -qx "$WID" || fail "the close was taken mid-table"
    (($(first_table_left) > 0)) || fail "tblDocument was done before the close could be seen waiting, with its gate shut"
    open_first_table
    wait_exit "$APP_PID" 240
    [[ $STATUS -eq 5 ]] || fail "exit status $STATUS after a close during the run, expected 5 (stopped by the close)"
    mapfile -t seen < <(labels)
    [[ ${#seen[@]} -eq 2 && ${seen[1]} == tblDossierDbRelation ]] || fail "labels: ${seen[*]}"
    expect_rows 1 1
    echo "PASS: answered and never hung during the long table ($zero rows to go); the close waited for its end"
    ;;

  missing_data_source)
    : >"$ODBC_DIR/odbc.ini"
    start_program
    click_button
    # In Windows' words: the ODBC Data Source Administrator, not unixODBC's odbc.ini.
    expect_failure_box 'The ODBC data source "Rodorivero" is not defined on this computer for ' 'odbcad32.exe' \
      '[IM002]'
    expect_rows 1 0
    echo "PASS: a missing data source is reported in a box and on standard error; exit status 1"
    ;;

  fifth_table_fails)
    sqlite3 "$DB" "DROP TABLE tblDossierRelations"
    cp "$DB" "$TMP/pristine.db"
    # The rule cannot run on a missing table: the expected rows come from a database that has it.
    start_program
    click_button
    expect_failure_box 'table 5 of 11 (tblDossierRelations)' 'no such table: tblDossierRelations' \
      'The rows repaired before the error stay saved.'
    expect_rows 1 4
    echo "PASS: an error in the fifth table is reported; the first four tables stay repaired, the rest untouched"
    ;;

  long_message)
    # shellcheck source=/dev/null
    source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/long_message_db.sh"
    long_message_prepare "${KRI_TEST_SERVERS:-}" "$TMP/long-odbc"
    ODBC_DIR=$TMP/long-odbc
    for kind in ascii spaces unicode; do
      long_message_setup "$kind"
      BOX_NAME=$kind
      start_program
      click_button
      expect_failure_box 'table 1 of 11 (tblDocument)' "${LONG_MESSAGE:0:500}"
      echo "$SCREEN $kind: $(grep -m 1 '^trace: box ' "$TMP/program.log")"
    done
    long_message_teardown
    echo "PASS: on $SCREEN the box of each long message lies on the screen and its OK button ends the program"
    ;;

  dpi144)
    "$WINE_RUN" "$OWN_PREFIX" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
      >/dev/null 2>&1 || fail "cannot set 144 dpi"
    start_program
    expect_geometry 278x219 144
    click_button
    wait_run 120 "a run from a click at the scaled button" traced "label Alles afgehandeld"
    echo "PASS: at 144 dpi the client area is 278 x 219 and the scaled button runs the repair"
    ;;

  msi | msi_versions | side_by_side)
    if [[ $CASE == msi ]]; then
      MSI=${7:?$usage}
      OLDER_MSI=${8:?$usage}
      VERSION=${9:?$usage}
      BITS=${10:?$usage}
    elif [[ $CASE == side_by_side ]]; then
      MSI=${7:?$usage}
      OTHER_MSI=${8:?$usage}
      VERSION=${9:?$usage}
      BITS=${10:?$usage}
    else
      MSI_DIR=${7:?$usage}
      BITS=${8:?$usage}
    fi
    msi_property() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v p="$2" '$1 == p { print $2 }'; }
    # An exit status as a Linux process of wine shows it: the low 8 bits of the Windows one (1603 is 67).
    EXIT_1603=$((1603 % 256))
    # windows_version VERSION: the Windows wine says it is (winecfg /v: win10, win81, ...).
    windows_version() {
      "$WINE_RUN" "$OWN_PREFIX" winecfg /v "$1" >/dev/null 2>&1 || fail "cannot make wine say it is $1"
    }
    # The program needs Windows 10, and its launch condition says so: wine's default here is Windows 7.
    windows_version win10
    # The registry view an installation of BITS is recorded in (a 32-bit one under WOW6432Node).
    view=/reg:$BITS
    uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
    # arp_values NAME: NAME's value in every Add/Remove Programs entry of the program, one a line.
    arp_values() {
      "$WINE_RUN" "$OWN_PREFIX" reg query "$uninstall_key" /s "$view" 2>/dev/null | tr -d '\r' |
        awk -v want="$1" -v product="KelvarinRepairIndexes (${view#/reg:}-bit)" '/^HKEY_/ { flush(); delete v; next }
          NF >= 2 { name = $1; type = $2; sub(/^[ ]*[^ ]+[ ]+[^ ]+[ ]*/, ""); v[name] = $0 }
          function flush() { if (v["DisplayName"] == product) print v[want] }
          END { flush() }'
    }
    installed_versions() { arp_values DisplayVersion; }
    # folder_of BITS: where the package of BITS installs the program.
    folder_of() {
      if [[ $1 == 64 ]]; then
        echo "$OWN_PREFIX/drive_c/Program Files/KelvarinRepairIndexes"
      else
        echo "$OWN_PREFIX/drive_c/Program Files (x86)/KelvarinRepairIndexes"
      fi
    }
    install_dir=$(folder_of "$BITS")
    # run_msiexec OPTION MSI: msiexec's exit status, its log in $TMP/msiexec.log.
    run_msiexec() {
      local rc=0
      (cd "$(dirname "$2")" && "$WINE_RUN" "$OWN_PREFIX" msiexec "$1" "$(basename "$2")" /qn /l*v 'C:\msi.log') \
        >>"$TMP/msiexec.out" 2>&1 || rc=$?
      # Windows writes the log in UTF-16, wine in ASCII.
      if [[ $(head -c 2 "$OWN_PREFIX/drive_c/msi.log" 2>/dev/null | od -An -tx1 | tr -d ' ') == fffe ]]; then
        iconv -f UTF-16LE -t UTF-8 "$OWN_PREFIX/drive_c/msi.log" >"$TMP/msiexec.log"
      else
        cp "$OWN_PREFIX/drive_c/msi.log" "$TMP/msiexec.log" 2>/dev/null || : >"$TMP/msiexec.log"
      fi
      return "$rc"
    }
    msiexec() { run_msiexec "$@" || fail "msiexec $1 $(basename "$2") failed: $(tail -5 "$TMP/msiexec.out")"; }
    # refused_by_launch_condition WHAT LOG-TEXT: the log shows that the launch conditions failed, and LOG-TEXT (the
    # property that made them fail). Wine's log has no message text under /qn; the messages themselves are checked
    # in the LaunchCondition table (win32_msi.tables_upgrade_launch_conditions_and_arp).
    refused_by_launch_condition() {
      grep -qF 'Action ended' "$TMP/msiexec.log" || fail "no log of $1"
      grep -q 'LaunchConditions\. Return value 0\.' "$TMP/msiexec.log" ||
        fail "$1 was not refused by its launch conditions"
      grep -qF "$2" "$TMP/msiexec.log" || fail "the log of the refused $1 does not say: $2"
    }
    # refused MSI INSTALLED TEXT: installing MSI exits 1603, refused by the launch condition for TEXT, and INSTALLED
    # is still the one
    # installed product.
    refused() {
      local rc=0
      run_msiexec /i "$1" || rc=$?
      [[ $rc -eq $EXIT_1603 ]] || fail "installing $(basename "$1") over $2 exited $rc, expected 1603"
      refused_by_launch_condition "$(basename "$1")" "$3"
      [[ $(installed_versions) == "$2" ]] || fail "after the refused $(basename "$1"): $(installed_versions | xargs)"
      [[ -f $install_dir/KelvarinRepairIndexes.exe ]] || fail "the refused $(basename "$1") removed the program"
    }
    case $CASE in
    msi)
      [[ $(msi_property "$MSI" ProductVersion) == "$VERSION" ]] ||
        fail "ProductVersion $(msi_property "$MSI" ProductVersion)"
      [[ $(msi_property "$MSI" ProductName) == "KelvarinRepairIndexes ($BITS-bit)" ]] ||
        fail "ProductName $(msi_property "$MSI" ProductName)"

      msiexec /i "$OLDER_MSI"
      older=$(installed_versions)
      [[ -n $older && $older != "$VERSION" ]] || fail "the older package installed as '$older'"
      msiexec /i "$MSI"
      [[ $(installed_versions) == "$VERSION" ]] ||
        fail "after the upgrade installed: $(installed_versions | tr '\n' ' ')"
      [[ -f $install_dir/KelvarinRepairIndexes.exe ]] || fail "no program in $install_dir"
      shortcut=$(find "$OWN_PREFIX/drive_c" -name 'Repair indexes*.lnk' | head -n 1)
      [[ -n $shortcut ]] || fail "no Start-menu shortcut \"Repair indexes\""
      for value in HelpLink=ARPHELPLINK URLInfoAbout=ARPURLINFOABOUT; do
        [[ $(arp_values "${value%=*}") == "$(msi_property "$MSI" "${value#*=}")" ]] ||
          fail "Add/Remove Programs: ${value%=*} is '$(arp_values "${value%=*}")'"
      done
      [[ $(arp_values NoModify) == 0x1 ]] || fail "Add/Remove Programs: NoModify is '$(arp_values NoModify)'"
      location=$(arp_values InstallLocation)
      [[ $location == "C:\\Program Files"*"\\KelvarinRepairIndexes\\" ]] ||
        fail "Add/Remove Programs: InstallLocation is '$location'"
      [[ $BITS == 64 || $location == "C:\\Program Files (x86)\\"* ]] || fail "the 32-bit program is in $location"

      EXE=$install_dir/KelvarinRepairIndexes.exe
      start_program
      expect_geometry 185x146 96
      click_button
      wait_run 120 "the end of the installed program's run" traced "label Alles afgehandeld"
      expect_rows 1 11
      click_close_box
      wait_exit "$APP_PID" 60
      [[ $STATUS -eq 0 ]] || fail "exit status $STATUS of the installed program"

      msiexec /x "$MSI"
      [[ -z $(installed_versions) ]] || fail "still installed after msiexec /x: $(installed_versions)"
      [[ ! -e $install_dir ]] || fail "$install_dir is still there"
      [[ ! -e $shortcut ]] || fail "the shortcut is still there"
      echo "PASS: $older upgraded to $VERSION in place; the installed program repaired the demo; removed cleanly"
      ;;

    msi_versions)
      msi_of() { echo "$MSI_DIR/KelvarinRepairIndexes-$1.msi"; }
      # Windows 8.1 first: refused before anything is installed.
      windows_version win81
      rc=0
      run_msiexec /i "$(msi_of 2.0.0.6)" || rc=$?
      [[ $rc -eq $EXIT_1603 ]] || fail "on Windows 8.1 the installation exited $rc, expected 1603"
      refused_by_launch_condition "the installation on Windows 8.1" 'KRI_WINDOWS_BUILD = 9600'
      [[ -z $(installed_versions) && ! -e $install_dir ]] || fail "installed on Windows 8.1"
      windows_version win10

      msiexec /i "$(msi_of 2.0.0.6)"
      [[ $(installed_versions) == 2.0.6 ]] || fail "2.0.0.6 installed as $(installed_versions | xargs)"
      refused "$(msi_of 2.0.0.5)" 2.0.6 'WIX_DOWNGRADE_DETECTED = {'
      msiexec /i "$(msi_of 2.0.1.0)"
      [[ $(installed_versions) == 2.0.1000 ]] || fail "2.0.1.0 over 2.0.0.6 left $(installed_versions | xargs)"
      refused "$(msi_of 2.0.0.6)" 2.0.1000 'WIX_DOWNGRADE_DETECTED = {'
      # The same package again (maintenance of the installed product), and a rebuild of the same release (a new
      # ProductCode): one entry each time, the program in place.
      msiexec /i "$(msi_of 2.0.1.0)"
      msiexec /i "$(msi_of 2.0.1.0-rebuild)"
      [[ $(installed_versions) == 2.0.1000 ]] || fail "after installing 2.0.1.0 again: $(installed_versions | xargs)"
      [[ -f $install_dir/KelvarinRepairIndexes.exe ]] || fail "installing 2.0.1.0 again removed the program"
      msiexec /x "$(msi_of 2.0.1.0-rebuild)"
      [[ -z $(installed_versions) && ! -e $install_dir ]] || fail "not removed: $(installed_versions | xargs)"
      echo "PASS: older over newer refused with 1603 and its message; the same version again is one entry;" \
        "Windows 8.1 refused"
      ;;

    side_by_side)
      [[ -f $OTHER_MSI ]] || fail "no package of the other bitness: $OTHER_MSI"
      other_bits=$((96 - BITS))
      msiexec /i "$OTHER_MSI"
      msiexec /i "$MSI"
      # installed_in BITS: the version installed in the registry view of BITS.
      installed_in() { (view=/reg:$1 && installed_versions); }
      for bits in "$BITS" "$other_bits"; do
        [[ $(installed_in "$bits") == "$VERSION" ]] || fail "the $bits-bit entry: '$(installed_in "$bits" | xargs)'"
        [[ -f "$(folder_of "$bits")/KelvarinRepairIndexes.exe" ]] || fail "no $bits-bit program in $(folder_of "$bits")"
      done
      shortcuts() { find "$OWN_PREFIX/drive_c" -name 'Repair indexes*.lnk' -printf '%f\n' | sort | xargs; }
      [[ $(shortcuts) == 'Repair indexes (32-bit).lnk Repair indexes.lnk' ]] || fail "shortcuts: $(shortcuts)"
      # Removing one leaves the other whole.
      msiexec /x "$MSI"
      [[ -z $(installed_in "$BITS") && ! -e $install_dir ]] || fail "the $BITS-bit program is still installed"
      [[ $(installed_in "$other_bits") == "$VERSION" && -f "$(folder_of "$other_bits")/KelvarinRepairIndexes.exe" ]] ||
        fail "removing the $BITS-bit program took the $other_bits-bit one with it"
      other_shortcut='Repair indexes.lnk'
      [[ $other_bits == 64 ]] || other_shortcut='Repair indexes (32-bit).lnk'
      [[ $(shortcuts) == "$other_shortcut" ]] || fail "shortcuts after removing the $BITS-bit program: $(shortcuts)"
      msiexec /x "$OTHER_MSI"
      [[ -z $(installed_in "$other_bits") && -z $(shortcuts) ]] || fail "the $other_bits-bit program is still installed"
      echo "PASS: the 32-bit and the 64-bit package install side by side, each with its entry, folder and shortcut;" \
        "either is removed alone"
      ;;
    esac
    ;;

  *)
    fail "unknown case $CASE"
    ;;
esac
