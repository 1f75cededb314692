# shellcheck shell=bash
# Sourced by the end-to-end tests of the error box: a run on the test servers' PostgreSQL that fails at its first
# row with a driver message of about 5,000 characters, raised by a trigger.
#
#   long_message_prepare SERVERS ODBC_DIR   writes ODBC_DIR/odbc.ini and odbcinst.ini: the data source "Rodorivero"
#                                           (and KriPg, for isql here) on the server of SERVERS (KRI_TEST_SERVERS)
#   long_message_setup KIND                 tblDocument with one broken key, and a trigger that fails its update with
#                                           the message of KIND; sets LONG_MESSAGE to that message
#   long_message_teardown                   drops them again
#
# KIND: ascii (one word of letters and digits), spaces (words of five letters), unicode ('Ünïcødé✓fout' repeated,
# one word). The SQL is ASCII only (U& escapes), so no code-page conversion on the way can change the message.
# Needs isql (unixODBC). The tests that source this run in a slot of their own on the test servers.

long_message_prepare() {
  local servers=${1:?KRI_TEST_SERVERS is not set: run through ctest (test_servers fixture)} dir=$2
  mkdir -p "$dir"
  cp "$servers/odbc/odbcinst.ini" "$dir/"
  awk '$0 == "[KriPg]" { on = 1; print "[Rodorivero]"; next } /^\[/ { on = 0 } on' \
    "$servers/odbc/odbc.ini" >"$dir/odbc.ini"
  awk '$0 == "[KriPg]" { on = 1 } /^\[/ && $0 != "[KriPg]" { on = 0 } on' "$servers/odbc/odbc.ini" >>"$dir/odbc.ini"
  LONG_MESSAGE_ODBC=$dir
}

long_message_sql() {
  ODBCSYSINI=$LONG_MESSAGE_ODBC ODBCINI=$LONG_MESSAGE_ODBC/odbc.ini isql -b KriPg >"$LONG_MESSAGE_ODBC/isql.log" 2>&1
}

long_message_setup() {
  local expression
  case $1 in
    ascii)
      expression="repeat('abcdefghij0123456789', 250)"
      LONG_MESSAGE=$(printf 'abcdefghij0123456789%.0s' $(seq 250))
      ;;
    spaces)
      expression="rtrim(repeat('fout ', 1000))"
      LONG_MESSAGE=$(printf 'fout %.0s' $(seq 1000))
      LONG_MESSAGE=${LONG_MESSAGE% }
      ;;
    unicode)
      expression="repeat(U&'\\00DCn\\00EFc\\00F8d\\00E9\\2713fout', 417)"
      LONG_MESSAGE=$(printf 'Ünïcødé✓fout%.0s' $(seq 417))
      ;;
    *)
      echo "long_message_setup: unknown kind $1" >&2
      return 1
      ;;
  esac
  long_message_teardown
  long_message_sql <<SQL || { cat "$LONG_MESSAGE_ODBC/isql.log" >&2; return 1; }
CREATE TABLE tblDocument (Id BIGINT NOT NULL PRIMARY KEY, DocId BIGINT)
INSERT INTO tblDocument (Id, DocId) VALUES (1, 0)
CREATE FUNCTION kri_long_message() RETURNS trigger LANGUAGE plpgsql AS \$\$ BEGIN RAISE EXCEPTION '%', $expression; END \$\$
CREATE TRIGGER kri_long_message BEFORE UPDATE ON tblDocument FOR EACH ROW EXECUTE FUNCTION kri_long_message()
SQL
  if grep -q 'ERROR' "$LONG_MESSAGE_ODBC/isql.log"; then
    cat "$LONG_MESSAGE_ODBC/isql.log" >&2
    return 1
  fi
}

long_message_teardown() {
  [[ -n ${LONG_MESSAGE_ODBC:-} ]] || return 0
  long_message_sql <<SQL || true
DROP TABLE IF EXISTS tblDocument
DROP FUNCTION IF EXISTS kri_long_message()
SQL
}
