#!/usr/bin/env bash
# End to end: the Debian package, made, installed, run and removed on this machine.
#
#   deb_package_test.sh BUILD_DIR VERSION DEMO_SH
#
# Makes the package with `cpack -G DEB` from BUILD_DIR and checks what it holds (the stripped program, the desktop
# entry, the five icons and the metainfo, nothing else), its Depends (derived from the program's libraries) and its
# Recommends (the three ODBC drivers), and that lintian finds no error or warning in it (the manual page, copyright
# file and changelog there). Then, as root: `apt-get install ./the.deb`, the installed program under its own
# Xvfb with Debian's default openbox on a fresh demo database (one click on "Repareer" must repair it, alt+F4 ends it
# with status 0), and `apt-get remove --purge`, after which the installed packages are as they were and no file or
# folder of the package is left. Removes the package again whatever fails. Fails (never skips) when not root.
set -euo pipefail

BUILD_DIR=${1:?usage: deb_package_test.sh BUILD_DIR VERSION DEMO_SH}
VERSION=${2:?usage: deb_package_test.sh BUILD_DIR VERSION DEMO_SH}
DEMO_SH=${3:?usage: deb_package_test.sh BUILD_DIR VERSION DEMO_SH}
readonly PACKAGE=kelvarin-repair-indexes
readonly PROGRAM=/usr/bin/KelvarinRepairIndexes
# Another apt run on the machine (a package installation of another test run) is waited for, not failed on.
readonly APT=(apt-get -y -q -o DPkg::Lock::Timeout=300)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[[ $(id -u) -eq 0 ]] || fail "installing the package needs root: run the tests as root (scripts/test.sh)"
for tool in cpack dpkg-deb apt-get file Xvfb openbox xdotool xprop sqlite3 timeout desktop-file-validate \
  appstreamcli lintian; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (see scripts/packages.sh)"
done
if dpkg-query -W -f='${db:Status-Status}' "$PACKAGE" 2>/dev/null | grep -qx installed; then
  fail "$PACKAGE is installed already: remove it first (apt-get remove --purge $PACKAGE)"
fi

TMP=$(mktemp -d -p "${TMPDIR:-/tmp}" kri-deb.XXXXXXXX)
PIDS=()
INSTALLED=0
cleanup() {
  local rc=$? i
  trap - EXIT INT TERM HUP
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill "${PIDS[i]}" 2>/dev/null || true
    wait "${PIDS[i]}" 2>/dev/null || true
  done
  if [[ $INSTALLED -eq 1 ]]; then
    "${APT[@]}" remove --purge "$PACKAGE" >>"$TMP/apt.log" 2>&1 || echo "could not remove $PACKAGE again" >&2
  fi
  if [[ $rc -ne 0 ]]; then
    for log in "$TMP"/*.log; do
      [[ -s "$log" ]] && { echo "--- $(basename "$log"):"; tail -n 40 "$log"; } >&2
    done
  fi
  rm -rf "$TMP"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

expect() {
  [[ "$2" == "$3" ]] || fail "$1: expected '$3', got '$2'"
}

# --- the package ---------------------------------------------------------------------------------------------------
(cd "$TMP" && cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB) >"$TMP/cpack.log" 2>&1 || fail "cpack -G DEB failed"
DEB=$TMP/${PACKAGE}_${VERSION}_$(dpkg --print-architecture).deb
[[ -f "$DEB" ]] || fail "cpack made no $(basename "$DEB"): $(ls "$TMP")"

expect "Package" "$(dpkg-deb -f "$DEB" Package)" "$PACKAGE"
expect "Version" "$(dpkg-deb -f "$DEB" Version)" "$VERSION"
expect "Recommends" "$(dpkg-deb -f "$DEB" Recommends)" "libsqliteodbc, odbc-postgresql, odbc-mariadb"
depends=$(dpkg-deb -f "$DEB" Depends)
for library in libodbc2 libqt6widgets6 libqt6gui6 libqt6core6 libxcb1 libstdc++6 libc6; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] || fail "Depends lacks $library: $depends"
done

files=$(dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
expected="$PROGRAM
/usr/share/applications/$PACKAGE.desktop
/usr/share/icons/hicolor/128x128/apps/$PACKAGE.png
/usr/share/icons/hicolor/16x16/apps/$PACKAGE.png
/usr/share/icons/hicolor/32x32/apps/$PACKAGE.png
/usr/share/icons/hicolor/48x48/apps/$PACKAGE.png
/usr/share/icons/hicolor/64x64/apps/$PACKAGE.png
/usr/share/metainfo/$PACKAGE.metainfo.xml
/usr/share/man/man1/KelvarinRepairIndexes.1.gz
/usr/share/doc/$PACKAGE/README.md
/usr/share/doc/$PACKAGE/copyright
/usr/share/doc/$PACKAGE/changelog.gz"
expect "the package's files" "$files" "$(sort <<<"$expected")"
# Debian's own checks, at their default level: not one error or warning.
lintian_out=$(lintian --tag-display-limit 0 "$DEB" 2>&1 | grep -v '^running with root privileges' || true)
if grep -q '^[EW]: ' <<<"$lintian_out"; then fail "lintian: $lintian_out"; fi
man_page=$(dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/man/man1/KelvarinRepairIndexes.1.gz | gzip -dc)
for section in NAME SYNOPSIS DESCRIPTION '"THE DATA SOURCE"' '"EXIT STATUS"' ENVIRONMENT FILES; do
  grep -qx "\.SH $section" <<<"$man_page" || fail "the manual page has no section $section"
done
dpkg-deb -x "$DEB" "$TMP/contents"
file "$TMP/contents$PROGRAM" | grep -q ', stripped' ||
  fail "the program is not stripped: $(file "$TMP/contents$PROGRAM")"

# --- installed -----------------------------------------------------------------------------------------------------
# Folders the package would create: they must go again with it.
new_dirs=()
while read -r dir; do
  [[ -e "$dir" ]] || new_dirs+=("$dir")
done < <(dpkg-deb -c "$DEB" | awk '$1 ~ /^d/ { sub(/^\./, "", $6); sub(/\/$/, "", $6); if ($6 != "") print $6 }')
packages_before=$(dpkg-query -W -f='${Package} ${Version} ${db:Status-Status}\n' | sort)

INSTALLED=1
(cd "$TMP" && "${APT[@]}" install "./$(basename "$DEB")") >"$TMP/apt.log" 2>&1 ||
  fail "apt-get install ./$(basename "$DEB") failed"
expect "the package's state" "$(dpkg-query -W -f='${db:Status-Status}' "$PACKAGE")" installed
[[ -x "$PROGRAM" ]] || fail "$PROGRAM is not installed"
desktop-file-validate "/usr/share/applications/$PACKAGE.desktop" || fail "the installed desktop entry does not validate"
appstreamcli validate --pedantic --no-net "/usr/share/metainfo/$PACKAGE.metainfo.xml" >"$TMP/appstream.log" 2>&1 ||
  fail "the installed metainfo does not validate"

# --- the installed program on the demo database --------------------------------------------------------------------
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$TMP/display" 2>"$TMP/xvfb.log" &
PIDS+=($!)
wait_for 10 grep -q . "$TMP/display" || fail "Xvfb gave no display number within 10 s"
DISPLAY=:$(<"$TMP/display")
export DISPLAY DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$TMP/runtime XDG_CONFIG_HOME=$TMP/config XDG_CACHE_HOME=$TMP/cache XDG_DATA_HOME=$TMP/data
export XDG_STATE_HOME=$TMP/state
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI
openbox --sm-disable >"$TMP/openbox.log" 2>&1 &
PIDS+=($!)
wm_running() { xprop -root -notype _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 10 wm_running || fail "openbox did not start within 10 s"

bash "$DEMO_SH" --prepare-only "$TMP/demo" || fail "scripts/demo.sh --prepare-only failed"
DB=$TMP/demo/kelvarin-demo.db
ODBCSYSINI=$TMP/demo ODBCINI=$TMP/demo/odbc.ini "$PROGRAM" >"$TMP/program.log" 2>&1 &
APP_PID=$!
WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^Repair indexes$' | head -n 1) || true
[[ -n "$WID" ]] || fail "the installed program showed no window \"Repair indexes\" within 20 s"
xdotool mousemove --sync --window "$WID" $((48 + 44)) $((80 + 12)) click 1
repaired() {
  [[ $(sqlite3 -cmd '.timeout 5000' "$DB" "SELECT (SELECT count(*) FROM tblDocument WHERE DocId = 0) +
                                                  (SELECT count(*) FROM tblTreeItem WHERE TreeItemId IS NULL)") == 0 ]]
}
wait_for 60 repaired || fail "the installed program did not repair the demo database within 60 s of the click"
sleep 0.5
xdotool windowactivate --sync "$WID" key --clearmodifiers alt+F4
timeout 20 tail --pid="$APP_PID" -f /dev/null || fail "the installed program did not end on alt+F4"
status=0
wait "$APP_PID" || status=$?
expect "the installed program's exit status" "$status" 0

# --- removed, with nothing left behind -----------------------------------------------------------------------------
"${APT[@]}" remove --purge "$PACKAGE" >>"$TMP/apt.log" 2>&1 || fail "apt-get remove --purge $PACKAGE failed"
INSTALLED=0
packages_after=$(dpkg-query -W -f='${Package} ${Version} ${db:Status-Status}\n' | sort)
expect "the installed packages after the removal" "$packages_after" "$packages_before"
while read -r path; do
  [[ ! -e "$path" ]] || fail "$path is left behind"
done <<<"$files"
for dir in "${new_dirs[@]}"; do
  [[ ! -e "$dir" ]] || fail "the folder $dir is left behind"
done
echo "PASS: $(basename "$DEB") installs, repairs the demo database, and goes again without a trace"
