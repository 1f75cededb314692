#!/usr/bin/env bash
# Installs the Debian 12 packages of one use, and only those that are missing. Run as root. A second run, with
# everything present, needs no network and takes well under a second.
#
#   bash scripts/packages.sh [SET]             installs the missing packages of SET
#   bash scripts/packages.sh --missing [SET]   lists the missing packages of SET, one a line, as any user
#
# SET is one of:
#   test             (the default) everything the build, the tests, the test servers and the packaging need
#   demo             what scripts/demo.sh needs to build the program and run it on SQLite: build tools, Qt, unixODBC,
#                    the SQLite ODBC driver and sqlite3
#   demo-postgresql  the demo set, and a PostgreSQL server (with its client) and its ODBC driver (bash scripts/demo.sh
#                    postgresql). Debian's postgresql package also sets up a cluster of its own that starts at boot.
#   demo-mariadb     the demo set, and a MariaDB server, its client and its ODBC driver; likewise started at boot
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
}

# Building the program and running it on the SQLite demo database. Append here; keep one name per entry.
DEMO_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc sqlite3
)
POSTGRESQL_PACKAGES=(postgresql odbc-postgresql)
MARIADB_PACKAGES=(mariadb-server mariadb-client odbc-mariadb)
# Everything else the tests, the screenshots and the packaging need.
TEST_PACKAGES=(
  "${DEMO_PACKAGES[@]}" "${POSTGRESQL_PACKAGES[@]}" "${MARIADB_PACKAGES[@]}"
  googletest libgtest-dev libgmock-dev
  xvfb xauth xdotool x11-utils imagemagick
  binutils-mingw-w64-x86-64 appstream desktop-file-utils dbus
  fonts-dejavu-core qt6-wayland openbox
  dpkg-dev file lintian
  iproute2 nftables
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine wixl msitools
)

list_only=0
if [[ "${1:-}" == --missing ]]; then
  list_only=1
  shift
fi
case "${1:-test}" in
  test) PACKAGES=("${TEST_PACKAGES[@]}") ;;
  demo) PACKAGES=("${DEMO_PACKAGES[@]}") ;;
  demo-postgresql) PACKAGES=("${DEMO_PACKAGES[@]}" "${POSTGRESQL_PACKAGES[@]}") ;;
  demo-mariadb) PACKAGES=("${DEMO_PACKAGES[@]}" "${MARIADB_PACKAGES[@]}") ;;
  -h | --help)
    usage
    exit 0
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
SET=${1:-test}
# GCC ships its own sanitizer runtimes; clang needs the compiler-rt package for -fsanitize.
if [[ $SET == test && "${CXX:-}" == *clang* ]]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
# One dpkg-query call for the whole list; names it does not know print nothing and count as missing.
declare -A state=()
while read -r name status; do
  state[$name]=$status
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
for p in "${PACKAGES[@]}"; do
  [[ "${state[$p]:-}" == installed ]] || missing+=("$p")
done

if [[ $list_only -eq 1 ]]; then
  [[ ${#missing[@]} -eq 0 ]] || printf '%s\n' "${missing[@]}"
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "packages.sh: must run as root (su -c 'bash scripts/packages.sh $SET')" >&2
  exit 1
fi

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "packages.sh: all ${#PACKAGES[@]} packages of the $SET set present"
  exit 0
fi

echo "packages.sh: installing ${#missing[@]} missing package(s) of the $SET set: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
