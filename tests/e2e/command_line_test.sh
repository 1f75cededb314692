#!/usr/bin/env bash
# End to end: the built Linux program's options, with no display at all (an option opens no window, so it needs
# none), on a fresh demo database (scripts/demo.sh --prepare-only) behind the data source "Rodorivero".
#
#   command_line_test.sh PROGRAM DEMO_SH VERSION
#
# --help and --version: their text on standard output, exit 0. An unknown option: exit 2, its error on standard error,
# and no ODBC call at all (unixODBC's trace, which --check fills, stays empty). --check: exit 10 and the counts that
# sqlite3 finds, the database file unchanged to the byte; exit 0 once nothing is broken; exit 1 with the report on
# standard error when the data source is missing.
set -euo pipefail

usage="usage: command_line_test.sh PROGRAM DEMO_SH VERSION"
# shellcheck source=../lib/args.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/args.sh"
take_args "$usage" PROGRAM DEMO_SH VERSION -- "$@"

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"
# shellcheck source=../lib/check_model.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/check_model.sh"
session_begin cli
need_tools sqlite3 timeout
[[ -x "$PROGRAM" ]] || fail "the program $PROGRAM is not built"
TMP=$SESSION_TMP
TABLES=$(dirname "$DEMO_SH")/demo/tables.txt

bash "$DEMO_SH" --prepare-only "$TMP/demo" || fail "scripts/demo.sh --prepare-only failed"
DB=$TMP/demo/kelvarin-demo.db
# unixODBC's trace of every call the program makes into the driver manager.
printf '[ODBC]\nTrace=Yes\nTraceFile=%s\n\n' "$TMP/odbc.trace" | cat - "$TMP/demo/odbcinst.ini" >"$TMP/odbcinst.ini"
cp "$TMP/odbcinst.ini" "$TMP/demo/odbcinst.ini"
export ODBCSYSINI=$TMP/demo ODBCINI=$TMP/demo/odbc.ini
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
cp "$DB" "$TMP/pristine.db"

# run NAME ARGUMENTS...: the program's exit status in $status, its output in $TMP/NAME.out and .err.
run() {
  local name=$1
  shift
  status=0
  timeout 60 "$PROGRAM" "$@" >"$TMP/$name.out" 2>"$TMP/$name.err" || status=$?
}

run help --help
[[ $status -eq 0 ]] || fail "--help: exit status $status, not 0: $(cat "$TMP/help.err")"
[[ ! -s "$TMP/help.err" ]] || fail "--help wrote to standard error: $(cat "$TMP/help.err")"
for option in --check --run "--undo JOURNAL" --help --version "Exit status"; do
  grep -qF -- "$option" "$TMP/help.out" || fail "--help does not mention $option"
done

run version --version
[[ $status -eq 0 && "$(cat "$TMP/version.out")" == "KelvarinRepairIndexes $VERSION" ]] ||
  fail "--version: exit status $status, output '$(cat "$TMP/version.out")'"

for bad in --chek -platform --check=yes extra; do
  run bad "$bad"
  [[ $status -eq 2 ]] || fail "$bad: exit status $status, not 2"
  [[ ! -s "$TMP/bad.out" ]] || fail "$bad wrote to standard output"
  grep -qF -- "$bad" "$TMP/bad.err" || fail "$bad: the error does not name it: $(cat "$TMP/bad.err")"
  grep -qF -- 'Try "KelvarinRepairIndexes --help"' "$TMP/bad.err" || fail "$bad: no pointer to --help"
done
[[ ! -s "$TMP/odbc.trace" ]] || fail "a usage error made ODBC calls: $(head -n 5 "$TMP/odbc.trace")"
cmp -s "$DB" "$TMP/pristine.db" || fail "a usage error changed the database"

# --- --check: the counts, as sqlite3 finds them, and not a byte written ---------------------------------------------
run check --check
[[ $status -eq 10 ]] || fail "--check: exit status $status, not 10: $(cat "$TMP/check.err")"
[[ -s "$TMP/odbc.trace" ]] || fail "the ODBC trace stayed empty during --check: the check above proves nothing"
cmp -s "$DB" "$TMP/pristine.db" || fail "--check changed the database"
expected=$(expected_check_table "$DB" "$TABLES") || fail "sqlite3 could not count the demo's keys"
got=$(head -n 12 "$TMP/check.out" | tr -s ' ')
[[ "$got" == "$expected" ]] || fail "--check's table differs: $(diff <(echo "$expected") <(echo "$got"))"
grep -qx 'A run would write [0-9]* rows in [0-9]* tables and repair [0-9]* keys\.' "$TMP/check.out" ||
  fail "no total: $(cat "$TMP/check.out")"

# Nothing broken: exit 0.
while read -r table _ key; do
  [[ -z "$table" || "$table" == \#* ]] && continue
  sqlite3 "$DB" "UPDATE $table SET $key = 7 WHERE $key = 0 OR $key IS NULL"
done <"$TABLES"
run clean --check
[[ $status -eq 0 ]] || fail "--check of a database without broken keys: exit status $status, not 0"
grep -qx 'Nothing to repair: a run would write no row.' "$TMP/clean.out" || fail "no verdict: $(cat "$TMP/clean.out")"

# No data source "Rodorivero": exit 1, the report on standard error.
ODBCSYSINI=$TMP ODBCINI=$TMP/none.ini run missing --check
[[ $status -eq 1 ]] || fail "--check without the data source: exit status $status, not 1"
grep -qF 'The check was stopped by an error.' "$TMP/missing.err" || fail "no report: $(cat "$TMP/missing.err")"
grep -qF '"Rodorivero"' "$TMP/missing.err" || fail "the report does not name the data source"
echo "command line: --help, --version, usage errors and --check as expected"
