#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need, and only those that are missing.
# Run as root. A second run, with everything present, needs no network and takes well under a second.
#
#   bash scripts/packages.sh --missing   lists the missing packages, one a line, as any user; installs nothing
set -euo pipefail

# Everything the build, the tests and the test servers need. Append here; keep one name per entry.
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc odbc-postgresql odbc-mariadb
  sqlite3 postgresql mariadb-server mariadb-client
  qt6-base-dev qt6-base-dev-tools libgl-dev
  xvfb xauth xdotool x11-utils imagemagick
  binutils-mingw-w64-x86-64 appstream desktop-file-utils dbus
  fonts-dejavu-core qt6-wayland openbox
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine wixl msitools
)
# GCC ships its own sanitizer runtimes; clang needs the compiler-rt package for -fsanitize.
if [[ "${CXX:-}" == *clang* ]]; then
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

if [[ "${1:-}" == --missing ]]; then
  [[ ${#missing[@]} -eq 0 ]] || printf '%s\n' "${missing[@]}"
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "packages.sh: must run as root (sudo bash scripts/packages.sh)" >&2
  exit 1
fi

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "packages.sh: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "packages.sh: installing ${#missing[@]} missing package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
