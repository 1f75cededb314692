#!/usr/bin/env bash
# End to end: the Debian package, made and checked, then installed, run and removed in a private root that nothing of
# this machine sees.
#
#   deb_package_test.sh BUILD_DIR VERSION DEMO_SH
#
# Makes the package with `cpack -G DEB` from BUILD_DIR and checks what it holds (the stripped program, the desktop
# entry, the five icons, the metainfo and its lintian override, nothing else), its Depends (derived from the program's
# libraries) and its Recommends (the three ODBC drivers), and that lintian finds no error or warning in it (the manual
# page, copyright file and changelog there). Then, as root, in a mount namespace of its own (unshare --mount) where
# /usr, /etc and /var are overlays whose writes go to a tmpfs of that namespace: the package purged first when this
# machine has it installed (an operator's installation), `apt-get install ./the.deb`, the installed program under its
# own Xvfb with Debian's default openbox on a fresh demo database (one click on "Repareer" must repair it, alt+F4 ends
# it with status 0), and `apt-get remove --purge`, after which the installed packages are as they were and no file or
# folder of the package is left. The namespace and its writes go with its last process: afterwards the machine's state
# of the package and its files are as before, installed or not. Fails when not root; exits 77 (ctest's skip), after the
# checks of the package, where the machine allows no mount namespace (unshare --mount).
#
# The part in the private root is this script again, run by itself under unshare: deb_package_test.sh --private-root
# DEB DEMO_SH LAYERS (LAYERS: an empty folder, where it mounts the tmpfs).
set -euo pipefail

readonly PACKAGE=kelvarin-repair-indexes
readonly PROGRAM=/usr/bin/KelvarinRepairIndexes
# The folders dpkg, apt and the packages' triggers write to (the desktop database, the icon cache, man-db, ldconfig).
readonly PRIVATE_DIRS=(/usr /etc /var)
readonly APT=(apt-get -y -q -o DPkg::Lock::Timeout=300)
# For dpkg-query: with a second architecture on (i386), a bare name may be ambiguous.
QUALIFIED=$PACKAGE:$(dpkg --print-architecture)
readonly QUALIFIED

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"

[[ $(id -u) -eq 0 ]] || fail "installing the package needs root: run the tests as root (scripts/test.sh)"
need_tools cpack dpkg-deb apt-get file Xvfb openbox xdotool xprop sqlite3 timeout desktop-file-validate \
  appstreamcli lintian unshare mount

expect() {
  [[ "$2" == "$3" ]] || fail "$1: expected '$3', got '$2'"
}
installed() { dpkg-query -W -f='${db:Status-Status}' "$QUALIFIED" 2>/dev/null | grep -qx installed; }

# files_of DEB: the files the package holds, one a line, sorted.
files_of() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort; }

# dpkg_busy: a dpkg or apt of this machine holds dpkg's lock (/proc/locks), or left a transaction unfinished.
dpkg_busy() {
  local lock inode
  for lock in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock; do
    [[ -e $lock ]] || continue
    inode=$(stat -c %i "$lock")
    awk -v inode="$inode" '{ n = split($6, id, ":"); if (id[n] == inode) found = 1 } END { exit !found }' /proc/locks &&
      return 0
  done
  compgen -G '/var/lib/dpkg/updates/0*' >/dev/null
}

# snapshot_dpkg DIR: a copy of dpkg's database in DIR, taken while no dpkg of this machine changed it.
snapshot_dpkg() {
  local tries stamp
  for ((tries = 0; tries < 600; tries++)); do
    if ! dpkg_busy; then
      stamp=$(stat -c '%y %s' /var/lib/dpkg/status)
      rm -rf "$1"
      cp -a /var/lib/dpkg "$1"
      ! dpkg_busy && [[ $(stat -c '%y %s' /var/lib/dpkg/status) == "$stamp" ]] && return 0
    fi
    sleep 0.5
  done
  fail "dpkg of this machine was busy for 5 minutes"
}

# in_private_root DEB DEMO_SH LAYERS: install, run and remove, in the mount namespace this runs in.
in_private_root() {
  local deb=$1 demo_sh=$2 layers=$3 dir name files
  session_begin deb-root
  TMP=$SESSION_TMP
  # The layers' tmpfs and the overlays are this namespace's alone (its mounts are private) and go with it.
  mount -t tmpfs -o mode=700 kri-deb-layers "$layers" || fail "cannot mount a tmpfs at $layers"
  # dpkg's database this namespace's own from a moment no dpkg of the machine was changing it: an apt run on the
  # machine meanwhile (an operator's, another test's) changes nothing of it here.
  snapshot_dpkg "$layers/dpkg"
  for dir in "${PRIVATE_DIRS[@]}"; do
    name=${dir#/}
    mkdir "$layers/$name" "$layers/$name.work"
    mount -t overlay kri-deb-root -o "lowerdir=$dir,upperdir=$layers/$name,workdir=$layers/$name.work" "$dir" ||
      fail "cannot lay an overlay over $dir"
  done
  mount --bind "$layers/dpkg" /var/lib/dpkg || fail "cannot put the copy of dpkg's database in place"
  # An operator's installation, gone here only.
  if installed; then
    "${APT[@]}" remove --purge "$PACKAGE" >"$TMP/apt.log" 2>&1 ||
      fail "apt-get remove --purge of the machine's own $PACKAGE failed in the private root"
    echo "this machine has $PACKAGE installed: purged in the private root first"
  fi
  files=$(files_of "$deb")

  # --- installed ---------------------------------------------------------------------------------------------------
  # Folders the package would create: they must go again with it.
  local new_dirs=() packages_before packages_after path DB APP_PID WID
  while read -r dir; do
    [[ -e "$dir" ]] || new_dirs+=("$dir")
  done < <(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ { sub(/^\./, "", $6); sub(/\/$/, "", $6); if ($6 != "") print $6 }')
  packages_before=$(dpkg-query -W -f='${Package} ${Version} ${db:Status-Status}\n' | sort)

  (cd "$(dirname "$deb")" && "${APT[@]}" install "./$(basename "$deb")") >>"$TMP/apt.log" 2>&1 ||
    fail "apt-get install ./$(basename "$deb") failed"
  expect "the package's state" "$(dpkg-query -W -f='${db:Status-Status}' "$QUALIFIED")" installed
  [[ -x "$PROGRAM" ]] || fail "$PROGRAM is not installed"
  desktop-file-validate "/usr/share/applications/$PACKAGE.desktop" || fail "the installed desktop entry does not validate"
  appstreamcli validate --pedantic --no-net "/usr/share/metainfo/$PACKAGE.metainfo.xml" >"$TMP/appstream.log" 2>&1 ||
    fail "the installed metainfo does not validate"

  # --- the installed program on the demo database ------------------------------------------------------------------
  x_display 640x480
  x_openbox

  bash "$demo_sh" --prepare-only "$TMP/demo" || fail "scripts/demo.sh --prepare-only failed"
  DB=$TMP/demo/kelvarin-demo.db
  ODBCSYSINI=$TMP/demo ODBCINI=$TMP/demo/odbc.ini "$PROGRAM" >"$TMP/program.log" 2>&1 &
  APP_PID=$!
  track "$APP_PID"
  WID=$(x_window 'Repair indexes')
  click_repareer "$WID"
  repaired() {
    [[ $(sqlite3 -cmd '.timeout 5000' "$DB" "SELECT (SELECT count(*) FROM tblDocument WHERE DocId = 0) +
                                                    (SELECT count(*) FROM tblTreeItem WHERE TreeItemId IS NULL)") == 0 ]]
  }
  wait_for 60 repaired || fail "the installed program did not repair the demo database within 60 s of the click"
  # The last row is saved a moment before the run ends; a close during the run would stop it. The run's journal says
  # when it has ended.
  wait_for 60 journal_ended finished || fail "the run's journal has no end 'finished' 60 s after the repair"
  xdotool windowactivate --sync "$WID" key --clearmodifiers alt+F4
  wait_exit "$APP_PID" 60
  expect "the installed program's exit status" "$STATUS" 0

  # --- removed, with nothing left behind ---------------------------------------------------------------------------
  "${APT[@]}" remove --purge "$PACKAGE" >>"$TMP/apt.log" 2>&1 || fail "apt-get remove --purge $PACKAGE failed"
  packages_after=$(dpkg-query -W -f='${Package} ${Version} ${db:Status-Status}\n' | sort)
  expect "the installed packages after the removal" "$packages_after" "$packages_before"
  while read -r path; do
    [[ ! -e "$path" ]] || fail "$path is left behind"
  done <<<"$files"
  for dir in "${new_dirs[@]}"; do
    [[ ! -e "$dir" ]] || fail "the folder $dir is left behind"
  done
  echo "in the private root: $(basename "$deb") installed, repaired the demo database, and went again without a trace"
}

if [[ ${1:-} == --private-root ]]; then
  in_private_root "${2:?}" "${3:?}" "${4:?}"
  exit 0
fi

BUILD_DIR=${1:?usage: deb_package_test.sh BUILD_DIR VERSION DEMO_SH}
VERSION=${2:?usage: deb_package_test.sh BUILD_DIR VERSION DEMO_SH}
DEMO_SH=${3:?usage: deb_package_test.sh BUILD_DIR VERSION DEMO_SH}
session_begin deb
TMP=$SESSION_TMP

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

files=$(files_of "$DEB")
expected="$PROGRAM
/usr/share/applications/$PACKAGE.desktop
/usr/share/icons/hicolor/128x128/apps/$PACKAGE.png
/usr/share/icons/hicolor/16x16/apps/$PACKAGE.png
/usr/share/icons/hicolor/32x32/apps/$PACKAGE.png
/usr/share/icons/hicolor/48x48/apps/$PACKAGE.png
/usr/share/icons/hicolor/64x64/apps/$PACKAGE.png
/usr/share/metainfo/$PACKAGE.metainfo.xml
/usr/share/lintian/overrides/$PACKAGE
/usr/share/man/man1/KelvarinRepairIndexes.1.gz
/usr/share/man/nl/man1/KelvarinRepairIndexes.1.gz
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
man_page_nl=$(dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/man/nl/man1/KelvarinRepairIndexes.1.gz | gzip -dc)
for section in NAAM OVERZICHT BESCHRIJVING '"DE GEGEVENSBRON"' AFSLUITWAARDE OMGEVING BESTANDEN VOORBEELDEN \
  '"FOUTEN MELDEN"'; do
  grep -qx "\.SH $section" <<<"$man_page_nl" || fail "the Dutch manual page has no section $section"
done
dpkg-deb -x "$DEB" "$TMP/contents"
file "$TMP/contents$PROGRAM" | grep -q ', stripped' ||
  fail "the program is not stripped: $(file "$TMP/contents$PROGRAM")"


# --- installed, run and removed, in a private root -----------------------------------------------------------------
# What the machine has of the package: its state and its files, as they must be again afterwards.
machine_state() {
  local path
  dpkg-query -W -f='${db:Status-Status} ${Version}\n' "$QUALIFIED" 2>/dev/null || echo "not known to dpkg"
  while read -r path; do
    if [[ -e $path ]]; then echo "$path $(sha256sum <"$path")"; else echo "$path absent"; fi
  done <<<"$files"
}
state_before=$(machine_state)
# Without a mount namespace of its own (a container that may not make one) the package is not installed at all.
if ! probe=$(unshare --mount --propagation private true 2>&1); then
  echo "deb_package_test.sh: SKIPPED: the package was made and checked, but this machine gives the test no mount" \
    "namespace of its own to install it in (unshare --mount: $probe)"
  SESSION_LOG_LINES=0
  exit 77
fi
mkdir "$TMP/layers"
unshare --mount --propagation private bash "${BASH_SOURCE[0]}" --private-root "$DEB" "$DEMO_SH" "$TMP/layers" ||
  fail "the package's installation, run or removal in the private root failed (above)"
expect "this machine's $PACKAGE after the test" "$(machine_state)" "$state_before"
echo "PASS: $(basename "$DEB") installs, repairs the demo database, and goes again without a trace; this machine's" \
  "own state of the package is untouched"
