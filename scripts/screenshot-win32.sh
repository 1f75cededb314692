#!/usr/bin/env bash
# A screenshot of the Windows program's window under wine, title bar included, for the documentation:
#   docs/window-win32.png   the window "Repair indexes" after a click on "Repareer", once it reads "Alles afgehandeld"
#
#   bash scripts/screenshot-win32.sh [PROGRAM.exe]
#
# PROGRAM.exe defaults to build-win/program/win32/KelvarinRepairIndexes.exe, which is then brought up to date first (the
# cross build of README's "On Windows"). Runs under its own Xvfb with no window manager (wine draws the frame), in a
# wine prefix of its own copied from build-win's, on a fresh demo database made by scripts/demo.sh --prepare-only in a
# temporary folder; needs no display and touches no user settings. Installs nothing: the tools come with
# scripts/packages.sh.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build-win
WINE_RUN=$ROOT/cmake/wine-run.sh
OUT=$ROOT/docs/window-win32.png

# shellcheck source=../tests/lib/x_session.sh
source "$ROOT/tests/lib/x_session.sh"
SESSION_PREFIX=screenshot-win32.sh
die() { fail "$@"; }
need_tools Xvfb xdotool import sqlite3 timeout wine

if [[ $# -ge 1 ]]; then
  PROGRAM=$(realpath "$1")
else
  PROGRAM=$BUILD_DIR/program/win32/KelvarinRepairIndexes.exe
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null ||
    die "configuring $BUILD_DIR failed"
  cmake --build "$BUILD_DIR" --target KelvarinRepairIndexes -j "$(nproc)" >/dev/null || die "building the program failed"
fi
[[ -f "$PROGRAM" ]] || die "$PROGRAM is not built"

session_begin screenshot-win32
TMP=$SESSION_TMP
x_display 400x300

PREFIX=$TMP/prefix
wine_prefix_copy "$WINE_RUN" "$BUILD_DIR/wine/prefix" "$PREFIX" || die "no wine prefix"
bash "$ROOT/scripts/demo.sh" --prepare-only "$TMP/demo" || die "scripts/demo.sh --prepare-only failed"

# The program says on standard error where its client area starts and when the run is done (ui/win32/test_trace.h).
KRI_WINDOW_TRACE=1 ODBCSYSINI=$TMP/demo ODBCINI=$TMP/demo/odbc.ini "$WINE_RUN" "$PREFIX" "$PROGRAM" >"$TMP/program.log" 2>&1 &
APP_PID=$!
track "$APP_PID"
WID=$(x_window 'Repair indexes' 60)
wait_for 10 grep -q '^trace: client ' "$TMP/program.log" || die "the program traced no geometry"
read -r X Y < <(sed -nE 's/^trace: client [0-9]+x[0-9]+ dpi 96 at ([0-9]+),([0-9]+) .*/\1 \2/p' "$TMP/program.log")
[[ -n "${Y:-}" ]] || die "not the window at 96 dpi: $(grep -m 1 '^trace: client' "$TMP/program.log")"
click_repareer "$WID" "$X" "$Y"
wait_for 60 grep -qx 'trace: label Alles afgehandeld' "$TMP/program.log" || die "the run did not finish within 60 s"
# The pointer off the button, so that it is drawn as it rests.
xdotool mousemove 0 0
sleep 1
import -window "$WID" -strip -define png:exclude-chunks=date,time "$TMP/shot.png"
mv "$TMP/shot.png" "$OUT"
echo "screenshot-win32.sh: wrote docs/window-win32.png"
