#!/usr/bin/env bash
# Instructions a row: the program as it ships (its window, clicked once) and the same program with --run (no window),
# against program_bench's bare loop, each run whole under valgrind's cachegrind, at N and 3N broken keys in
# tblDocument (SQLite, WAL; the other ten tables there and empty). What a run of 3N rows costs beyond a run of N, over
# the 2N rows added, is what a row costs, without the fixed part (start, connect, window). Unlike wall and CPU time on
# a shared machine, the count hardly moves between runs (the window's repaints and keep-alives, which follow the
# clock, move it by a few hundred a row: under valgrind a row takes some 50 times as long, so they weigh that much
# more than in a run at full speed).
#
#   bash bench/instructions_per_row.sh [BUILD_DIR [N]]     (default build, 20000)
#
# Needs valgrind, Xvfb, openbox, xdotool, sqlite3 and Debian's SQLite ODBC driver (registered as SQLite3).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
rows="${2:-20000}"
# shellcheck source=../tests/lib/x_session.sh
source "$here/../tests/lib/x_session.sh"
session_begin instructions
need_tools valgrind Xvfb xdotool sqlite3
program="$build/ui/qt/KelvarinRepairIndexes"
bare="$build/bench/program_bench"
[[ -x $program && -x $bare ]] || fail "build $build first (with its benchmarks)"

db="$SESSION_FAST/bench.db"
export ODBCINI="$SESSION_TMP/odbc.ini"
printf '[Rodorivero]\nDriver=SQLite3\nDatabase=%s\nJournalMode=WAL\nTimeout=2000\nNoCreat=1\nStepAPI=1\n' "$db" \
  >"$ODBCINI"

# The eleven tables, n zero keys in tblDocument.
make_database() {
  rm -f "$db" "$db-wal" "$db-shm"
  {
    echo "PRAGMA journal_mode=WAL;"
    grep -v '^#' "$here/../scripts/demo/tables.txt" | while read -r table source key; do
      if [[ $source == Id ]]; then
        echo "CREATE TABLE $table ($source INTEGER NOT NULL PRIMARY KEY, $key INTEGER);"
      else
        echo "CREATE TABLE $table ($source INTEGER, $key INTEGER);"
      fi
    done
    echo "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < $1)"
    echo "INSERT INTO tblDocument SELECT x, 0 FROM n;"
  } | sqlite3 "$db" >/dev/null
}
repaired() { [[ $(sqlite3 "$db" "SELECT COUNT(*) FROM tblDocument WHERE DocId IS NOT Id") == 0 ]]; }
finished() { grep -qs '^end,finished' "$XDG_STATE_HOME"/kelvarin-repair-indexes/run-*.csv; }
counted() { awk '/^summary:/ { print $2 }' "$1"; }

x_display
x_openbox
export XDG_STATE_HOME="$SESSION_TMP/state"
declare -A count
for n in "$rows" $((3 * rows)); do
  make_database "$n"
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file="$SESSION_TMP/bare-$n.out" \
    "$bare" --bare-child 3>/dev/null >"$SESSION_TMP/bare-$n.log" 2>&1 || fail "the bare loop failed"
  repaired || fail "the bare loop left keys unrepaired"
  count[bare-$n]=$(counted "$SESSION_TMP/bare-$n.out")

  make_database "$n"
  rm -rf "$XDG_STATE_HOME"
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file="$SESSION_TMP/program-$n.out" \
    "$program" >"$SESSION_TMP/program-$n.log" 2>&1 &
  pid=$!
  track "$pid"
  window=$(x_window "Repair indexes" 120)
  sleep 2  # valgrind is slow to draw the first time
  click_repareer "$window"
  # The run's journal ends with its outcome once the last table is done.
  for ((i = 0; i < 3600; i++)); do finished && break; sleep 1; done
  finished || fail "the program's run did not finish (see its journal in $XDG_STATE_HOME)"
  repaired || fail "the program left keys unrepaired"
  kill -TERM "$pid"
  wait "$pid" || true
  untrack "$pid"
  count[program-$n]=$(counted "$SESSION_TMP/program-$n.out")

  make_database "$n"
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file="$SESSION_TMP/run-$n.out" \
    "$program" --run >"$SESSION_TMP/run-$n.log" 2>&1 || fail "--run failed (see $SESSION_TMP/run-$n.log)"
  repaired || fail "--run left keys unrepaired"
  count[run-$n]=$(counted "$SESSION_TMP/run-$n.out")
done

added=$((2 * rows))
program_row=$(((count[program-$((3 * rows))] - count[program-$rows]) / added))
run_row=$(((count[run-$((3 * rows))] - count[run-$rows]) / added))
bare_row=$(((count[bare-$((3 * rows))] - count[bare-$rows]) / added))
awk -v p="$program_row" -v r="$run_row" -v b="$bare_row" -v n="$rows" 'BEGIN {
  printf "sqlite %d->%d rows: instructions a row: window %d, --run %d, bare %d; window / bare %.3fx, --run / bare %.3fx, window / --run %.4fx\n", n, 3 * n, p, r, b, p / b, r / b, p / r }'
