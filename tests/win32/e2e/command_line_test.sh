#!/usr/bin/env bash
# End to end: the real KelvarinRepairIndexes.exe's options under wine, on a fresh demo database (scripts/demo.sh
# --prepare-only) behind the data source "Rodorivero", its output captured as an operator gets it:
#
#   command_line_test.sh EXE WINE_RUN PREFIX DEMO_SH CONSOLE_PROBE VERSION
#
# - redirected to a file and to a pipe (`> log.txt`, the Task Scheduler's handles): --version and --help exactly as
#   UTF-8 bytes, a usage error (exit 2) with a name beyond any code page in it, and no ODBC call made;
# - into a console, as from a command prompt (CONSOLE_PROBE, e2e/console_probe.cpp, runs the program in a console of
#   code page 437 and reads the console's characters back): the same usage error, and --check's table;
# - --check: exit 10, its table the counts sqlite3 finds, the database file unchanged to the byte.
#
# With KRI_PROGRAM_ODBC32=1 (the 32-bit program, under wine32) the data source gets its i386 driver
# (scripts/odbc32.sh). Needs Xvfb (the console is a window of wine's) and sqlite3.
set -euo pipefail
usage="usage: command_line_test.sh EXE WINE_RUN PREFIX DEMO_SH CONSOLE_PROBE VERSION"
# shellcheck source=../../lib/args.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/args.sh"
take_args "$usage" EXE WINE_RUN PREFIX DEMO_SH PROBE VERSION -- "$@"

# shellcheck source=../../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/x_session.sh"
# shellcheck source=../../lib/check_model.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/check_model.sh"
session_begin win-cli
need_tools Xvfb sqlite3 timeout
[[ -f "$EXE" && -f "$PROBE" ]] || fail "the program $EXE or the probe $PROBE is not built"
TMP=$SESSION_TMP

x_display 640x480
# A wine prefix of this test's own, copied from the build's, its processes ended with the test, also when the test
# is killed.
OWN_PREFIX=$TMP/prefix
wine_prefix_copy "$WINE_RUN" "$PREFIX" "$OWN_PREFIX" || fail "could not copy the wine prefix"

bash "$DEMO_SH" --prepare-only "$TMP/demo" || fail "scripts/demo.sh --prepare-only failed"
DB=$TMP/demo/kelvarin-demo.db
ODBC_DIR=$TMP/demo
if [[ "${KRI_PROGRAM_ODBC32:-0}" == 1 ]]; then
  bash "$(dirname "$DEMO_SH")/odbc32.sh" "$TMP/demo" "$TMP/odbc32" || fail "scripts/odbc32.sh failed"
  ODBC_DIR=$TMP/odbc32
fi
# unixODBC's trace (wine's odbc32 is unixODBC) of every call the program makes into the driver manager.
{ printf '[ODBC]\nTrace=Yes\nTraceFile=%s\n\n' "$TMP/odbc.trace"; cat "$ODBC_DIR/odbcinst.ini"; } >"$TMP/odbcinst.ini"
mv "$TMP/odbcinst.ini" "$ODBC_DIR/odbcinst.ini"
export ODBCSYSINI=$ODBC_DIR ODBCINI=$ODBC_DIR/odbc.ini
cp "$DB" "$TMP/pristine.db"

# wine_run NAME ARGUMENTS...: the program with standard output to the file NAME.out and standard error through a
# pipe into NAME.err; its exit status in $status.
wine_run() {
  local name=$1
  shift
  {
    timeout 120 "$WINE_RUN" "$OWN_PREFIX" "$EXE" "$@" 2>&1 >"$TMP/$name.out" | cat >"$TMP/$name.err"
    status=${PIPESTATUS[0]}
  } || true
}
# console NAME ARGUMENTS...: what the program wrote into a console, in NAME.console; its exit status in $status.
console() {
  local name=$1
  shift
  status=0
  timeout 120 "$WINE_RUN" "$OWN_PREFIX" "$PROBE" "$(winepath_of "$EXE")" "$@" >"$TMP/$name.console" 2>&1 || status=$?
}
winepath_of() { echo "Z:${1//\//\\}"; }

# --- redirected: a file and a pipe ----------------------------------------------------------------------------------
wine_run version --version
[[ $status -eq 0 ]] || fail "--version: exit status $status: $(cat "$TMP/version.err")"
[[ "$(cat "$TMP/version.out")" == "KelvarinRepairIndexes $VERSION" ]] ||
  fail "--version into a file: '$(cat "$TMP/version.out")'"
# --help through a pipe, as `| more` would read it.
help=$(timeout 120 "$WINE_RUN" "$OWN_PREFIX" "$EXE" --help | cat) || fail "--help through a pipe failed"
for option in --check --run "--undo JOURNAL" --help --version "Exit status"; do
  grep -qF -- "$option" <<<"$help" || fail "--help through a pipe does not mention $option: $help"
done
# widest TEXT: the longest line of more than one word.
widest() { tr -d '\r' <<<"$1" | awk '/[^ ] +[^ ]/ { if (length > m) m = length } END { print m + 0 }'; }
words() { tr -d '\r' <<<"$1" | tr -s ' \n' '\n\n' | grep .; }
(($(widest "$help") <= 80 && $(widest "$help") > 70)) ||
  fail "--help through a pipe is not wrapped to 80 columns: $help"

wine_run bad --bögus€
[[ $status -eq 2 ]] || fail "an unknown option: exit status $status, not 2"
[[ ! -s "$TMP/bad.out" ]] || fail "an unknown option wrote to standard output: $(cat "$TMP/bad.out")"
printf 'KelvarinRepairIndexes: unknown option: --bögus€\nTry "KelvarinRepairIndexes --help" for the options.\n' |
  cmp -s - "$TMP/bad.err" || fail "the usage error through a pipe is not its UTF-8 text: $(od -c "$TMP/bad.err" | head)"
[[ ! -s "$TMP/odbc.trace" ]] || fail "a usage error made ODBC calls: $(head -n 5 "$TMP/odbc.trace")"

# --- --check into a file --------------------------------------------------------------------------------------------
wine_run check --check
[[ $status -eq 10 ]] || fail "--check: exit status $status, not 10: $(cat "$TMP/check.err")"
[[ -s "$TMP/odbc.trace" ]] || fail "the ODBC trace stayed empty during --check: the check above proves nothing"
cmp -s "$DB" "$TMP/pristine.db" || fail "--check changed the database"
expected=$(expected_check_table "$DB" "$(dirname "$DEMO_SH")/demo/tables.txt") ||
  fail "sqlite3 could not count the demo's keys"
got=$(head -n 12 "$TMP/check.out" | tr -d '\r' | tr -s ' ')
[[ "$got" == "$expected" ]] || fail "--check's table differs: $(diff <(echo "$expected") <(echo "$got"))"

# --- into a console: characters, whatever its code page -----------------------------------------------------------
console bad --bögus€
[[ $status -eq 2 ]] || fail "an unknown option in a console: exit status $status, not 2: $(cat "$TMP/bad.console")"
grep -qxF 'KelvarinRepairIndexes: unknown option: --bögus€' "$TMP/bad.console" ||
  fail "the console does not show the usage error's characters: $(cat "$TMP/bad.console")"
console check --check
[[ $status -eq 10 ]] || fail "--check in a console: exit status $status, not 10: $(cat "$TMP/check.console")"
got=$(grep -A 11 '^TABLE' "$TMP/check.console" | tr -s ' ')
[[ "$got" == "$expected" ]] || fail "--check's table in the console differs: $(diff <(echo "$expected") <(echo "$got"))"
cmp -s "$DB" "$TMP/pristine.db" || fail "--check changed the database"
# --help in a console of 60 columns: wrapped to 59 (a full line would leave a blank one after it), no word cut by
# the console's own line breaks.
KRI_CONSOLE_COLUMNS=60 console help --help
[[ $status -eq 0 ]] || fail "--help in a console: exit status $status: $(cat "$TMP/help.console")"
console_help=$(cat "$TMP/help.console")
(($(widest "$console_help") <= 59 && $(widest "$console_help") > 49)) ||
  fail "--help in a console of 60 columns is not wrapped to 59: $console_help"
[[ "$(words "$console_help")" == "$(words "$help")" ]] ||
  fail "--help in a console has other words than through a pipe: $(diff <(words "$help") <(words "$console_help"))"
echo "Windows program: options into a file, a pipe and a console as expected"
