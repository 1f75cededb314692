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
#
# The test set includes the 32-bit Windows program's: the MinGW-w64 i686 compilers, wine's 32-bit side and the i386
# unixODBC with its SQLite and PostgreSQL drivers. It turns on dpkg's i386 architecture for them. Debian's
# odbc-mariadb is not multi-arch (its i386 package would replace the amd64 one), so its i386 build is downloaded and
# unpacked into I386_MARIADB_DIR below, out of dpkg's view, and named there by its path.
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
  locales
  iproute2 nftables pgbouncer libhsqldb-java default-jre-headless
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine wixl msitools
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 osslsigncode openssl
  wine32:i386 libodbc2:i386 libsqliteodbc:i386 odbc-postgresql:i386 libmariadb3:i386
)
# Where the i386 MariaDB driver is unpacked: its libmaodbc.so is
# $I386_MARIADB_DIR/usr/lib/i386-linux-gnu/odbc/libmaodbc.so (scripts/servers.sh reads the same path).
I386_MARIADB_DIR=/var/lib/kelvarin-repair-indexes/odbc-mariadb-i386
I386_MARIADB_SO=$I386_MARIADB_DIR/usr/lib/i386-linux-gnu/odbc/libmaodbc.so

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
# One dpkg-query call for the whole list; names it does not know print nothing and count as missing. Each result is
# keyed NAME:ARCH, and a name without an architecture is this machine's (or "all"): once the i386 architecture is on,
# a bare name may stand for two packages.
NATIVE_ARCH=$(dpkg --print-architecture)
declare -A state=()
while read -r name arch status; do
  state[$name:$arch]=$status
done < <(dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
for p in "${PACKAGES[@]}"; do
  if [[ $p == *:* ]]; then
    [[ "${state[$p]:-}" == installed ]] || missing+=("$p")
  elif [[ "${state[$p:$NATIVE_ARCH]:-}" != installed && "${state[$p:all]:-}" != installed ]]; then
    missing+=("$p")
  fi
done
i386_packages=0
for p in "${PACKAGES[@]}"; do [[ $p == *:i386 ]] && i386_packages=1; done
mariadb_i386_missing=0
[[ $i386_packages -eq 1 && ! -f $I386_MARIADB_SO ]] && mariadb_i386_missing=1

if [[ $list_only -eq 1 ]]; then
  [[ ${#missing[@]} -eq 0 ]] || printf '%s\n' "${missing[@]}"
  [[ $mariadb_i386_missing -eq 0 ]] || echo "odbc-mariadb:i386 (unpacked into $I386_MARIADB_DIR)"
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "packages.sh: must run as root (su -c 'bash scripts/packages.sh $SET')" >&2
  exit 1
fi

if [[ ${#missing[@]} -eq 0 && $mariadb_i386_missing -eq 0 ]]; then
  echo "packages.sh: all ${#PACKAGES[@]} packages of the $SET set present"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "packages.sh: installing ${#missing[@]} missing package(s) of the $SET set: ${missing[*]}"
  if [[ $i386_packages -eq 1 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "packages.sh: turning on dpkg's i386 architecture (wine's 32-bit side and the 32-bit ODBC drivers)"
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [[ $mariadb_i386_missing -eq 1 ]]; then
  echo "packages.sh: unpacking odbc-mariadb:i386 into $I386_MARIADB_DIR (it is not multi-arch: not installed)"
  download=$(mktemp -d)
  chmod 755 "$download"  # apt-get download runs as _apt
  trap 'rm -rf "$download"' EXIT
  (cd "$download" && apt-get download -qq odbc-mariadb:i386) || {
    apt-get update -qq
    (cd "$download" && apt-get download -qq odbc-mariadb:i386)
  }
  rm -rf "$I386_MARIADB_DIR"
  mkdir -p "$I386_MARIADB_DIR"
  dpkg-deb -x "$download"/odbc-mariadb_*_i386.deb "$I386_MARIADB_DIR"
  [[ -f $I386_MARIADB_SO ]] || {
    echo "packages.sh: the i386 odbc-mariadb package has no $I386_MARIADB_SO" >&2
    exit 1
  }
fi
