#!/usr/bin/env bash
# A first run of KelvarinRepairIndexes on a demo database with broken keys, for a Debian 12 machine with a display.
#
#   bash scripts/demo.sh [ENGINE]             ENGINE is sqlite (the default), postgresql or mariadb. Installs the
#                                             missing packages of the demo (scripts/packages.sh demo, or
#                                             demo-postgresql / demo-mariadb; as root, or through sudo), builds
#                                             build-demo/ (RelWithDebInfo, without tests), makes a fresh demo database,
#                                             opens the window "Repair indexes" on it and, once the window is closed,
#                                             shows what the run changed. On sqlite the database is a file in
#                                             build-demo/demo/; on postgresql and mariadb it lives in a throwaway
#                                             server (scripts/servers.sh) in build-demo/demo-ENGINE/, which is stopped
#                                             and removed again when the demo ends
#   bash scripts/demo.sh --prepare-only DIR   only writes a fresh DIR/kelvarin-demo.db, DIR/odbcinst.ini and
#                                             DIR/odbc.ini (data source "Rodorivero"); prints nothing on success.
#                                             Needs sqlite3 and libsqliteodbc. Used by scripts/screenshot.sh and
#                                             tests/e2e.
#
# The data source "Rodorivero" is defined through unixODBC's ODBCSYSINI and ODBCINI, pointing into the demo folder:
# ~/.odbc.ini and /etc/odbc.ini are neither read nor written. The program's journals go to the demo folder's state/
# (XDG_STATE_HOME for the program), not into the operator's own ~/.local/state. KRI_DEMO_BUILD_DIR puts the build
# elsewhere.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEMO_SOURCES=$ROOT/scripts/demo
BUILD_DIR=${KRI_DEMO_BUILD_DIR:-$ROOT/build-demo}
PROGRAM=$BUILD_DIR/ui/qt/KelvarinRepairIndexes
DATABASE_NAME=kelvarin-demo.db
# The throwaway servers' database and user (scripts/servers.sh).
SERVER_DATABASE=kelvarin
SERVER_USER=kelvarin

die() {
  echo "demo.sh: $*" >&2
  exit 1
}

usage() {
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
}

# The path of an ODBC driver library as Debian installs it for this machine's architecture: driver PACKAGE FILE. The
# package is named with that architecture: with another one on (i386), a bare name is ambiguous to dpkg-query.
driver_path() {
  local path
  path=$(dpkg-query -L "$1:$(dpkg --print-architecture)" 2>/dev/null | grep -m 1 "/$2\$" || true)
  [[ -n "$path" && -f "$path" ]] || die "the ODBC driver $2 (package $1) is not installed"
  echo "$path"
}

# fill TEMPLATE OUTPUT NAME=VALUE...: writes TEMPLATE with every @NAME@ replaced by VALUE.
fill() {
  local text pair
  text=$(<"$1")
  for pair in "${@:3}"; do
    text=${text//"@${pair%%=*}@"/"${pair#*=}"}
  done
  printf '%s\n' "$text" >"$2"
}

# prepare DIR: a fresh SQLite demo database and the two unixODBC files that define the data source "Rodorivero".
prepare() {
  local dir=$1 driver
  command -v sqlite3 >/dev/null || die "sqlite3 is not installed (package sqlite3)"
  driver=$(driver_path libsqliteodbc libsqlite3odbc.so)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  rm -f "$dir/$DATABASE_NAME" "$dir/$DATABASE_NAME-journal" "$dir/$DATABASE_NAME-wal" "$dir/$DATABASE_NAME-shm"
  sqlite3 -bail "$dir/$DATABASE_NAME" <"$DEMO_SOURCES/kelvarin-demo.sql" >/dev/null ||
    die "could not create $dir/$DATABASE_NAME"
  fill "$DEMO_SOURCES/odbcinst.ini.in" "$dir/odbcinst.ini" "NAME=SQLite3" "DRIVER=$driver"
  fill "$DEMO_SOURCES/odbc.ini.in" "$dir/odbc.ini" "DATABASE=$dir/$DATABASE_NAME"
}

server_title() { if [[ $ENGINE == postgresql ]]; then echo PostgreSQL; else echo MariaDB; fi; }

# server_env NAME: the value of NAME in the env file that scripts/servers.sh wrote for the demo's server.
server_env() {
  # shellcheck disable=SC1091
  (source "$SERVERS/env" && printf '%s' "${!1}")
}

# start_server ENGINE: a throwaway server with the demo schema loaded, and the data source "Rodorivero" on it.
start_server() {
  local engine=$1 port
  SERVERS=$DEMO_DIR/servers
  # A server left running by a demo that was killed: stop it first.
  if [[ -e "$SERVERS" ]]; then bash "$ROOT/scripts/servers.sh" stop "$SERVERS"; fi
  mkdir -p "$DEMO_DIR"
  trap stop_server EXIT
  bash "$ROOT/scripts/servers.sh" start "$SERVERS" "$engine" >/dev/null
  SERVER_PASSWORD=$(server_env KRI_TEST_DB_PASSWORD)
  if [[ $engine == postgresql ]]; then
    port=$(server_env KRI_TEST_PG_PORT)
    fill "$DEMO_SOURCES/odbcinst.ini.in" "$DEMO_DIR/odbcinst.ini" "NAME=PostgreSQL Unicode" \
      "DRIVER=$(driver_path odbc-postgresql psqlodbcw.so)"
    (umask 077 && fill "$DEMO_SOURCES/odbc-postgresql.ini.in" "$DEMO_DIR/odbc.ini" "PORT=$port" \
      "DATABASE=$SERVER_DATABASE" "USER=$SERVER_USER" "PASSWORD=$SERVER_PASSWORD")
    # psql reads the password from a private password file, never from its command line.
    (umask 077 && printf '127.0.0.1:%s:%s:%s:%s\n' "$port" "$SERVER_DATABASE" "$SERVER_USER" "$SERVER_PASSWORD" \
      >"$DEMO_DIR/pgpass")
    CLIENT=(env "PGPASSFILE=$DEMO_DIR/pgpass" psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port"
      -U "$SERVER_USER" -d "$SERVER_DATABASE")
    QUERY=("${CLIENT[@]}" -A -t -F ' ' -c)
  else
    port=$(server_env KRI_TEST_MARIADB_PORT)
    fill "$DEMO_SOURCES/odbcinst.ini.in" "$DEMO_DIR/odbcinst.ini" "NAME=MariaDB Unicode" \
      "DRIVER=$(driver_path odbc-mariadb libmaodbc.so)"
    (umask 077 && fill "$DEMO_SOURCES/odbc-mariadb.ini.in" "$DEMO_DIR/odbc.ini" "PORT=$port" \
      "DATABASE=$SERVER_DATABASE" "USER=$SERVER_USER" "PASSWORD=$SERVER_PASSWORD")
    # The client reads the password from the servers' private option file, never from its command line.
    CLIENT=(mariadb "--defaults-file=$SERVERS/mariadb-client.cnf" --protocol=TCP -h 127.0.0.1 -P "$port"
      "$SERVER_DATABASE")
    QUERY=("${CLIENT[@]}" -N -B -e)
  fi
  "${CLIENT[@]}" <"$DEMO_SOURCES/kelvarin-demo-$engine.sql" >/dev/null ||
    die "could not load the demo schema into the $engine server"
}

# Runs from the EXIT trap.
# shellcheck disable=SC2317
stop_server() {
  local rc=$?
  trap - EXIT
  if [[ -n "${SERVERS:-}" && -e "$SERVERS" ]]; then
    echo "demo.sh: stopping the $(server_title) server"
    bash "$ROOT/scripts/servers.sh" stop "$SERVERS" || echo "demo.sh: stopping the server failed" >&2
    # The folder itself, when the servers lived in it (not behind a link).
    rmdir "$SERVERS" 2>/dev/null || true
  fi
  # The data source and psql's password file hold the password of a server that is gone now.
  if [[ -n "${DEMO_DIR:-}" ]]; then rm -f "$DEMO_DIR/odbc.ini" "$DEMO_DIR/pgpass"; fi
  exit "$rc"
}

# query SQL: the result rows of SQL on the demo database, values separated by blanks.
query() {
  if [[ $ENGINE == sqlite ]]; then
    sqlite3 -separator ' ' "$DEMO_DIR/$DATABASE_NAME" "$1"
  else
    "${QUERY[@]}" "$1" | tr '\t' ' '
  fi
}

# key_counts: one line per table of scripts/demo/tables.txt: "table rows zero-keys null-keys zero-keys-whose-source-
# is-0 null-keys-whose-source-is-not-null". Plain SQL that all three engines read alike.
key_counts() {
  local table source key
  while read -r table source key; do
    [[ -z "$table" || "$table" == \#* ]] && continue
    printf '%s %s\n' "$table" "$(query "SELECT count(*),
        coalesce(sum(CASE WHEN $key = 0 THEN 1 ELSE 0 END), 0),
        count(*) - count($key),
        coalesce(sum(CASE WHEN $key = 0 AND $source = 0 THEN 1 ELSE 0 END), 0),
        coalesce(sum(CASE WHEN $key IS NULL AND $source IS NOT NULL THEN 1 ELSE 0 END), 0)
      FROM $table")"
  done <"$DEMO_SOURCES/tables.txt"
}

install_missing() {
  local set=$1
  local -a missing
  command -v dpkg-query >/dev/null || die "this is meant for Debian 12: dpkg-query was not found"
  mapfile -t missing < <(bash "$ROOT/scripts/packages.sh" --missing "$set")
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "demo.sh: missing package(s): ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then
    bash "$ROOT/scripts/packages.sh" "$set"
  elif command -v sudo >/dev/null; then
    echo "demo.sh: installing them with: sudo bash scripts/packages.sh $set"
    sudo bash "$ROOT/scripts/packages.sh" "$set"
  else
    die "install them first, as root: su -c 'bash scripts/packages.sh $set'"
  fi
}

# build: the whole project without tests and benchmarks, so that `cmake --install` finds every file it installs.
build() {
  if [[ -e "$BUILD_DIR" && ! -w "$BUILD_DIR" ]]; then
    die "$BUILD_DIR is not writable by $(id -un) (made by root?): remove it, or run the demo as its owner"
  fi
  # A folder configured already (by an earlier demo, or a build of the tests) is built as it is configured: cmake
  # --build configures it again itself when a CMakeLists.txt changed.
  if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    echo "demo.sh: configuring $BUILD_DIR (RelWithDebInfo)"
    mkdir -p "$BUILD_DIR"
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRI_BUILD_TESTS=OFF \
      -DKRI_BUILD_BENCH=OFF >"$BUILD_DIR/demo-configure.log" 2>&1 || {
      cat "$BUILD_DIR/demo-configure.log" >&2
      rm -f "$BUILD_DIR/CMakeCache.txt"
      die "configuring $BUILD_DIR failed"
    }
  fi
  echo "demo.sh: building $BUILD_DIR"
  cmake --build "$BUILD_DIR" -j "$(nproc)" || die "building the program failed"
}

# summary: the key counts now against those in the global "before", table by table, and what a further run would do.
summary() {
  local table rows zero null stuck fixable zero_before null_before
  local -a again=() stuck_tables=()
  echo
  echo "What the run did to the demo database, keys that are 0 / null, before -> after:"
  printf '  %-22s %5s   %-14s %s\n' table rows "key 0" "key null"
  while read -r table rows zero null stuck fixable; do
    read -r _ _ zero_before null_before _ <<<"${before[$table]}"
    printf '  %-22s %5s   %5s -> %-5s %5s -> %s\n' "$table" "$rows" "$zero_before" "$zero" "$null_before" "$null"
    if ((stuck > 0)); then
      stuck_tables+=("$table")
    elif ((zero == 0 && fixable > 0)); then
      again+=("$table")
    fi
  done < <(key_counts)
  echo
  if ((${#again[@]} > 0)); then
    echo "Null keys are left in: ${again[*]}."
    echo "  A run repairs a table's null keys only when it finds no key 0 there: a second press of \"Repareer\""
    if [[ $ENGINE == sqlite ]]; then
      echo "  repairs them (open the program again on this database, see below)."
    else
      echo "  repairs them (next time, press it again before you close the window)."
    fi
  fi
  if ((${#stuck_tables[@]} > 0)); then
    echo "A key 0 stays in: ${stuck_tables[*]}."
    echo "  Its row's source column is 0 itself, so every run writes 0 again, and the table's null keys are never"
    echo "  repaired while that row is there."
  fi
  if ((${#again[@]} == 0 && ${#stuck_tables[@]} == 0)); then
    echo "No key that a further run could repair is left."
  fi
}

# closing_words: where the program is, and how to start it again.
closing_words() {
  echo
  echo "The program is $PROGRAM."
  if [[ $ENGINE == sqlite ]]; then
    echo "Open it again on this demo database (as it is now):"
    echo "  XDG_STATE_HOME=$STATE_DIR ODBCSYSINI=$DEMO_DIR ODBCINI=$DEMO_DIR/odbc.ini $PROGRAM"
    echo "Look inside with: sqlite3 $DEMO_DIR/$DATABASE_NAME"
  else
    echo "The $(server_title) server is stopped and its data removed when this script ends, and with them the files"
    echo "that hold its password ($DEMO_DIR/odbc.ini, $DEMO_DIR/pgpass)."
  fi
  echo "The run's journal is in $STATE_DIR/kelvarin-repair-indexes/ (the demo's own, not ~/.local/state)."
  echo "Start again on a fresh database: bash scripts/demo.sh${1:+ $1}"
  echo "Install it (as root): cmake --install $BUILD_DIR --strip; or make a Debian package, see README.md."
}

case "${1:-}" in
  --prepare-only)
    [[ $# -eq 2 && -n "$2" ]] || die "usage: demo.sh --prepare-only DIR"
    prepare "$2"
    exit 0
    ;;
  -h | --help)
    usage
    exit 0
    ;;
  "" | sqlite | postgresql | mariadb)
    [[ $# -le 1 ]] || {
      usage >&2
      exit 2
    }
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
ENGINE=${1:-sqlite}

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  die "no display (neither DISPLAY nor WAYLAND_DISPLAY is set): run it in a desktop session"
fi

if [[ $ENGINE == sqlite ]]; then
  install_missing demo
else
  install_missing "demo-$ENGINE"
fi
build
if [[ $ENGINE == sqlite ]]; then
  DEMO_DIR=$BUILD_DIR/demo
  prepare "$DEMO_DIR"
  WHERE=$DEMO_DIR/$DATABASE_NAME
else
  DEMO_DIR=$BUILD_DIR/demo-$ENGINE
  start_server "$ENGINE"
  WHERE="database $SERVER_DATABASE on a throwaway $(server_title) server"
fi

# The demo's own state folder: the journals of its runs stay with the demo.
STATE_DIR=$DEMO_DIR/state
mkdir -p "$STATE_DIR"
chmod 700 "$STATE_DIR"

declare -A before=()
while read -r table counts; do
  before[$table]="$table $counts"
done < <(key_counts)

echo
echo "demo.sh: a fresh demo database with broken keys: $WHERE (data source \"Rodorivero\")"
echo "demo.sh: in the window \"Repair indexes\", click \"Repareer\"; when it reads \"Alles afgehandeld\", close it."
set +e
XDG_STATE_HOME=$STATE_DIR ODBCSYSINI=$DEMO_DIR ODBCINI=$DEMO_DIR/odbc.ini "$PROGRAM"
status=$?
set -e
[[ $status -eq 0 ]] || echo "demo.sh: the program ended with exit status $status"
summary
closing_words "${1:-}"
exit "$status"
