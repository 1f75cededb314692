#!/usr/bin/env bash
# End to end: the language of the built program's output, chosen by the environment as the platform chooses it, on
# a fresh demo database (scripts/demo.sh --prepare-only) behind the data source "Rodorivero":
#
#   language_test.sh PART DEMO_SH PROGRAM                       the Linux program
#   language_test.sh PART DEMO_SH PROGRAM.exe WINE_RUN PREFIX   the Windows program under wine (KRI_PROGRAM_ODBC32=1:
#                                                              the 32-bit one, its data source on the i386 driver)
#
# For each case of a table (the locale variables set, and the language they choose: unset and C are English, a
# Dutch locale named by LANG, LC_MESSAGES or LC_ALL is Dutch, LC_ALL wins over LANG) each output named below is
# wholly in that language: no line has a word of the other (tests/lib/language_check.sh).
#   PART commands: --help (its own lines), a usage error, --check (its headings, its columns aligned under them, its
#                  counts those sqlite3 finds, the verdict), --run's progress, --undo --check's and --undo's lines of
#                  the run's journal and, on Linux, the line that there is no display
#   PART report:   the error report of --check and of --run without the data source (the driver's own message left
#                  out: it is passed on as the driver wrote it), and why --undo --check would leave rows changed since
#                  the run
# Under wine the Windows program takes the user interface language that wine takes from the Unix locale, which must
# be installed: the test compiles nl_NL.UTF-8 into a folder of its own (LOCPATH), and has wine keep the caller's
# locale (KRI_WINE_KEEP_LOCALE).
set -euo pipefail
usage="usage: language_test.sh commands|report DEMO_SH PROGRAM [WINE_RUN PREFIX]"
# shellcheck source=../lib/args.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/args.sh"
take_args "$usage" PART DEMO_SH PROGRAM -- "$@"
WINE_RUN=${4:-}
PREFIX=${5:-}
[[ $PART == commands || $PART == report ]] || {
  echo "$usage" >&2
  exit 2
}

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"
# shellcheck source=../lib/check_model.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/check_model.sh"
# shellcheck source=../lib/language_check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/language_check.sh"
session_begin "language-$PART"
need_tools sqlite3 timeout localedef
[[ -f "$PROGRAM" ]] || fail "the program $PROGRAM is not built"
TMP=$SESSION_TMP
TABLES=$(dirname "$DEMO_SH")/demo/tables.txt

language_locale "$TMP/locale" || fail "localedef could not compile nl_NL.UTF-8 (the locales package)"
if [[ -n $WINE_RUN ]]; then
  OWN_PREFIX=$TMP/prefix
  wine_prefix_copy "$WINE_RUN" "$PREFIX" "$OWN_PREFIX" || fail "could not copy the wine prefix"
fi

bash "$DEMO_SH" --prepare-only "$TMP/demo" || fail "scripts/demo.sh --prepare-only failed"
DB=$TMP/demo/kelvarin-demo.db
ODBC_DIR=$TMP/demo
if [[ -n $WINE_RUN && "${KRI_PROGRAM_ODBC32:-0}" == 1 ]]; then
  bash "$(dirname "$DEMO_SH")/odbc32.sh" "$TMP/demo" "$TMP/odbc32" || fail "scripts/odbc32.sh failed"
  ODBC_DIR=$TMP/odbc32
fi
export ODBCSYSINI=$ODBC_DIR ODBCINI=$ODBC_DIR/odbc.ini
: >"$TMP/none.ini"
cp "$DB" "$TMP/pristine.db"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# run NAME ASSIGNMENT... -- ARGUMENT...: the program with the locale variables of ASSIGNMENT alone, its exit status in
# $status, its output in $TMP/NAME.out and .err.
run() {
  local name=$1
  local -a assignments=()
  shift
  while [[ $1 != -- ]]; do
    assignments+=("$1")
    shift
  done
  shift
  local -a command=("$PROGRAM")
  [[ -n $WINE_RUN ]] && command=("$WINE_RUN" "$OWN_PREFIX" "$PROGRAM")
  status=0
  env -u LANG -u LC_ALL -u LC_MESSAGES -u LANGUAGE LOCPATH="$TMP/locale" KRI_WINE_KEEP_LOCALE=1 \
    XDG_STATE_HOME="$TMP/state" "${assignments[@]}" timeout 120 "${command[@]}" "$@" \
    >"$TMP/$name.out" 2>"$TMP/$name.err" </dev/null || status=$?
}

# expect NAME STATUS: the exit status of run NAME.
expect() {
  [[ $status -eq $2 ]] || fail "$1: exit status $status, not $2: $(cat "$TMP/$1.out" "$TMP/$1.err")"
}

# The columns of --check's table lie under their headings: the table's and the key's, and the selection's, start
# where their heading starts, each number ends where its heading ends.
aligned() {
  tr -d '\r' <"$1" | awk '
    function spans(line, first, last,   n, offset) {
      n = 0
      offset = 0
      while (match(line, /[^ ]+/)) {
        first[++n] = offset + RSTART
        last[n] = offset + RSTART + RLENGTH - 1
        offset += RSTART + RLENGTH - 1
        line = substr(line, RSTART + RLENGTH)
      }
      return n
    }
    NR == 1 { spans($0, hf, hl); next }
    $0 == "" { exit }
    {
      if (spans($0, f, l) != 7 || f[1] != hf[1] || f[2] != hf[2] || f[5] != hf[5] ||
          l[3] != hl[3] || l[4] != hl[4] || l[6] != hl[6] || l[7] != hl[7]) { print; bad = 1 }
    }
    END { exit bad }'
}

# case: name, language, then the locale variables it sets. (Wine, measured: the user interface language is
# LC_MESSAGES's where that names a locale Windows knows, "C" included but not "C.UTF-8", and else LC_CTYPE's; so
# LC_MESSAGES=C.UTF-8 with LANG=nl_NL.UTF-8 is Dutch there and English on Linux, and the case below sets "C".)
cases=(
  "unset en"
  "lang_nl nl LANG=nl_NL.UTF-8"
  "lc_all_c_over_lang_nl en LANG=nl_NL.UTF-8 LC_ALL=C"
  "lc_messages_nl nl LANG=C.UTF-8 LC_MESSAGES=nl_NL.UTF-8"
  "lc_all_nl_over_lang_c nl LANG=C.UTF-8 LC_ALL=nl_NL.UTF-8"
  "lc_messages_c_over_lang_nl en LANG=nl_NL.UTF-8 LC_MESSAGES=C"
)
for entry in "${cases[@]}"; do
  read -r name language assignments <<<"$entry"
  read -ra vars <<<"$assignments"
  if [[ $language == nl ]]; then
    heading='TABEL SLEUTEL NUL NULL SELECTIE SCHRIJFT ONHERSTELBAAR'
    words=(-e 's/ zero / nul /' -e 's/ none / geen /')
    unknown='KelvarinRepairIndexes: onbekende optie: --chek'
    first_table='KelvarinRepairIndexes: tabel 1 van 11: tblDocument'
  else
    heading='TABLE KEY ZERO NULL SELECTION WRITES UNFIXABLE'
    words=(-e 's/^//')
    unknown='KelvarinRepairIndexes: unknown option: --chek'
    first_table='KelvarinRepairIndexes: table 1 of 11: tblDocument'
  fi
  cp "$TMP/pristine.db" "$DB"
  rm -rf "$TMP/state"

  if [[ $PART == report ]]; then
    ODBCSYSINI=$TMP ODBCINI=$TMP/none.ini run "$name.check" "${vars[@]}" -- --check
    expect "$name.check" 1
    grep -qF '"Rodorivero"' "$TMP/$name.check.err" || fail "$name: the report does not name the data source"
    wholly_in "$language" "$TMP/$name.check.err" "$name: --check's report without the data source" --driver
    ODBCSYSINI=$TMP ODBCINI=$TMP/none.ini run "$name.run" "${vars[@]}" -- --run
    expect "$name.run" 1
    wholly_in "$language" "$TMP/$name.run.err" "$name: --run's report without the data source" --driver
    # Rows changed since the run: --undo --check says of each why it would be left alone.
    run "$name.repair" "${vars[@]}" -- --run
    expect "$name.repair" 0
    journal=$(tr -d '\r' <"$TMP/$name.repair.err" | sed -En 's/^KelvarinRepairIndexes: journaa?l (.+)$/\1/p' | head -n 1)
    sqlite3 "$DB" "UPDATE tblTree SET TreeId = NULL"
    run "$name.left" "${vars[@]}" -- --undo --check "$journal"
    expect "$name.left" 3
    [[ $(grep -c '^  ' "$TMP/$name.left.out") -eq 4 ]] || fail "$name: not the 4 rows of tblTree left: $(cat "$TMP/$name.left.out")"
    wholly_in "$language" "$TMP/$name.left.out" "$name: --undo --check's rows left alone"
    continue
  fi

  run "$name.help" "${vars[@]}" -- --help
  expect "$name.help" 0
  wholly_in "$language" "$TMP/$name.help.out" "$name: --help"
  for option in --check --run --undo --help --version; do
    grep -qwF -- "$option" "$TMP/$name.help.out" || fail "$name: --help does not mention $option"
  done

  run "$name.usage" "${vars[@]}" -- --chek
  expect "$name.usage" 2
  [[ $(tr -d '\r' <"$TMP/$name.usage.err" | head -n 1) == "$unknown" ]] ||
    fail "$name: the usage error is not '$unknown': $(cat "$TMP/$name.usage.err")"
  wholly_in "$language" "$TMP/$name.usage.err" "$name: a usage error"

  run "$name.check" "${vars[@]}" -- --check
  expect "$name.check" 10
  expected=$(expected_check_table "$DB" "$TABLES" | sed "1s/.*/$heading/" | sed "${words[@]}") ||
    fail "sqlite3 could not count the demo's keys"
  got=$(head -n 12 "$TMP/$name.check.out" | tr -d '\r' | tr -s ' ')
  [[ "$got" == "$expected" ]] || fail "$name: --check's table differs: $(diff <(echo "$expected") <(echo "$got"))"
  misaligned=$(aligned "$TMP/$name.check.out") ||
    fail "$name: lines of --check's table not under their headings:"$'\n'"$misaligned"$'\n'"$(cat "$TMP/$name.check.out")"
  wholly_in "$language" "$TMP/$name.check.out" "$name: --check's table and verdict"
  wholly_in "$language" "$TMP/$name.check.err" "$name: --check's lines on standard error"

  run "$name.run" "${vars[@]}" -- --run
  expect "$name.run" 0
  grep -qxF "$first_table" <(tr -d '\r' <"$TMP/$name.run.err") || fail "$name: --run did not say '$first_table'"
  wholly_in "$language" "$TMP/$name.run.err" "$name: --run's progress"
  journal=$(tr -d '\r' <"$TMP/$name.run.err" | sed -En 's/^KelvarinRepairIndexes: journaa?l (.+)$/\1/p' | head -n 1)
  [[ -n $journal ]] || fail "$name: --run named no journal: $(cat "$TMP/$name.run.err")"
  run "$name.undo_check" "${vars[@]}" -- --undo --check "$journal"
  expect "$name.undo_check" 0
  wholly_in "$language" "$TMP/$name.undo_check.out" "$name: --undo --check's lines"
  run "$name.undo" "${vars[@]}" -- --undo "$journal"
  expect "$name.undo" 0
  wholly_in "$language" "$TMP/$name.undo.out" "$name: --undo's lines"
  [[ ! -s $TMP/$name.undo.err ]] || wholly_in "$language" "$TMP/$name.undo.err" "$name: --undo's standard error"

  if [[ -z $WINE_RUN ]]; then
    run "$name.no_display" "${vars[@]}" --
    expect "$name.no_display" 4
    wholly_in "$language" "$TMP/$name.no_display.err" "$name: the line that there is no display"
  fi
done
echo "language: ${#cases[@]} cases of the locale variables, $PART wholly in the language each chooses"
