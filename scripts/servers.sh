#!/usr/bin/env bash
# Throwaway database servers for the tests.
#
#   scripts/servers.sh start DIR [ENGINE]   start PostgreSQL and MariaDB with their data in DIR, write DIR/env and
#                                           DIR/odbc/; with ENGINE (postgresql or mariadb), only that server
#   scripts/servers.sh stop DIR             stop the servers that `start DIR` started (by their recorded pids), remove
#                                           their data
#
# As root, each server runs as its own system user (postgres / mysql); as any other user, as that user. Each listens
# only on 127.0.0.1, on a free port, with its unix socket inside DIR. Everything the servers read lives inside DIR.
# When the server users cannot reach DIR (a build folder under /root, say), the servers live in a fresh folder under
# /tmp and DIR becomes a link to it; `stop` then removes that folder and the link. After `start`, `source DIR/env`
# sets:
#   ODBCSYSINI ODBCINI KRI_TEST_DB_USER KRI_TEST_DB_PASSWORD KRI_TEST_SQLITE_DB KRI_TEST_SQLITE_WAL_DB
#   KRI_TEST_ENGINES KRI_TEST_TMP KRI_TEST_PG_PORT KRI_TEST_MARIADB_PORT KRI_TEST_WRONG_PASSWORD
#   KRI_TEST_SILENT_PORT (a free port for a test's listener that never answers) KRI_TEST_MARIADB_PID_FILE
#   KRI_TEST_MARIADB_SOCKET (where MariaDB's root may log in)
# and these data sources exist: KriSqlite KriSqliteWal KriPg KriMaria, and for failures: KriPgDown KriMariaDown (no
# server on their port), KriPgWrongPassword KriMariaWrongPassword, KriPgNoDatabase (a database the server does not
# have), KriNoDriver (its Driver= names a library that is not there), KriSqliteNoFile (a database file that does not
# exist, and NoCreat=1) and KriSqliteMissing (the same without NoCreat); and for bounded waits: KriSqliteNoTimeout (no
# busy timeout), KriMariaLoose (sql_mode ''), KriPgSilent KriMariaSilent (at KRI_TEST_SILENT_PORT). With ENGINE: the
# SQLite ones and that engine's only, and only that engine's server and driver need to be installed.
# With PostgreSQL also KriPostgresAnsi: KriPg's database through Debian's "PostgreSQL ANSI" driver (psqlodbca.so), and
# KriPgSession KriPgTransaction KriPgStatement: KriPg's database through pgbouncer in that pool mode (a pool of 2
# server connections for each database and user; KriPgTransactionReader the reader's), env's KRI_TEST_PGBOUNCER_LOGS
# the folder of their logs.
# KriPgReadOnly and KriMariaReadOnly reach KriPg's and KriMaria's database as a user who may only SELECT (also from
# the tables created later); KriPgReadOnlyDefault as a user with KriPg's privileges whose every transaction is
# read-only (default_transaction_read_only); KriSqliteReadOnly KriSqlite's database opened read-only. With PostgreSQL
# also KriHsqldb: HSQLDB's server through psqlODBC (an engine that speaks PostgreSQL's protocol without being it).
#
# When KRI_TEST_DRIVER_DIR names a folder holding the test ODBC driver (tests/test_driver: libkri_test_driver.so and
# libkri_test_driver_ansi.so, which forward to the SQLite driver and take away what the data source's Profile= says),
# it is registered as "Kri Test Driver" and "Kri Test Driver ANSI", with one data source per profile, each on a
# SQLite database of its own: KriShimPlain KriShimAnsi (the ANSI build) KriShimNoWchar KriShimWide4 KriShimNoBigint
# KriShimBigintIgnored KriShimNoCatalog KriShimBigintAsInteger KriShimCodepage KriShimCodepageAnsi (the ANSI build)
# KriShimBadSqlstate KriShimFault KriShimGeneric (it names a DBMS the program has no code for) KriShimGetDataInOrder
# KriShimRowError, and beside each the same database through the SQLite driver itself (KriShimAnsiDirect ...).
# KriShimFault fails the call whose number the file KRI_TEST_SHIM_FAIL_AT_FILE holds (none while it is absent) and
# writes each connection's call count to KRI_TEST_SHIM_CALLS_FILE; env then also sets those two, KRI_TEST_SHIM=1 and
# KRI_TEST_SHIM_DIR (the library's folder). Without the library those data sources are left out, with a message.
#
# With KRI_TEST_ODBC32=1, DIR/odbc32/ holds the same data sources for a 32-bit program (the 32-bit Windows program
# under wine32), each driver named by its i386 library (scripts/odbc32.sh); DIR/odbc/ stays the native one.
#
# KRI_TEST_SLOTS: names (letters, digits, _ . -) of slots, one for each test program that runs beside the others: a slot
# NAME gets a database kelvarin_NAME (dots and dashes as _) on each server, SQLite files of its own and DIR/slots/NAME/
# laid out as DIR is (env, odbc/, odbc32/), its data sources those above on its own databases. A test given
# KRI_TEST_SERVERS=DIR/slots/NAME finds everything there as in DIR. A slot named NAME+mariadb has a MariaDB server of
# its own, for tests that act on the whole server (stop it, lock every database for a backup).
#
# The SQLite files live in a folder under /dev/shm when there is one (DIR/sqlite links to it): nothing the tests
# check depends on a commit reaching the disk, and on a loaded disk every commit waits for it. The "server down" ports
# stay bound, never listening, by a process of this script's own until `stop`, so that a connection there is refused
# for the whole run and no other server can take them meanwhile.
#
# KRI_SERVERS_NO_SYNC=1 (the test command's fixture sets it) starts servers whose commits wait for no disk
# (PostgreSQL's fsync off, MariaDB's log flushed once a second): they are thrown away with their data.
#
# KRI_SERVER_TIMEOUT (seconds, default 60) bounds the wait for each server to accept connections.
set -euo pipefail

readonly DB_NAME=kelvarin
readonly DB_USER=kelvarin
readonly DB_READER=kelvarin_reader
# The password of the wrong-password data sources; the tests check that it never shows.
readonly WRONG_PASSWORD=kri-wrong-password-4711
readonly TIMEOUT=${KRI_SERVER_TIMEOUT:-60}
readonly CLEAN_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

die() {
  echo "servers.sh: $*" >&2
  exit 1
}

usage() {
  echo "usage: $0 start DIR [postgresql|mariadb] | stop DIR" >&2
  exit 2
}

# --- processes -----------------------------------------------------------------------------------------------------

# True while PID is a live process (not a zombie) whose command line mentions DIR: a recycled pid never matches.
pid_is_ours() {
  local pid=$1 dir=$2 state
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [[ -r /proc/$pid/stat ]] || return 1
  state=$(sed -E 's/^.*\) (.).*$/\1/' "/proc/$pid/stat" 2>/dev/null) || return 1
  [[ "$state" != Z && "$state" != X ]] || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$dir"
}

# Stops the server whose pid is recorded in FILE with SIGNAL, waits for it to exit, SIGKILL after 30 s.
stop_pid_file() {
  local file=$1 signal=$2 dir=$3 pid i
  [[ -f "$file" ]] || return 0
  pid=$(<"$file")
  if pid_is_ours "$pid" "$dir"; then
    kill "-$signal" "$pid" 2>/dev/null || true
    for ((i = 0; i < 300; i++)); do
      pid_is_ours "$pid" "$dir" || break
      sleep 0.1
    done
    if pid_is_ours "$pid" "$dir"; then
      echo "servers.sh: pid $pid did not stop in 30 s, killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
      for ((i = 0; i < 50; i++)); do
        pid_is_ours "$pid" "$dir" || break
        sleep 0.1
      done
    fi
  fi
  rm -f "$file"
}

log_tail() {
  local log=$1
  echo "---- last lines of $log ----" >&2
  tail -n 30 "$log" >&2 2>/dev/null || echo "(no log)" >&2
  echo "----" >&2
}

# --- ports ---------------------------------------------------------------------------------------------------------

declare -A TAKEN_PORTS=()

# True when no TCP socket of any state, IPv4 or IPv6, uses PORT locally.
port_is_free() {
  local hex
  hex=$(printf '%04X' "$1")
  ! awk -v h=":$hex" 'NR > 1 && substr($2, length($2) - 4) == h { found = 1 } END { exit !found }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# Prints a free port below the kernel's ephemeral range (so no outgoing connection takes it meanwhile).
free_port() {
  local port i
  for ((i = 0; i < 200; i++)); do
    port=$((20000 + RANDOM % 12000))
    [[ -z "${TAKEN_PORTS[$port]:-}" ]] || continue
    if port_is_free "$port"; then
      echo "$port"
      return 0
    fi
  done
  die "found no free TCP port"
}

# Starts a process that binds COUNT ports on 127.0.0.1 and never listens on them (a connection there is refused), and
# holds them until it is stopped; prints them, one a line. The kernel picks each (bind to port 0): none is in use, and
# no connection or server can take one while it is held. Perl is Debian's essential perl-base.
hold_ports() {
  local count=$1 ports=0 i
  # shellcheck disable=SC2016  # Perl's variables
  (cd "$DIR" && exec setsid perl -MSocket -e '
    my ($count) = @ARGV; my @held;
    for (1 .. $count) {
      socket(my $s, PF_INET, SOCK_STREAM, 0) or die "socket: $!";
      bind($s, pack_sockaddr_in(0, inet_aton("127.0.0.1"))) or die "bind: $!";
      push @held, $s;
      print((unpack_sockaddr_in(getsockname($s)))[0], "\n");
    }
    close STDOUT; $SIG{TERM} = sub { exit 0 }; sleep 3600 while 1;' "$count" "$DIR" </dev/null >"$DIR/held-ports" \
    2>"$DIR/port-holder.log") &
  echo $! >"$DIR/port-holder.pid"
  for ((i = 0; i < 100; i++)); do
    ports=$(grep -c . "$DIR/held-ports" 2>/dev/null || true)
    ((${ports:-0} >= count)) && break
    pid_is_ours "$(<"$DIR/port-holder.pid")" "$DIR" || die "the port holder ended: $(cat "$DIR/port-holder.log")"
    sleep 0.05
  done
  ((${ports:-0} >= count)) || die "the port holder bound no ports within 5 s"
  cat "$DIR/held-ports"
}

# --- helpers -------------------------------------------------------------------------------------------------------

random_password() {
  # 32 hex digits: nothing that needs quoting in SQL, ini files or connection strings.
  od -An -tx1 -N16 /dev/urandom | tr -d ' \n'
}

multiarch() {
  dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch 2>/dev/null ||
    die "cannot tell this machine's multiarch triplet"
}

pg_bindir() {
  local d
  local -a found=()
  for d in /usr/lib/postgresql/*/bin; do [[ -d "$d" ]] && found+=("$d"); done
  for d in /usr/lib/postgresql/15/bin $(printf '%s\n' "${found[@]}" | sort -rV); do
    [[ -x "$d/postgres" && -x "$d/initdb" ]] && { echo "$d"; return 0; }
  done
  die "PostgreSQL server binaries not found (run scripts/packages.sh)"
}

# The prefix that runs a command as the server's system user USER when root, and as the caller otherwise.
server_user() {
  if [[ $(id -u) -eq 0 ]]; then
    SERVER_USER=(setpriv --reuid="$1" --regid="$1" --init-groups --)
  else
    SERVER_USER=()
  fi
}

# Runs a command as USER (see server_user) with a clean environment, from DIR (the caller's cwd may be unreadable
# to USER).
as_user() {
  server_user "$1"
  shift
  (cd "$DIR" && env -i PATH="$CLEAN_PATH" LC_ALL=C.UTF-8 HOME="$DIR" "${SERVER_USER[@]}" "$@")
}

# Gives a folder made by root to the server's system user; as any other user the folder is already the caller's.
own() {
  [[ $(id -u) -eq 0 ]] || return 0
  chown "$@"
}

# --- launching ----------------------------------------------------------------------------------------------------

# Runs SQL from stdin through a client command; on failure shows the client's messages with the password masked.
run_sql() {
  local what=$1 password=$2 out
  shift 2
  if ! out=$("$@" 2>&1); then
    [[ -z $password ]] || out=${out//$password/********}
    echo "$out" >&2
    die "$what failed"
  fi
}

# launch NAME PIDFILE LOG READY_CMD... -- SERVER_CMD...: starts SERVER_CMD in the background in its own session and
# waits until READY_CMD succeeds. Returns 2 when the server exited because its port was taken (the caller retries on
# another port); dies on any other failure.
launch() {
  local name=$1 pidfile=$2 log=$3 deadline ready=()
  shift 3
  while [[ $1 != -- ]]; do
    ready+=("$1")
    shift
  done
  shift
  local log_size=0
  [[ -f "$log" ]] && log_size=$(stat -c %s "$log")
  # setsid: the server sits in its own session, so a Ctrl-C in the terminal reaches only the test script, whose
  # trap then stops the server in order.
  (cd "$DIR" && exec env -i PATH="$CLEAN_PATH" LC_ALL=C.UTF-8 HOME="$DIR" setsid "$@" </dev/null >>"$log" 2>&1) &
  echo $! >"$pidfile"

  deadline=$((SECONDS + TIMEOUT))
  until "${ready[@]}" >/dev/null 2>&1; do
    if ! pid_is_ours "$(<"$pidfile")" "$DIR"; then
      if tail -c +"$((log_size + 1))" "$log" 2>/dev/null | grep -qi 'address already in use'; then
        rm -f "$pidfile"
        return 2
      fi
      log_tail "$log"
      die "$name exited during start-up"
    fi
    if ((SECONDS >= deadline)); then
      log_tail "$log"
      die "$name did not accept connections within ${TIMEOUT} s"
    fi
    sleep 0.1
  done
}

# --- PostgreSQL ----------------------------------------------------------------------------------------------------

PG_PORT=

start_postgres() {
  local bin password=$1 port try rc
  bin=$(pg_bindir)
  local base=$DIR/pg data=$DIR/pg/data log=$DIR/pg/server.log
  mkdir -p "$base"
  own postgres:postgres "$base"
  chmod 700 "$base"

  as_user postgres "$bin/initdb" --pgdata="$data" --username=postgres --encoding=UTF8 --locale=C.UTF-8 \
    --auth=trust --no-sync >"$base/initdb.log" 2>&1 || {
    log_tail "$base/initdb.log"
    die "PostgreSQL initdb failed"
  }
  # Superuser only through the unix socket inside DIR; the test user only with its password over TCP.
  cat >"$data/pg_hba.conf" <<EOF
local all postgres trust
host  all all 127.0.0.1/32 scram-sha-256
EOF
  cat >>"$data/postgresql.conf" <<EOF

# Throwaway test server (scripts/servers.sh); the port is given on the command line.
listen_addresses = '127.0.0.1'
unix_socket_directories = '$base'
shared_buffers = 32MB
password_encryption = scram-sha-256
logging_collector = off
EOF
  if [[ ${KRI_SERVERS_NO_SYNC:-0} == 1 ]]; then
    cat >>"$data/postgresql.conf" <<EOF
# KRI_SERVERS_NO_SYNC=1: a commit waits for no disk (the test command's servers; the data goes with them).
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
  fi
  own postgres:postgres "$data/pg_hba.conf" "$data/postgresql.conf"

  for try in 1 2 3; do
    port=$(free_port)
    TAKEN_PORTS[$port]=1
    rc=0
    server_user postgres
    launch PostgreSQL "$DIR/postgres.pid" "$log" "$bin/pg_isready" -q -h 127.0.0.1 -p "$port" -t 1 -- \
      "${SERVER_USER[@]}" "$bin/postgres" -D "$data" -p "$port" || rc=$?
    [[ $rc -eq 0 ]] && break
    echo "servers.sh: port $port was taken meanwhile (try $try of 3); trying another" >&2
  done
  [[ $rc -eq 0 ]] || die "PostgreSQL found no free port in 3 tries"
  PG_PORT=$port
  echo "$port" >"$DIR/pg.port"

  # The server's own record of its pid is the truth (setsid may have forked when the caller has job control).
  head -n 1 "$data/postmaster.pid" >"$DIR/postgres.pid"

  # The password goes through stdin, never a command line.
  run_sql "PostgreSQL: creating the test user and database" "$password" \
    "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$base" -p "$port" -U postgres -d postgres <<EOF
CREATE ROLE $DB_USER LOGIN PASSWORD '$password';
CREATE DATABASE $DB_NAME OWNER $DB_USER;
CREATE ROLE $DB_READER LOGIN PASSWORD '$password';
\connect $DB_NAME
ALTER DEFAULT PRIVILEGES FOR ROLE $DB_USER IN SCHEMA public GRANT SELECT ON TABLES TO $DB_READER;
EOF
  local got
  got=$(PGPASSWORD=$password PGCONNECT_TIMEOUT=5 "$bin/psql" -X -At -h 127.0.0.1 -p "$port" -U "$DB_USER" -d "$DB_NAME" \
    -c "SELECT current_user || ' ' || current_database()" 2>&1) || die "PostgreSQL: login over TCP failed: $got"
  [[ "$got" == "$DB_USER $DB_NAME" ]] || die "PostgreSQL: unexpected login check answer: $got"
}

# --- read-only databases -------------------------------------------------------------------------------------------

# A user of PostgreSQL whose every transaction is read-only (default_transaction_read_only, as a database or a standby
# makes them), with the test user's privileges: data source KriPgReadOnlyDefault.
readonly DB_READ_ONLY_DEFAULT=kelvarin_read_only_default

# create_read_only_default_user PASSWORD: after start_postgres, in the same subshell.
create_read_only_default_user() {
  run_sql "PostgreSQL: creating the read-only-by-default user" "$1" \
    "$(pg_bindir)/psql" -X -q -v ON_ERROR_STOP=1 -h "$DIR/pg" -p "$PG_PORT" -U postgres -d postgres <<EOF
CREATE ROLE $DB_READ_ONLY_DEFAULT LOGIN PASSWORD '$1' IN ROLE $DB_USER;
ALTER ROLE $DB_READ_ONLY_DEFAULT SET default_transaction_read_only = on;
EOF
}

# read_only_data_sources PASSWORD: KriPgReadOnlyDefault (with PostgreSQL), and KriSqliteReadOnly: KriSqlite's database
# opened read-only (SQLite's mode=ro, as the driver opens a file it may not write).
read_only_data_sources() {
  printf '\n[KriSqliteReadOnly]\nDriver=SQLite3\nDatabase=file:%s?mode=ro\nTimeout=2000\nNoCreat=1\nStepAPI=1\n' \
    "$DIR/sqlite/kelvarin.db"
  uses postgresql || return 0
  printf '\n[KriPgReadOnlyDefault]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=%s\nUsername=%s\nPassword=%s\n' \
    "$PG_PORT" "$DB_NAME" "$DB_READ_ONLY_DEFAULT" "$1"
}

# --- pgbouncer in front of PostgreSQL ------------------------------------------------------------------------------

# The pool modes of the poolers in front of the test PostgreSQL, one pgbouncer each; their data sources KriPgSession,
# KriPgTransaction, KriPgStatement, and KriPgTransactionReader (the reader through the transaction pool).
readonly POOL_MODES=(session transaction statement)
# Server connections a pool (one database and user) may hold: small, so that the tests' other clients share the
# tool's server connections.
readonly POOL_SIZE=2

# start_pgbouncers PASSWORD: after start_postgres, in the same subshell. Each pgbouncer takes any database of the
# server by its own name (a slot's too), as DB_USER or DB_READER with the password. Its port is in
# DIR/pgbouncer-MODE.port, its pid in DIR/pgbouncer-MODE.pid, its log (standard error) in DIR/pgbouncer/MODE.log.
start_pgbouncers() {
  local password=$1 mode port try rc base=$DIR/pgbouncer bin
  bin=$(command -v pgbouncer || echo /usr/sbin/pgbouncer)
  [[ -x $bin ]] || die "pgbouncer not found (run scripts/packages.sh)"
  mkdir -p "$base"
  (umask 077 && printf '"%s" "%s"\n"%s" "%s"\n' "$DB_USER" "$password" "$DB_READER" "$password" >"$base/userlist.txt")
  for mode in "${POOL_MODES[@]}"; do
    for try in 1 2 3; do
      port=$(free_port)
      TAKEN_PORTS[$port]=1
      # Nothing is reset between the clients of a transaction or statement pool (server_reset_query runs only in
      # session mode), as in a pooler left at its defaults.
      cat >"$base/$mode.ini" <<EOF
[databases]
* = host=127.0.0.1 port=$PG_PORT

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
unix_socket_dir =
auth_type = scram-sha-256
auth_file = $base/userlist.txt
pool_mode = $mode
default_pool_size = $POOL_SIZE
min_pool_size = 0
reserve_pool_size = 0
max_client_conn = 200
server_lifetime = 3600
server_idle_timeout = 600
ignore_startup_parameters = extra_float_digits
EOF
      own -R postgres:postgres "$base"
      chmod 700 "$base"
      rc=0
      server_user postgres
      launch "pgbouncer ($mode pooling)" "$DIR/pgbouncer-$mode.pid" "$base/$mode.log" \
        "$(pg_bindir)/pg_isready" -q -h 127.0.0.1 -p "$port" -t 1 -- "${SERVER_USER[@]}" "$bin" "$base/$mode.ini" ||
        rc=$?
      [[ $rc -eq 0 ]] && break
      echo "servers.sh: port $port was taken meanwhile (try $try of 3); trying another" >&2
    done
    [[ $rc -eq 0 ]] || die "pgbouncer found no free port in 3 tries"
    echo "$port" >"$DIR/pgbouncer-$mode.port"
  done
}

# pgbouncer_data_sources PASSWORD PG_OPTIONS: the data sources through the poolers, for odbc.ini.
pgbouncer_data_sources() {
  local password=$1 pg_opts=$2 mode name port user
  for mode in "${POOL_MODES[@]}"; do
    name=KriPg${mode^}
    port=$(cat "$DIR/pgbouncer-$mode.port" 2>/dev/null || echo 1)
    for user in "$DB_USER" "$DB_READER"; do
      [[ $user == "$DB_USER" || $mode == transaction ]] || continue
      printf '\n[%s]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=%s\nUsername=%s\nPassword=%s\n%s\n' \
        "$name$([[ $user == "$DB_USER" ]] || echo Reader)" "$port" "$DB_NAME" "$user" "$password" "$pg_opts"
    done
  done
}

stop_pgbouncers() {
  local mode
  for mode in "${POOL_MODES[@]}"; do stop_pid_file "$DIR/pgbouncer-$mode.pid" TERM "$DIR"; done
  rm -rf "$DIR/pgbouncer" "$DIR"/pgbouncer-*.port
}

# --- an engine that speaks PostgreSQL's protocol -------------------------------------------------------------------

# HSQLDB's server (Debian's libhsqldb-java, on a Java runtime), which answers psqlODBC as "PostgreSQL 8.3.1": data
# source KriHsqldb, a database in memory by the name hsqldb_kelvarin (one for all slots), as DB_USER with the
# password. Left out, with a message, where Java or the library is not installed.
readonly HSQLDB_JAR=/usr/share/java/hsqldb.jar
readonly HSQLDB_DATABASE=hsqldb_kelvarin

hsqldb_present() { [[ -f $HSQLDB_JAR ]] && command -v java >/dev/null; }

# start_hsqldb PASSWORD: its port in DIR/hsqldb.port, its pid in DIR/hsqldb.pid.
start_hsqldb() {
  local password=$1 port try rc base=$DIR/hsqldb
  mkdir -p "$base"
  for try in 1 2 3; do
    port=$(free_port)
    TAKEN_PORTS[$port]=1
    # The password in a file of its own rather than on the command line.
    (umask 077 && printf 'server.address=127.0.0.1\nserver.port=%s\nserver.silent=true\nserver.database.0=mem:%s;user=%s;password=%s\nserver.dbname.0=%s\n' \
      "$port" "$HSQLDB_DATABASE" "$DB_USER" "$password" "$HSQLDB_DATABASE" >"$base/server.properties")
    rc=0
    launch HSQLDB "$DIR/hsqldb.pid" "$base/server.log" bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" -- \
      java -Xmx64m -XX:TieredStopAtLevel=1 -Djava.io.tmpdir="$base" -cp "$HSQLDB_JAR" org.hsqldb.server.Server \
      --props "$base/server.properties" || rc=$?
    [[ $rc -eq 0 ]] && break
    echo "servers.sh: port $port was taken meanwhile (try $try of 3); trying another" >&2
  done
  [[ $rc -eq 0 ]] || die "HSQLDB found no free port in 3 tries"
  echo "$port" >"$DIR/hsqldb.port"
}

# hsqldb_data_source DRIVER PASSWORD: KriHsqldb, for odbc.ini (DRIVER: PostgreSQL's, by its name).
hsqldb_data_source() {
  local driver=$1 port
  port=$(cat "$DIR/hsqldb.port" 2>/dev/null || echo 1)
  hsqldb_present || driver=/nonexistent/kri-test-absent/hsqldb/psqlodbcw.so
  printf '\n[KriHsqldb]\nDriver=%s\nServername=127.0.0.1\nPort=%s\nDatabase=%s\nUsername=%s\nPassword=%s\n' \
    "$driver" "$port" "$HSQLDB_DATABASE" "$DB_USER" "$2"
}

# --- MariaDB -------------------------------------------------------------------------------------------------------

MARIA_PORT=

# mariadb_options NAME: the options a MariaDB server of that name takes beyond the common ones, one a line. A slot's own
# server whose slot's name ends in _lower_case_names stores and compares table names in lower case, as MariaDB does on
# Windows (lower_case_table_names=1; 2 needs a file system that ignores case).
mariadb_options() {
  [[ $1 != *_lower_case_names ]] || echo --lower-case-table-names=1
}

# start_mariadb NAME PASSWORD: a server in DIR/NAME, its pid in DIR/NAME.pid, its port in DIR/NAME.port. NAME is
# mariadb for the one the data sources above name, mariadb-SLOT for a slot's own.
start_mariadb() {
  local name=$1 password=$2 port try rc
  local base=$DIR/$1 data=$DIR/$1/data log=$DIR/$1/server.log sock=$DIR/$1/mariadb.sock
  command -v mariadbd >/dev/null || PATH=$PATH:/usr/sbin
  command -v mariadbd >/dev/null || die "mariadbd not found (run scripts/packages.sh)"
  mkdir -p "$base/tmp"
  own -R mysql:mysql "$base"
  chmod 700 "$base"
  local -a options
  mapfile -t options < <(mariadb_options "$name")

  as_user mysql mariadb-install-db --no-defaults "${options[@]}" --datadir="$data" --tmpdir="$base/tmp" \
    --auth-root-authentication-method=socket --auth-root-socket-user="$(id -un)" --skip-test-db --skip-name-resolve \
    --innodb-log-file-size=16M >"$base/install-db.log" 2>&1 || {
    log_tail "$base/install-db.log"
    die "MariaDB install-db failed"
  }

  # KRI_SERVERS_NO_SYNC=1: a commit waits for no disk.
  local -a no_sync=()
  [[ ${KRI_SERVERS_NO_SYNC:-0} != 1 ]] || no_sync=(--innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 --sync-frm=0)
  for try in 1 2 3; do
    port=$(free_port)
    TAKEN_PORTS[$port]=1
    rc=0
    server_user mysql
    launch MariaDB "$DIR/$name.pid" "$log" \
      mariadb-admin --no-defaults --socket="$sock" --connect-timeout=1 ping -- \
      "${SERVER_USER[@]}" mariadbd \
      --no-defaults \
      --datadir="$data" \
      --tmpdir="$base/tmp" \
      --socket="$sock" \
      --port="$port" \
      --bind-address=127.0.0.1 \
      --skip-name-resolve \
      --skip-log-bin \
      --log-error="$log" \
      --pid-file="$base/mariadbd.pid" \
      --innodb-buffer-pool-size=64M \
      --innodb-log-file-size=16M \
      --character-set-server=utf8mb4 \
      --collation-server=utf8mb4_unicode_ci \
      "${options[@]}" \
      "${no_sync[@]}" || rc=$?
    [[ $rc -eq 0 ]] && break
    echo "servers.sh: port $port was taken meanwhile (try $try of 3); trying another" >&2
  done
  [[ $rc -eq 0 ]] || die "MariaDB found no free port in 3 tries"
  echo "$port" >"$DIR/$name.port"

  cat "$base/mariadbd.pid" >"$DIR/$name.pid"

  # root@localhost logs in through the socket (unix_socket authentication). Password via stdin only.
  run_sql "MariaDB: creating the test user and database" "$password" \
    mariadb --no-defaults --socket="$sock" -u root <<EOF
DELETE FROM mysql.global_priv WHERE User = '';
FLUSH PRIVILEGES;
CREATE DATABASE $DB_NAME CHARACTER SET utf8mb4;
CREATE USER '$DB_USER'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER '$DB_USER'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON $DB_NAME.* TO '$DB_USER'@'127.0.0.1';
GRANT ALL PRIVILEGES ON $DB_NAME.* TO '$DB_USER'@'localhost';
-- For FLUSH TABLES WITH READ LOCK, the backup tools' lock, in the tests of bounded waits.
GRANT RELOAD ON *.* TO '$DB_USER'@'127.0.0.1';
CREATE USER '$DB_READER'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT SELECT ON $DB_NAME.* TO '$DB_READER'@'127.0.0.1';
EOF
  # The client reads the password from a private file rather than the command line.
  local cnf=$DIR/$name-client.cnf got
  (umask 077 && printf '[client]\nuser=%s\npassword=%s\n' "$DB_USER" "$password" >"$cnf")
  got=$(mariadb --defaults-file="$cnf" --protocol=TCP -h 127.0.0.1 -P "$port" --connect-timeout=5 -N -B "$DB_NAME" \
    -e "SELECT CONCAT(CURRENT_USER(), ' ', DATABASE())" 2>&1) || die "MariaDB: login over TCP failed: $got"
  [[ "$got" == "$DB_USER@127.0.0.1 $DB_NAME" ]] || die "MariaDB: unexpected login check answer: $got"
}

# --- the test driver -----------------------------------------------------------------------------------------------

# Its data sources and the profile each names (tests/test_driver/registry.h).
declare -A SHIM_PROFILES=(
  [KriShimPlain]=plain [KriShimAnsi]=ansi [KriShimNoWchar]=no_wchar [KriShimWide4]=wide4 [KriShimNoBigint]=no_bigint
  [KriShimBigintIgnored]=bigint_ignored [KriShimNoCatalog]=no_catalog [KriShimBigintAsInteger]=bigint_as_integer
  [KriShimCodepage]=codepage_diag [KriShimCodepageAnsi]=codepage_diag [KriShimBadSqlstate]=bad_sqlstate
  [KriShimFault]=fault [KriShimGeneric]=generic [KriShimGetDataInOrder]=getdata_in_order [KriShimRowError]=row_error
  [KriShimSlowExecute]=slow_execute
)
SHIM_PROFILES[KriShimBigintAsText]=bigint_as_text
SHIM_DIR=

# Sets SHIM_DIR to KRI_TEST_DRIVER_DIR when both builds of the test driver are there.
find_test_driver() {
  local dir=${KRI_TEST_DRIVER_DIR:-}
  if [[ -z "$dir" ]]; then
    echo "servers.sh: KRI_TEST_DRIVER_DIR is not set; the KriShim* data sources of the test driver are left out" >&2
  elif [[ -f "$dir/libkri_test_driver.so" && -f "$dir/libkri_test_driver_ansi.so" ]]; then
    SHIM_DIR=$(cd "$dir" && pwd)
  else
    echo "servers.sh: no test driver in $dir (build the native build's tests first); the KriShim* data sources" \
      "are left out" >&2
  fi
}

# Each of its data sources' database file: KriShimNoWchar -> shim-no-wchar.db
shim_database() {
  local name=${1#KriShim}
  echo "shim$(sed -E 's/([A-Z0-9])/-\L\1/g' <<<"$name").db"
}

# --- engines this machine lacks ------------------------------------------------------------------------------------

# Why an engine cannot be set up here: its ODBC driver or its server is not installed. Such an engine's data sources
# are written all the same, with a driver that names it absent (driver_or_marker).
declare -A ABSENT=()
find_absent_engines() {
  local libdir engine
  libdir=/usr/lib/$(multiarch)/odbc
  [[ -f $libdir/libsqlite3odbc.so ]] || ABSENT[sqlite]="its ODBC driver $libdir/libsqlite3odbc.so is not installed"
  if uses postgresql; then
    if [[ ! -f $libdir/psqlodbcw.so || ! -f $libdir/psqlodbca.so ]]; then
      ABSENT[postgresql]="its ODBC drivers $libdir/psqlodbc[wa].so are not installed"
    elif ! (pg_bindir) >/dev/null 2>&1; then
      ABSENT[postgresql]="its server is not installed"
    fi
  fi
  if uses mariadb; then
    if [[ ! -f $libdir/libmaodbc.so ]]; then
      ABSENT[mariadb]="its ODBC driver $libdir/libmaodbc.so is not installed"
    elif ! PATH=$PATH:/usr/sbin command -v mariadbd >/dev/null; then
      ABSENT[mariadb]="its server is not installed"
    fi
  fi
  for engine in "${!ABSENT[@]}"; do
    echo "servers.sh: $engine is left out, ${ABSENT[$engine]} (scripts/packages.sh installs it): its tests skip" >&2
  done
}

# A server of ENGINE runs here.
starts() { uses "$1" && [[ -z ${ABSENT[$1]:-} ]]; }

# driver_or_marker ENGINE LIBRARY: LIBRARY, or for an absent ENGINE a path that says so: every connection through it
# then fails with unixODBC's "Can't open lib '/nonexistent/kri-test-absent/ENGINE/...'", which the test command
# reports as a skip (tests/CMakeLists.txt).
driver_or_marker() {
  if [[ -n ${ABSENT[$1]:-} ]]; then echo "/nonexistent/kri-test-absent/$1/$(basename "$2")"; else echo "$2"; fi
}

# --- ODBC ----------------------------------------------------------------------------------------------------------

write_odbc_files() {
  local password=$1 pg_port=$2 maria_port=$3 pg_down=$4 maria_down=$5 silent=$6 libdir
  libdir=/usr/lib/$(multiarch)/odbc
  local sqlite_so=$libdir/libsqlite3odbc.so pg_so=$libdir/psqlodbcw.so pg_ansi_so=$libdir/psqlodbca.so
  local maria_so=$libdir/libmaodbc.so
  sqlite_so=$(driver_or_marker sqlite "$sqlite_so")
  pg_so=$(driver_or_marker postgresql "$pg_so")
  pg_ansi_so=$(driver_or_marker postgresql "$pg_ansi_so")
  maria_so=$(driver_or_marker mariadb "$maria_so")
  mkdir -p "$DIR/odbc"
  chmod 700 "$DIR/odbc"
  # DontDLClose keeps each driver mapped after disconnect, so leak reports can name the driver's frames.
  {
    cat <<EOF
[SQLite3]
Description=SQLite3 ODBC driver
Driver=$sqlite_so
Threading=0
DontDLClose=1
EOF
    if uses postgresql; then
      cat <<EOF

[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode)
Driver=$pg_so
Threading=0
DontDLClose=1
EOF
    fi
    if uses mariadb; then
      cat <<EOF

[MariaDB Unicode]
Description=MariaDB Connector/ODBC (Unicode)
Driver=$maria_so
Threading=0
DontDLClose=1
EOF
    fi
    if uses postgresql; then
      cat <<EOF

[PostgreSQL ANSI]
Description=PostgreSQL ODBC driver (ANSI)
Driver=$pg_ansi_so
Threading=0
DontDLClose=1
EOF
    fi
    if [[ -n "$SHIM_DIR" ]]; then
      # RealDriver= is where the test driver forwards; it finds its entry here by its own path.
      cat <<EOF

[Kri Test Driver]
Description=Test driver over SQLite3 that takes capabilities away (tests/test_driver)
Driver=$SHIM_DIR/libkri_test_driver.so
RealDriver=$sqlite_so
Threading=0
DontDLClose=1

[Kri Test Driver ANSI]
Description=The same without W entry points
Driver=$SHIM_DIR/libkri_test_driver_ansi.so
RealDriver=$sqlite_so
Threading=0
DontDLClose=1
EOF
    fi
  } >"$DIR/odbc/odbcinst.ini"
  # What every data source should carry (README explains it): SQLite's busy timeout, no database made for a mistyped
  # file, and rows read one at a time rather than all at once as text; psqlODBC's TCP timeouts for a network that
  # stops answering; MariaDB's login and read/write timeouts. The program sets them all itself as well (psqlODBC's
  # only where the data source has no pqopt of its own); the *Loose/*NoTimeout/*Missing ones and the partition test
  # test that.
  local sqlite_opts="Timeout=2000
NoCreat=1
StepAPI=1" pg_opts="pqopt=tcp_user_timeout=10000 keepalives=1 keepalives_idle=10 keepalives_interval=5 keepalives_count=2"
  local maria_opts="CONN_TIMEOUT=15
READ_TIMEOUT=35
WRITE_TIMEOUT=35"
  (
    umask 077
    {
      cat <<EOF
[KriSqlite]
Driver=SQLite3
Database=$DIR/sqlite/kelvarin.db
$sqlite_opts

[KriSqliteWal]
Driver=SQLite3
Database=$DIR/sqlite/kelvarin-wal.db
JournalMode=WAL
$sqlite_opts

[KriSqliteNoTimeout]
Driver=SQLite3
Database=$DIR/sqlite/kelvarin.db
Timeout=0
StepAPI=1

[KriSqliteMissing]
Driver=SQLite3
Database=$DIR/sqlite/no-such-file.db
StepAPI=1

[KriNoDriver]
Driver=$libdir/libkri-no-such-driver.so
Database=$DIR/sqlite/kelvarin.db

[KriSqliteNoFile]
Driver=SQLite3
Database=$DIR/sqlite/no-such-folder/kelvarin.db
NoCreat=1
StepAPI=1
EOF
      if uses postgresql; then
        cat <<EOF

[KriPg]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$pg_port
Database=$DB_NAME
Username=$DB_USER
Password=$password
$pg_opts

[KriPgReadOnly]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$pg_port
Database=$DB_NAME
Username=$DB_READER
Password=$password
$pg_opts

[KriPostgresAnsi]
Driver=PostgreSQL ANSI
Servername=127.0.0.1
Port=$pg_port
Database=$DB_NAME
Username=$DB_USER
Password=$password
$pg_opts

[KriPgSilent]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$silent
Database=$DB_NAME
Username=$DB_USER
Password=$password

[KriPgDown]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$pg_down
Database=$DB_NAME
Username=$DB_USER
Password=$password

[KriPgWrongPassword]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$pg_port
Database=$DB_NAME
Username=$DB_USER
Password=$WRONG_PASSWORD

[KriPgNoDatabase]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$pg_port
Database=kri_no_such_database
Username=$DB_USER
Password=$password
EOF
        pgbouncer_data_sources "$password" "$pg_opts"
        hsqldb_data_source "PostgreSQL Unicode" "$password"
      fi
      read_only_data_sources "$password"
      if uses mariadb; then
        cat <<EOF

[KriMaria]
Driver=MariaDB Unicode
SERVER=127.0.0.1
PORT=$maria_port
DATABASE=$DB_NAME
UID=$DB_USER
PWD=$password
$maria_opts

[KriMariaReadOnly]
Driver=MariaDB Unicode
SERVER=127.0.0.1
PORT=$maria_port
DATABASE=$DB_NAME
UID=$DB_READER
PWD=$password
$maria_opts

[KriMariaLoose]
Driver=MariaDB Unicode
SERVER=127.0.0.1
PORT=$maria_port
DATABASE=$DB_NAME
UID=$DB_USER
PWD=$password
INITSTMT=SET SESSION sql_mode=''

[KriMariaSilent]
Driver=MariaDB Unicode
SERVER=127.0.0.1
PORT=$silent
DATABASE=$DB_NAME
UID=$DB_USER
PWD=$password

[KriMariaDown]
Driver=MariaDB Unicode
SERVER=127.0.0.1
PORT=$maria_down
DATABASE=$DB_NAME
UID=$DB_USER
PWD=$password

[KriMariaWrongPassword]
Driver=MariaDB Unicode
SERVER=127.0.0.1
PORT=$maria_port
DATABASE=$DB_NAME
UID=$DB_USER
PWD=$WRONG_PASSWORD
EOF
      fi
      if [[ -n "$SHIM_DIR" ]]; then
        local dsn
        for dsn in "${!SHIM_PROFILES[@]}"; do
          echo
          echo "[$dsn]"
          if [[ $dsn == *Ansi ]]; then echo "Driver=Kri Test Driver ANSI"; else echo "Driver=Kri Test Driver"; fi
          echo "Profile=${SHIM_PROFILES[$dsn]}"
          echo "Database=$DIR/sqlite/$(shim_database "$dsn")"
          echo "$sqlite_opts"
          if [[ $dsn == KriShimFault ]]; then
            echo "FailAtFile=$DIR/shim/fail-at"
            echo "CountFile=$DIR/shim/calls"
          fi
          # The same database through the SQLite driver itself, for the tests' other user.
          echo
          echo "[${dsn}Direct]"
          echo "Driver=SQLite3"
          echo "Database=$DIR/sqlite/$(shim_database "$dsn")"
          echo "$sqlite_opts"
        done
      fi
    } >"$DIR/odbc/odbc.ini"
  )
  chmod 600 "$DIR/odbc/odbc.ini"
}

write_env() {
  local password=$1 pg_port=$2 maria_port=$3 silent=$4
  (
    umask 077
    {
      echo "# Written by scripts/servers.sh start; source it."
      printf 'export ODBCSYSINI=%q\n' "$DIR/odbc"
      printf 'export ODBCINI=%q\n' "$DIR/odbc/odbc.ini"
      printf 'export KRI_TEST_DB_USER=%q\n' "$DB_USER"
      printf 'export KRI_TEST_DB_PASSWORD=%q\n' "$password"
      printf 'export KRI_TEST_SQLITE_DB=%q\n' "$DIR/sqlite/kelvarin.db"
      printf 'export KRI_TEST_SQLITE_WAL_DB=%q\n' "$DIR/sqlite/kelvarin-wal.db"
      printf 'export KRI_TEST_ENGINES=%q\n' "sqlite ${ENGINES[*]}"
      printf 'export KRI_TEST_TMP=%q\n' "$DIR"
      printf 'export KRI_TEST_PG_PORT=%q\n' "$pg_port"
      printf 'export KRI_TEST_PGBOUNCER_LOGS=%q\n' "$DIR/pgbouncer"
      printf 'export KRI_TEST_MARIADB_PORT=%q\n' "$maria_port"
      printf 'export KRI_TEST_WRONG_PASSWORD=%q\n' "$WRONG_PASSWORD"
      printf 'export KRI_TEST_SILENT_PORT=%q\n' "$silent"
      printf 'export KRI_TEST_MARIADB_PID_FILE=%q\n' "$DIR/mariadb.pid"
      printf 'export KRI_TEST_MARIADB_SOCKET=%q\n' "$DIR/mariadb/mariadb.sock"
      if [[ -n "$SHIM_DIR" ]]; then
        echo "export KRI_TEST_SHIM=1"
        printf 'export KRI_TEST_SHIM_DIR=%q\n' "$SHIM_DIR"
        printf 'export KRI_TEST_SHIM_FAIL_AT_FILE=%q\n' "$DIR/shim/fail-at"
        printf 'export KRI_TEST_SHIM_CALLS_FILE=%q\n' "$DIR/shim/calls"
      fi
    } >"$DIR/env"
  )
  chmod 600 "$DIR/env"
}

check_odbc_sees_dsns() {
  local listed dsn
  listed=$(ODBCSYSINI=$DIR/odbc ODBCINI=$DIR/odbc/odbc.ini odbcinst -q -s 2>&1) ||
    die "odbcinst -q -s failed: $listed"
  local -a dsns=(KriSqlite KriSqliteWal KriSqliteNoTimeout KriSqliteMissing KriNoDriver KriSqliteNoFile KriSqliteReadOnly)
  if uses postgresql; then
    dsns+=(KriPg KriPgReadOnly KriPostgresAnsi KriPgSilent KriPgDown KriPgWrongPassword KriPgNoDatabase KriPgSession
      KriPgTransaction KriPgTransactionReader KriPgStatement KriPgReadOnlyDefault KriHsqldb)
  fi
  if [[ -n "$SHIM_DIR" ]]; then dsns+=("${!SHIM_PROFILES[@]}"); fi
  if uses mariadb; then
    dsns+=(KriMaria KriMariaReadOnly KriMariaLoose KriMariaSilent KriMariaDown KriMariaWrongPassword)
  fi
  for dsn in "${dsns[@]}"; do
    grep -qx "\[$dsn\]" <<<"$listed" || die "unixODBC does not list data source $dsn"
  done
}

# --- slots ---------------------------------------------------------------------------------------------------------

# sqlite_files FOLDER: FOLDER/sqlite, a link to a folder of its own below the SQLite root, with the empty databases of
# the SQLite data sources; and FOLDER/shim for the fault profile's files.
sqlite_files() {
  local folder=$1 root files dsn
  root=$(<"$DIR/sqlite-root")
  files=$root/main
  [[ $folder == "$DIR" ]] || files=$root/$(basename "$folder")
  mkdir -p "$files" "$folder"
  ln -sfn "$files" "$folder/sqlite"
  [[ -z "$SHIM_DIR" ]] || mkdir -p "$folder/shim"
  if [[ $folder != "$DIR" ]]; then
    # A slot's: copies of DIR's, made empty below.
    cp -a "$root/main/." "$files/"
    return 0
  fi
  sqlite3 "$files/kelvarin.db" 'VACUUM;'
  sqlite3 "$files/kelvarin-wal.db" 'PRAGMA journal_mode=WAL;' >/dev/null
  if [[ -n "$SHIM_DIR" ]]; then
    for dsn in "${!SHIM_PROFILES[@]}"; do sqlite3 "$files/$(shim_database "$dsn")" 'VACUUM;'; done
  fi
}

# make_slot NAME[+mariadb]: its databases on the servers (with +mariadb on a MariaDB server of its own, started with
# the others), its SQLite files, and DIR/slots/NAME/ laid out as DIR, on those.
make_slot() {
  local name=${1%+mariadb} own_mariadb= database maria_port=$MARIA_PORT maria_sock=$DIR/mariadb/mariadb.sock
  local folder=$DIR/slots/$name
  [[ $1 != *+mariadb ]] || own_mariadb=mariadb-$name
  [[ $name =~ ^[A-Za-z0-9_.-]+$ && $name != main ]] || die "not a slot's name (letters, digits, _ . -): $name"
  if [[ -n $own_mariadb ]] && starts mariadb; then
    maria_port=$(<"$DIR/$own_mariadb.port")
    maria_sock=$DIR/$own_mariadb/mariadb.sock
  fi
  database=${DB_NAME}_$(tr 'A-Z.-' 'a-z__' <<<"$name")
  ((${#database} <= 63)) || die "a slot's name too long for a database's: $name"
  mkdir -p "$folder/odbc"
  chmod 700 "$folder/odbc"
  # Its databases, made by create_slot_databases: one client a server for all slots.
  if starts postgresql; then
    cat >>"$DIR/slots/postgresql.sql" <<EOF
CREATE DATABASE $database OWNER $DB_USER;
\connect $database
ALTER DEFAULT PRIVILEGES FOR ROLE $DB_USER IN SCHEMA public GRANT SELECT ON TABLES TO $DB_READER;
\connect postgres
EOF
  fi
  if starts mariadb; then
    local server
    server=$(basename "$(dirname "$maria_sock")")
    cat >>"$DIR/slots/$server.mariadb-sql" <<EOF
CREATE DATABASE $database CHARACTER SET utf8mb4;
GRANT ALL PRIVILEGES ON $database.* TO '$DB_USER'@'127.0.0.1';
GRANT ALL PRIVILEGES ON $database.* TO '$DB_USER'@'localhost';
GRANT SELECT ON $database.* TO '$DB_READER'@'127.0.0.1';
EOF
    echo "$maria_sock" >"$DIR/slots/$server.socket"
  fi
  sqlite_files "$folder"
  cp "$DIR/odbc/odbcinst.ini" "$folder/odbc/"
  # DIR's files, with DIR's folders and database in them made the slot's.
  local -a edits=(-e "s#$DIR/sqlite/#$folder/sqlite/#g" -e "s#$DIR/shim/#$folder/shim/#g")
  if [[ -n $own_mariadb && -n $MARIA_PORT ]]; then
    edits+=(-e "s#^PORT=$MARIA_PORT\$#PORT=$maria_port#"
      -e "s#^export KRI_TEST_MARIADB_PORT=.*#export KRI_TEST_MARIADB_PORT=$maria_port#" -e "s#^export KRI_TEST_MARIADB_PID_FILE=.*#export KRI_TEST_MARIADB_PID_FILE=$DIR/$own_mariadb.pid#"
      -e "s#^export KRI_TEST_MARIADB_SOCKET=.*#export KRI_TEST_MARIADB_SOCKET=$maria_sock#")
  fi
  (umask 077 && sed "${edits[@]}" -e "s#^\(Database\|DATABASE\)=$DB_NAME\$#\1=$database#" "$DIR/odbc/odbc.ini" \
    >"$folder/odbc/odbc.ini")
  (umask 077 && sed "${edits[@]}" -e "s#=$DIR/odbc\(/\|\$\)#=$folder/odbc\1#" \
    -e "s#^export KRI_TEST_TMP=.*#export KRI_TEST_TMP=$folder#" \
    -e "s#^export KRI_TEST_SQLITE_DB=.*#export KRI_TEST_SQLITE_DB=$folder/sqlite/kelvarin.db#" \
    -e "s#^export KRI_TEST_SQLITE_WAL_DB=.*#export KRI_TEST_SQLITE_WAL_DB=$folder/sqlite/kelvarin-wal.db#" \
    "$DIR/env" >"$folder/env")
  if [[ ${KRI_TEST_ODBC32:-} == 1 ]]; then
    bash "$(dirname "${BASH_SOURCE[0]}")/odbc32.sh" "$folder/odbc" "$folder/odbc32" ||
      die "could not write $folder/odbc32"
  fi
}

# The slots' databases, as make_slot listed them: one client for each server.
create_slot_databases() {
  local sql
  if [[ -f $DIR/slots/postgresql.sql ]]; then
    run_sql "PostgreSQL: creating the slots' databases" "" \
      "$(pg_bindir)/psql" -X -q -v ON_ERROR_STOP=1 -h "$DIR/pg" -p "$PG_PORT" -U postgres -d postgres \
      <"$DIR/slots/postgresql.sql"
  fi
  for sql in "$DIR"/slots/*.mariadb-sql; do
    [[ -f $sql ]] || continue
    run_sql "MariaDB: creating the slots' databases" "" \
      mariadb --no-defaults --socket="$(<"${sql%.mariadb-sql}.socket")" -u root <"$sql"
  done
  rm -f "$DIR"/slots/*.sql "$DIR"/slots/*.mariadb-sql "$DIR"/slots/*.socket
}

# --- commands ------------------------------------------------------------------------------------------------------

# True when the server users can traverse DIR and every folder above it.
reachable() {
  local user
  for user in postgres mysql; do
    server_user "$user"
    "${SERVER_USER[@]}" test -x "$1" || return 1
  done
}

cmd_start() {
  # A link left by a start whose stop never ran (an interrupted test run): stop what it started, start afresh.
  if [[ -L "$DIR" ]]; then
    cmd_stop
  fi
  mkdir -p "$DIR"
  [[ -z "$(ls -A "$DIR" 2>/dev/null)" ]] || die "$DIR is not empty"
  chmod 711 "$DIR"
  if ! reachable "$DIR"; then
    local link=$DIR
    rmdir "$DIR"
    DIR=$(mktemp -d -p /tmp kri-servers.XXXXXXXX)
    chmod 711 "$DIR"
    reachable "$DIR" || die "the server users cannot reach $DIR"
    ln -s "$DIR" "$link"
  fi

  # Whatever fails from here on, leave no server running behind.
  trap 'rc=$?; if [[ $rc -ne 0 ]]; then cmd_stop; fi' EXIT

  local password pg_down maria_down silent
  password=$(random_password)

  if [[ -d /dev/shm && -w /dev/shm ]]; then
    mktemp -d -p /dev/shm kri-sqlite.XXXXXXXX >"$DIR/sqlite-root"
  else
    echo "$DIR/sqlite-files" >"$DIR/sqlite-root"
  fi
  find_test_driver
  sqlite_files "$DIR"

  find_absent_engines
  # The servers start side by side, each in a subshell that says why when it fails.
  local -a starting=()
  local spec failed=0 pid
  if starts postgresql; then
    (start_postgres "$password" && create_read_only_default_user "$password" && start_pgbouncers "$password") &
    starting+=($!)
  fi
  if starts mariadb; then
    (start_mariadb mariadb "$password") &
    starting+=($!)
    for spec in ${KRI_TEST_SLOTS:-}; do
      [[ $spec == *+mariadb ]] || continue
      (start_mariadb "mariadb-${spec%+mariadb}" "$password") &
      starting+=($!)
    done
  fi
  if uses postgresql && starts postgresql; then
    if hsqldb_present; then
      (start_hsqldb "$password") &
      starting+=($!)
    else
      echo "servers.sh: HSQLDB is left out, Java or $HSQLDB_JAR is not installed (scripts/packages.sh installs" \
        "them): its tests skip" >&2
    fi
  fi
  for pid in "${starting[@]}"; do wait "$pid" || failed=1; done
  ((failed == 0)) || die "a server did not start (above)"
  if starts postgresql; then PG_PORT=$(<"$DIR/pg.port"); fi
  if starts mariadb; then MARIA_PORT=$(<"$DIR/mariadb.port"); fi
  # Ports where nothing listens, for the "server down" data sources.
  { read -r pg_down && read -r maria_down; } < <(hold_ports 2)
  [[ -n ${maria_down:-} ]] || die "the port holder gave no ports"
  # Where a test listens and never answers, for the "silent server" data sources.
  silent=$(free_port)
  write_odbc_files "$password" "$PG_PORT" "$MARIA_PORT" "$pg_down" "$maria_down" "$silent"
  write_env "$password" "$PG_PORT" "$MARIA_PORT" "$silent"
  check_odbc_sees_dsns
  if [[ ${KRI_TEST_ODBC32:-} == 1 ]]; then
    bash "$(dirname "${BASH_SOURCE[0]}")/odbc32.sh" "$DIR/odbc" "$DIR/odbc32" || die "could not write $DIR/odbc32"
  fi
  for spec in ${KRI_TEST_SLOTS:-}; do make_slot "$spec"; done
  create_slot_databases
  local started=""
  if starts postgresql; then started+="PostgreSQL on 127.0.0.1:$PG_PORT, "; fi
  if starts mariadb; then started+="MariaDB on 127.0.0.1:$MARIA_PORT, "; fi
  started=${started%, }
  echo "servers.sh: ${started:-no server}; source $DIR/env"
}

cmd_stop() {
  local link=
  if [[ -L "$DIR" ]]; then
    link=$DIR
    DIR=$(readlink -f "$DIR")
  fi
  if [[ -d "$DIR" ]]; then
    # Their data goes with them: PostgreSQL's immediate shutdown (SIGQUIT), MariaDB killed; side by side.
    local file
    local -a stopping=()
    stop_pid_file "$DIR/postgres.pid" QUIT "$DIR" &
    stopping+=($!)
    for file in "$DIR"/mariadb.pid "$DIR"/mariadb-*.pid; do
      [[ -f $file ]] || continue
      stop_pid_file "$file" KILL "$DIR" &
      stopping+=($!)
    done
    stop_pid_file "$DIR/port-holder.pid" TERM "$DIR"
    stop_pgbouncers
    stop_pid_file "$DIR/hsqldb.pid" TERM "$DIR"
    rm -rf "$DIR/hsqldb"
    wait "${stopping[@]}"
    # The SQLite files, in a folder this script made by the name it gives them.
    local sqlite_root
    sqlite_root=$(cat "$DIR/sqlite-root" 2>/dev/null || true)
    if [[ $sqlite_root == /dev/shm/kri-sqlite.* || $sqlite_root == "$DIR/sqlite-files" ]]; then rm -rf "$sqlite_root"; fi
    # What start made, so that DIR can be started in again.
    rm -rf "$DIR/pg" "$DIR/mariadb" "$DIR"/mariadb-* "$DIR/sqlite" "$DIR/shim" "$DIR/odbc" "$DIR/odbc32" "$DIR/env" \
      "$DIR/slots" "$DIR/sqlite-root" "$DIR/held-ports" "$DIR/port-holder.log" "$DIR"/*.port
  fi
  if [[ -n "$link" ]]; then
    # Only a folder this script made for the link, by the name it gives them.
    [[ "$DIR" == /tmp/kri-servers.* ]] && rm -rf "$DIR"
    rm -f "$link"
    DIR=$link
  fi
}

[[ $# -eq 2 || ($# -eq 3 && $1 == start) ]] || usage
DIR=$2
[[ "$DIR" == /* ]] || DIR=$PWD/$DIR
DIR=${DIR%/}
# The servers this start runs.
ENGINES=(postgresql mariadb)
if [[ $# -eq 3 ]]; then
  case $3 in
  postgresql | mariadb) ENGINES=("$3") ;;
  *) usage ;;
  esac
fi
uses() { [[ " ${ENGINES[*]} " == *" $1 "* ]]; }
case $1 in
start) cmd_start ;;
stop) cmd_stop ;;
*) usage ;;
esac
