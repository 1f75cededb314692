#!/usr/bin/env bash
# The unixODBC files of a 32-bit program (the 32-bit Windows program under wine32, whose odbc32 is the i386
# unixODBC) made from those of this machine's native programs:
#
#   scripts/odbc32.sh FROM_DIR TO_DIR
#
# FROM_DIR holds odbcinst.ini and odbc.ini; TO_DIR gets the same data sources, each driver library named by its i386
# path: /usr/lib/NATIVE-TRIPLET/odbc/X.so becomes /usr/lib/i386-linux-gnu/odbc/X.so, and MariaDB's libmaodbc.so the
# one scripts/packages.sh unpacks (Debian's odbc-mariadb is not multi-arch). Drivers without an i386 build (the test
# driver "Kri Test Driver*", a native library of the native build) are left out, with every data source that names
# them. A driver whose i386 library is not installed is named /nonexistent/kri-test-absent/i386/X.so, so that its
# tests are reported skipped (tests/CMakeLists.txt). The host's tools (isql) keep using FROM_DIR.
set -euo pipefail

FROM=${1:?usage: odbc32.sh FROM_DIR TO_DIR}
TO=${2:?usage: odbc32.sh FROM_DIR TO_DIR}
readonly I386_LIBDIR=/usr/lib/i386-linux-gnu/odbc
# Where scripts/packages.sh unpacks it.
readonly I386_MARIADB_DIR=/var/lib/kelvarin-repair-indexes/odbc-mariadb-i386
readonly I386_MARIADB_SO=${KRI_I386_MARIADB_SO:-$I386_MARIADB_DIR$I386_LIBDIR/libmaodbc.so}
native_libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)/odbc

mkdir -p "$TO"
chmod 700 "$TO"
# Sections of odbcinst.ini whose driver is native only.
awk -v native="$native_libdir/" -v i386="$I386_LIBDIR/" -v maria="$I386_MARIADB_SO" '
  /^\[/ { skip = ($0 ~ /^\[Kri Test Driver/) }
  skip { next }
  /^(Driver|Setup|RealDriver)=/ {
    key = substr($0, 1, index($0, "="))
    path = substr($0, length(key) + 1)
    if (path ~ /\/libmaodbc\.so$/) path = maria
    else if (index(path, native) == 1) path = i386 substr(path, length(native) + 1)
    # A driver whose i386 build is not installed: named absent, as servers.sh names a missing one.
    if (key == "Driver=" && path !~ /kri-test-absent/ && system("test -f \"" path "\"") != 0) {
      n = split(path, parts, "/")
      path = "/nonexistent/kri-test-absent/i386/" parts[n]
    }
    $0 = key path
  }
  { print }' "$FROM/odbcinst.ini" >"$TO/odbcinst.ini"
awk '/^\[/ { section = $0 } /^Driver=Kri Test Driver/ { drop[section] = 1 } { lines[NR] = $0; sect[NR] = section }
     END { for (i = 1; i <= NR; i++) if (!(sect[i] in drop)) print lines[i] }' "$FROM/odbc.ini" >"$TO/odbc.ini"
chmod 600 "$TO/odbc.ini" "$TO/odbcinst.ini"
