#!/usr/bin/env bash
# Screenshots of the window, title bar included, for the documentation:
#   docs/window-start.png   the window "Repair indexes" as it opens
#   docs/window.png         the same window after a click on "Repareer", once it reads "Alles afgehandeld"
#
#   bash scripts/screenshot.sh [PROGRAM]
#
# PROGRAM defaults to build-demo/program/qt/KelvarinRepairIndexes, which is then brought up to date first (the same build as
# scripts/demo.sh). Runs under its own Xvfb with openbox as the window manager, with Debian's default openbox settings
# (the frame as a Debian desktop draws it), on a fresh demo database made by scripts/demo.sh --prepare-only in a
# temporary folder; needs no display of its own and touches no user settings. Installs nothing: the tools come with
# scripts/packages.sh.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build-demo
OUT_DIR=$ROOT/docs

# shellcheck source=../tests/lib/x_session.sh
source "$ROOT/tests/lib/x_session.sh"
SESSION_PREFIX=screenshot.sh
die() { fail "$@"; }
need_tools Xvfb openbox xdotool xprop import sqlite3 timeout

if [[ $# -ge 1 ]]; then
  PROGRAM=$(realpath "$1")
else
  PROGRAM=$BUILD_DIR/program/qt/KelvarinRepairIndexes
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRI_BUILD_TESTS=OFF \
    -DKRI_BUILD_BENCH=OFF >/dev/null || die "configuring $BUILD_DIR failed"
  cmake --build "$BUILD_DIR" --target KelvarinRepairIndexes -j "$(nproc)" >/dev/null || die "building the program failed"
fi
[[ -x "$PROGRAM" ]] || die "$PROGRAM is not built"

session_begin screenshot
TMP=$SESSION_TMP

# shoot FILE: the window with its frame, without the chunks that would make every run's file differ.
shoot() {
  import -frame -window "$WID" -strip -define png:exclude-chunks=date,time "$TMP/shot.png"
  mv "$TMP/shot.png" "$OUT_DIR/$1"
  echo "screenshot.sh: wrote docs/$1"
}

x_display 400x300
x_openbox

bash "$ROOT/scripts/demo.sh" --prepare-only "$TMP/demo"
DB=$TMP/demo/kelvarin-demo.db
export ODBCSYSINI=$TMP/demo ODBCINI=$TMP/demo/odbc.ini

"$PROGRAM" >"$TMP/program.log" 2>&1 &
APP_PID=$!
track "$APP_PID"
WID=$(x_window 'Repair indexes')
# The first paint done, and openbox's frame drawn: nothing to wait on but time.
sleep 1
mkdir -p "$OUT_DIR"
shoot window-start.png

click_repareer "$WID"
# tblTreeItem is the last table with work to do; its last row comes just before "Alles afgehandeld".
done_repairing() {
  [[ $(sqlite3 -cmd '.timeout 5000' "$DB" \
    "SELECT (SELECT count(*) FROM tblDocument WHERE DocId = 0) + (SELECT count(*) FROM tblTreeItem WHERE TreeItemId IS NULL)") == 0 ]]
}
wait_for 60 done_repairing || fail "the repair did not finish within 60 s of the click"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended during the run"
sleep 1
shoot window.png
