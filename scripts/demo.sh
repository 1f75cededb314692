#!/usr/bin/env bash
# A first run of KelvarinRepairIndexes on a demo database, for a Debian 12 machine with a display.
#
#   bash scripts/demo.sh                      installs what is missing (scripts/packages.sh, through sudo when not
#                                             root), builds build-demo/ (RelWithDebInfo), makes a fresh demo database
#                                             with broken keys in build-demo/demo/, opens the window "Repair indexes"
#                                             on it and, once the window is closed, shows what the run changed
#   bash scripts/demo.sh --prepare-only DIR   only writes a fresh DIR/kelvarin-demo.db, DIR/odbcinst.ini and
#                                             DIR/odbc.ini (data source "Rodorivero"); prints nothing on success.
#                                             Needs sqlite3 and libsqliteodbc. Used by scripts/screenshot.sh and tests/e2e.
#
# The data source is defined through unixODBC's ODBCSYSINI and ODBCINI, pointing into the demo folder:
# ~/.odbc.ini and /etc/odbc.ini are neither read nor written.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEMO_SOURCES=$ROOT/scripts/demo
BUILD_DIR=$ROOT/build-demo
DEMO_DIR=$BUILD_DIR/demo
PROGRAM=$BUILD_DIR/ui/KelvarinRepairIndexes
DATABASE_NAME=kelvarin-demo.db

die() {
  echo "demo.sh: $*" >&2
  exit 1
}

usage() {
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
}

# The path of the SQLite 3 ODBC driver as Debian installs it for this machine's architecture.
sqlite_driver() {
  local path
  path=$(dpkg-query -L libsqliteodbc 2>/dev/null | grep -m 1 '/libsqlite3odbc\.so$' || true)
  [[ -n "$path" && -f "$path" ]] || die "the SQLite 3 ODBC driver (libsqlite3odbc.so, package libsqliteodbc) is not installed"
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

# prepare DIR: a fresh demo database and the two unixODBC files that define the data source "Rodorivero" for it.
prepare() {
  local dir=$1 driver
  command -v sqlite3 >/dev/null || die "sqlite3 is not installed (package sqlite3)"
  driver=$(sqlite_driver)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  rm -f "$dir/$DATABASE_NAME" "$dir/$DATABASE_NAME-journal" "$dir/$DATABASE_NAME-wal" "$dir/$DATABASE_NAME-shm"
  sqlite3 -bail "$dir/$DATABASE_NAME" <"$DEMO_SOURCES/kelvarin-demo.sql" >/dev/null ||
    die "could not create $dir/$DATABASE_NAME"
  fill "$DEMO_SOURCES/odbcinst.ini.in" "$dir/odbcinst.ini" "DRIVER=$driver"
  fill "$DEMO_SOURCES/odbc.ini.in" "$dir/odbc.ini" "DATABASE=$dir/$DATABASE_NAME"
}

# key_counts DB: one line per table of scripts/demo/tables.txt: "table rows zero-keys null-keys".
key_counts() {
  local table key
  while read -r table _ key; do
    [[ -z "$table" || "$table" == \#* ]] && continue
    printf '%s %s\n' "$table" \
      "$(sqlite3 -separator ' ' "$1" "SELECT count(*), coalesce(sum($key = 0), 0), count(*) - count($key) FROM $table")"
  done <"$DEMO_SOURCES/tables.txt"
}

install_missing() {
  local -a missing
  command -v dpkg-query >/dev/null || die "this is meant for Debian 12: dpkg-query was not found"
  mapfile -t missing < <(bash "$ROOT/scripts/packages.sh" --missing)
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "demo.sh: missing package(s): ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then
    bash "$ROOT/scripts/packages.sh"
  elif command -v sudo >/dev/null; then
    echo "demo.sh: installing them with: sudo bash scripts/packages.sh"
    sudo bash "$ROOT/scripts/packages.sh"
  else
    die "sudo is not available: run 'bash scripts/packages.sh' as root first"
  fi
}

build() {
  if [[ -e "$BUILD_DIR" && ! -w "$BUILD_DIR" ]]; then
    die "$BUILD_DIR is not writable by $(id -un) (made by root?): remove it, or run the demo as its owner"
  fi
  echo "demo.sh: building $BUILD_DIR (RelWithDebInfo)"
  mkdir -p "$BUILD_DIR"
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD_DIR/demo-configure.log" 2>&1 || {
    cat "$BUILD_DIR/demo-configure.log" >&2
    die "configuring $BUILD_DIR failed"
  }
  cmake --build "$BUILD_DIR" --target KelvarinRepairIndexes -j "$(nproc)" || die "building the program failed"
}

# summary: the key counts now against those in the global "before", table by table.
summary() {
  local table rows zero null zero_before null_before
  echo
  echo "What the run did to $DEMO_DIR/$DATABASE_NAME (keys that are 0 / null, before -> after):"
  printf '  %-22s %5s   %-14s %s\n' table rows "key 0" "key null"
  while read -r table rows zero null; do
    read -r _ _ zero_before null_before <<<"${before[$table]}"
    printf '  %-22s %5s   %5s -> %-5s %5s -> %s\n' "$table" "$rows" "$zero_before" "$zero" "$null_before" "$null"
  done < <(key_counts "$DEMO_DIR/$DATABASE_NAME")
  echo "A table with zero keys gets those repaired and keeps its null keys; a table without any gets its null keys"
  echo "repaired. tblDossierRelations keeps one 0: that row's source (Id) is 0 itself."
  echo "Run the demo again for a fresh database; look inside with: sqlite3 $DEMO_DIR/$DATABASE_NAME"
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
  "") ;;
  *)
    usage >&2
    exit 2
    ;;
esac

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  die "no display (neither DISPLAY nor WAYLAND_DISPLAY is set): run it in a desktop session"
fi

install_missing
build
prepare "$DEMO_DIR"

declare -A before=()
while read -r table counts; do
  before[$table]="$table $counts"
done < <(key_counts "$DEMO_DIR/$DATABASE_NAME")

echo
echo "demo.sh: a fresh demo database with broken keys: $DEMO_DIR/$DATABASE_NAME (data source \"Rodorivero\")"
echo "demo.sh: in the window \"Repair indexes\", click \"Repareer\"; when it reads \"Alles afgehandeld\", close it."
set +e
ODBCSYSINI=$DEMO_DIR ODBCINI=$DEMO_DIR/odbc.ini "$PROGRAM"
status=$?
set -e
[[ $status -eq 0 ]] || echo "demo.sh: the program ended with exit status $status"
summary
exit "$status"
