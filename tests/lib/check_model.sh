# shellcheck shell=bash
# The table that --check should print for a SQLite database of the demo's tables, worked out by sqlite3 itself and
# not by the program's code, so that a test can hold the program's own table against it.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/../lib/check_model.sh"     (the path from the script's own folder)
#   expected_check_table DB TABLES_TXT
#       prints "TABLE KEY ZERO NULL SELECTION WRITES UNFIXABLE" and then, in the order of TABLES_TXT
#       (scripts/demo/tables.txt: "table source key" a line, # comments), "table key zeros nulls selection writes
#       unfixable", single spaces. The selection is zero when the key holds a 0 anywhere, else null when it is null
#       anywhere, else none; the writes are the rows of that selection, the unfixable ones those of them whose source
#       is 0 or null. Status 1 when sqlite3 cannot count a table. Needs sqlite3.

expected_check_table() {
  local db=$1 tables=$2 table source key counts zero null zero_left null_left selection writes left
  echo "TABLE KEY ZERO NULL SELECTION WRITES UNFIXABLE"
  while read -r table source key; do
    [[ -z $table || $table == \#* ]] && continue
    counts=$(sqlite3 -separator ' ' "$db" "SELECT coalesce(sum($key = 0), 0), coalesce(sum($key IS NULL), 0),
      coalesce(sum($key = 0 AND ($source IS NULL OR $source = 0)), 0),
      coalesce(sum($key IS NULL AND ($source IS NULL OR $source = 0)), 0) FROM $table") || return 1
    read -r zero null zero_left null_left <<<"$counts"
    if ((zero > 0)); then
      selection=zero writes=$zero left=$zero_left
    elif ((null > 0)); then
      selection=null writes=$null left=$null_left
    else
      selection=none writes=0 left=0
    fi
    echo "$table $key $zero $null $selection $writes $left"
  done <"$tables"
}

#   selected_rows DB TABLES_TXT
#       prints how many rows a run selects in DB over all the tables: the sum of the writes above.
selected_rows() {
  local total=0 _t _k _z _n _s writes _u
  while read -r _t _k _z _n _s writes _u; do
    total=$((total + writes))
  done < <(expected_check_table "$1" "$2" | tail -n +2) || return 1
  echo "$total"
}
