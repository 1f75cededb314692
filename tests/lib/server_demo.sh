# shellcheck shell=bash
# The demo database on a test server, and a table there that lasts as long as a test needs, on any machine.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/../lib/server_demo.sh"     (the path from the script's own folder)
#   server_demo_odbc SERVERS SECTION DIR
#       writes DIR/odbcinst.ini and DIR/odbc.ini from the test servers' (SERVERS: KRI_TEST_SERVERS, a slot's folder):
#       their data source SECTION (KriPg, KriMaria, KriPostgresAnsi) as "Rodorivero", for the program, and under its
#       own name, for isql here. Export ODBCSYSINI=DIR ODBCINI=DIR/odbc.ini to use them
#   server_demo_load DSN DB TABLES_TXT
#       the eleven tables of TABLES_TXT (scripts/demo/tables.txt) of the SQLite database DB, made afresh in DSN's
#       database with their rows (a table DB lacks is only dropped); status 1, saying why, when isql fails
#   server_demo_sql DSN            runs standard input, one statement a line, with isql on DSN; status 1 on an error
#   server_demo_drop DSN TABLES_TXT
#       drops those tables again, and the gate below
#
#   slow_table_install DSN ROWS
#       tblDocument of DSN's PostgreSQL database, loaded before, gets ROWS more zero keys (Id 1601 on, DocId 0, Title
#       'Extra', FileName 'extra.pdf': slow_table_sqlite adds the same to a SQLite database) and a trigger that makes
#       each row's update wait SLOW_TABLE_ROW_MS (20 ms, a distant server's round trip) as long as a gate is shut;
#       the gate starts shut. The table then lasts at least ROWS * 20 ms until the gate opens, whatever the machine.
#       Few rows of long waits: what is left once the gate opens goes at the server's own pace, which a loaded
#       machine slows down (a row is a round trip, two processes to wake)
#   slow_table_sqlite DB ROWS      the same rows in the SQLite database DB (a model of what the server holds)
#   slow_table_open DSN            opens the gate: the rows that are left go at the server's own pace
#
# Needs isql (unixODBC) and sqlite3.

SLOW_TABLE_ROW_MS=20

server_demo_odbc() {
  local servers=${1:?KRI_TEST_SERVERS is not set: run through ctest (test_servers fixture)} section=$2 dir=$3
  [[ -f $servers/odbc/odbc.ini ]] || { echo "no test servers' ODBC files in $servers" >&2; return 1; }
  mkdir -p "$dir" && chmod 700 "$dir"
  cp "$servers/odbc/odbcinst.ini" "$dir/"
  awk -v s="[$section]" '$0 == s { on = 1; print "[Rodorivero]"; next } /^\[/ { on = 0 } on' \
    "$servers/odbc/odbc.ini" >"$dir/odbc.ini"
  awk -v s="[$section]" '$0 == s { on = 1 } /^\[/ && $0 != s { on = 0 } on' \
    "$servers/odbc/odbc.ini" >>"$dir/odbc.ini"
  grep -qxF '[Rodorivero]' "$dir/odbc.ini" || { echo "the test servers have no data source $section" >&2; return 1; }
}

server_demo_sql() {
  local out
  out=$(isql -b "$1" 2>&1) || { echo "isql on $1 failed: ${out:0:2000}" >&2; return 1; }
  if grep -q '\[ISQL\]ERROR' <<<"$out"; then
    echo "isql on $1: $(grep -m 3 -A2 'ERROR' <<<"$out")" >&2
    return 1
  fi
}

server_demo_tables() { awk '!/^#/ && NF { print $1 }' "$1"; }

server_demo_load() {
  local dsn=$1 db=$2 tables=$3 table
  for table in $(server_demo_tables "$tables"); do
    echo "DROP TABLE IF EXISTS $table"
    sqlite3 "$db" "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '$table'" | tr '\n' ' '
    echo
    sqlite3 -cmd ".mode insert $table" "$db" "SELECT * FROM $table" | sed 's/;$//'
  done | grep -v '^ *$' | server_demo_sql "$dsn"
}

server_demo_drop() {
  local table
  {
    for table in $(server_demo_tables "$2"); do echo "DROP TABLE IF EXISTS $table"; done
    echo "DROP TABLE IF EXISTS kri_slow_gate"
    echo "DROP FUNCTION IF EXISTS kri_slow_row()"
  } | isql -b "$1" >/dev/null 2>&1 || true
}

slow_table_install() {
  # pg_sleep takes seconds; the gate is read afresh at each row (each update is a transaction of its own).
  server_demo_sql "$1" <<SQL
INSERT INTO tblDocument (Id, DocId, Title, FileName) SELECT i, 0, 'Extra', 'extra.pdf' FROM generate_series(1601, 1600 + $2) AS i
DROP TABLE IF EXISTS kri_slow_gate
CREATE TABLE kri_slow_gate (shut BOOLEAN NOT NULL)
INSERT INTO kri_slow_gate VALUES (TRUE)
CREATE OR REPLACE FUNCTION kri_slow_row() RETURNS trigger LANGUAGE plpgsql AS \$\$ BEGIN IF (SELECT shut FROM kri_slow_gate) THEN PERFORM pg_sleep($SLOW_TABLE_ROW_MS / 1000.0); END IF; RETURN NEW; END \$\$
CREATE TRIGGER kri_slow_row BEFORE UPDATE ON tblDocument FOR EACH ROW EXECUTE FUNCTION kri_slow_row()
SQL
}

slow_table_sqlite() {
  sqlite3 "$1" "WITH RECURSIVE n(i) AS (SELECT 1601 UNION ALL SELECT i + 1 FROM n WHERE i < 1600 + $2)
                INSERT INTO tblDocument (Id, DocId, Title, FileName) SELECT i, 0, 'Extra', 'extra.pdf' FROM n"
}

slow_table_open() { server_demo_sql "$1" <<<"UPDATE kri_slow_gate SET shut = FALSE"; }
