#!/usr/bin/env bash
# End to end: the built program under its own Xvfb, on a fresh demo database (scripts/demo.sh --prepare-only),
# gets one real X click on "Repareer" and must leave the database exactly as the repair rule says.
#
#   window_click_test.sh PROGRAM DEMO_SH TABLES_TXT
#
# Needs Xvfb, xdotool and sqlite3; fails (never skips) when one is missing. There is no window manager, so nothing
# can deliver a WM_DELETE_WINDOW (this xdotool has no such command, and "windowclose" would destroy the window and
# leave the process running): the program is ended with SIGTERM by its pid once the checks are done.
set -euo pipefail

usage="usage: window_click_test.sh PROGRAM DEMO_SH TABLES_TXT"
# shellcheck source=../lib/args.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/args.sh"
take_args "$usage" PROGRAM DEMO_SH TABLES -- "$@"

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"
# shellcheck source=../lib/check_model.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/check_model.sh"
session_begin e2e
need_tools Xvfb xdotool sqlite3 timeout
[[ -x "$PROGRAM" ]] || fail "the program $PROGRAM is not built"
TMP=$SESSION_TMP

q() { sqlite3 -cmd '.timeout 5000' "$DB" "$1"; }

# --- a display of its own ------------------------------------------------------------------------------------------
x_display 640x480

# --- the demo database, and what it must become --------------------------------------------------------------------
bash "$DEMO_SH" --prepare-only "$TMP/demo" || fail "scripts/demo.sh --prepare-only failed"
DB=$TMP/demo/kelvarin-demo.db
export ODBCSYSINI=$TMP/demo ODBCINI=$TMP/demo/odbc.ini
cp "$DB" "$TMP/pristine.db"
cp "$DB" "$TMP/expected.db"

# The rule, table by table: the zero keys take the source value; only when a table has none, the null keys do.
rule=
while read -r table source key; do
  [[ -z "$table" || "$table" == \#* ]] && continue
  rule+="CREATE TEMP TABLE had_zero AS SELECT EXISTS (SELECT 1 FROM $table WHERE $key = 0) AS yes;
UPDATE $table SET $key = $source WHERE $key = 0;
UPDATE $table SET $key = $source WHERE $key IS NULL AND NOT (SELECT yes FROM had_zero);
DROP TABLE had_zero;
"
done <"$TABLES"
sqlite3 -bail "$TMP/expected.db" "$rule" || fail "could not work out the expected database"
sqlite3 "$TMP/expected.db" .dump >"$TMP/expected.sql"

# --- the window ----------------------------------------------------------------------------------------------------
start=$SECONDS
"$PROGRAM" >"$TMP/program.log" 2>&1 &
APP_PID=$!
track "$APP_PID"
WID=$(x_window 'Repair indexes')
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended on its own before the click"
cmp -s "$DB" "$TMP/pristine.db" || fail "the database changed before the click"

# One click: a second one would start a second run, and that one would repair the null keys the first run must leave.
click_repareer "$WID"

# Repaired, or the program gone (which fails below).
repaired_or_ended() {
  sqlite3 -cmd '.timeout 5000' "$DB" .dump 2>/dev/null | cmp -s - "$TMP/expected.sql" || ! kill -0 "$APP_PID"
}
wait_for 60 repaired_or_ended || true
if ! sqlite3 -cmd '.timeout 5000' "$DB" .dump 2>/dev/null | cmp -s - "$TMP/expected.sql"; then
  kill -0 "$APP_PID" 2>/dev/null || fail "the program ended during the run"
  echo "first differences, expected (<) against the database (>):" >&2
  sqlite3 -cmd '.timeout 5000' "$DB" .dump | diff "$TMP/expected.sql" - | head -n 20 >&2 || true
  fail "the database did not reach the repaired state within 60 s of the click"
fi
echo "repaired $((SECONDS - start)) s after the start"

# --- a few values by hand, independent of the rule above -----------------------------------------------------------
expect() {
  local got
  got=$(q "$2")
  [[ "$got" == "$3" ]] || fail "$1: expected '$3', got '$got'"
}
expect "tblDossierDbRelation: zero keys take DossierId, nulls stay" \
  "SELECT group_concat(coalesce(DbRelId, 'null'), ',') FROM (SELECT DbRelId FROM tblDossierDbRelation ORDER BY rowid)" \
  "1,2,2,2,3,null,5,null"
expect "tblDocument: zeros repaired, the 20 nulls left in a table that had zero keys" \
  "SELECT sum(DocId = Id), sum(DocId = 0), count(*) - count(DocId), (SELECT DocId IS NULL FROM tblDocument WHERE Id = 1)
   FROM tblDocument" "1580|0|20|1"
expect "tblDossierRelations: the row with source 0 keeps 0, the null stays" \
  "SELECT group_concat(Id || ':' || coalesce(RelId, 'null'), ',') FROM (SELECT * FROM tblDossierRelations ORDER BY Id)" \
  "0:0,1:1,2:2,3:null,4:4,5:5"
expect "null-key-only tables repaired" \
  "SELECT (SELECT group_concat(TreeId) FROM tblTree), (SELECT count(*) FROM tblTreeItem WHERE TreeItemId IS NOT Id),
          (SELECT group_concat(RefId) FROM tbldossierReference), (SELECT count(*) FROM tblScreens WHERE ScreenId IS NULL)" \
  "1,2,3,4|0|1,2,3,4,5,6|0"
expect "tblscreenSettings: the null stays next to repaired zeros" \
  "SELECT group_concat(coalesce(ScreenSettingsId, 'null')) FROM tblscreenSettings" "1,null,3,4"

# --- the click's journal: one file, complete, a row for every row the run selected ---------------------------------
journals=("$XDG_STATE_HOME"/kelvarin-repair-indexes/run-*.csv)
[[ ${#journals[@]} -eq 1 && -f "${journals[0]}" ]] ||
  fail "expected one journal in $XDG_STATE_HOME/kelvarin-repair-indexes, found: ${journals[*]}"
journal_finished() { tail -n 1 "${journals[0]}" | grep -q '^end,finished,'; }
wait_for 60 journal_finished || fail "the journal does not end 'finished': $(tail -n 1 "${journals[0]}")"
selected=$(selected_rows "$TMP/pristine.db" "$TABLES") || fail "sqlite3 could not count the demo's keys"
written=$(grep -c '^row,' "${journals[0]}")
[[ $written -eq $selected ]] || fail "the journal lists $written rows written, the run selected $selected"
echo "the journal ${journals[0]##*/} lists the $written rows written"

kill -0 "$APP_PID" 2>/dev/null || fail "the program ended on its own after the run"
# Standard error has nothing but the run's totals, said just after the journal's end: every row selected written,
# and its journal.
said_totals() { grep -qxF "KelvarinRepairIndexes: The journal: ${journals[0]}" "$TMP/program.log"; }
wait_for 60 said_totals || fail "standard error does not name the journal ${journals[0]}: $(tail -n 3 "$TMP/program.log")"
totals='^KelvarinRepairIndexes: (tbl[A-Za-z]+: [0-9]+ rows? written|In all: [0-9]+ rows? written\.|The journal: .*)$'
if grep '^KelvarinRepairIndexes: ' "$TMP/program.log" | grep -Eqv "$totals"; then
  fail "the program reported: $(grep '^KelvarinRepairIndexes: ' "$TMP/program.log" | grep -Ev "$totals")"
fi
grep -qx "KelvarinRepairIndexes: In all: $selected rows written\." "$TMP/program.log" ||
  fail "standard error does not total the $selected rows written: $(tail -n 3 "$TMP/program.log")"
echo "PASS: one click repaired the demo database as expected"
