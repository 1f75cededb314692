#!/usr/bin/env bash
# A screenshot of the Windows program's window under wine, title bar included, for the documentation:
#   docs/window-win32.png   the window "Repair indexes" after a click on "Repareer", once it reads "Alles afgehandeld"
#
#   bash scripts/screenshot-win32.sh [PROGRAM.exe]
#
# PROGRAM.exe defaults to build-win/ui/win32/KelvarinRepairIndexes.exe, which is then brought up to date first (the
# cross build of README's "On Windows"). Runs under its own Xvfb with no window manager (wine draws the frame), in a
# wine prefix of its own copied from build-win's, on a fresh demo database made by scripts/demo.sh --prepare-only in a
# temporary folder; needs no display and touches no user settings. Installs nothing: the tools come with
# scripts/packages.sh.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build-win
WINE_RUN=$ROOT/cmake/wine-run.sh
OUT=$ROOT/docs/window-win32.png

die() {
  echo "screenshot-win32.sh: $*" >&2
  exit 1
}

for tool in Xvfb xdotool import sqlite3 timeout wine; do
  command -v "$tool" >/dev/null || die "$tool is not installed: run scripts/packages.sh as root"
done

if [[ $# -ge 1 ]]; then
  PROGRAM=$(realpath "$1")
else
  PROGRAM=$BUILD_DIR/ui/win32/KelvarinRepairIndexes.exe
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null ||
    die "configuring $BUILD_DIR failed"
  cmake --build "$BUILD_DIR" --target KelvarinRepairIndexes -j "$(nproc)" >/dev/null || die "building the program failed"
fi
[[ -f "$PROGRAM" ]] || die "$PROGRAM is not built"

TMP=$(mktemp -d -p "${TMPDIR:-/tmp}" kri-screenshot-win32.XXXXXXXX)
XVFB_PID=
APP_PID=
PREFIX=
# shellcheck disable=SC2317  # called through the trap
cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  if [[ -n "$APP_PID" ]]; then
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
  [[ -n "$PREFIX" ]] && "$WINE_RUN" --stop "$PREFIX"
  if [[ -n "$XVFB_PID" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  if [[ $rc -ne 0 ]]; then
    for log in "$TMP"/*.log; do
      [[ -s "$log" ]] && { echo "--- $(basename "$log"):"; cat "$log"; } >&2
    done
  fi
  rm -rf "$TMP"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after SECONDS.
wait_for() {
  local tries=$(($1 * 10))
  shift
  while ! "$@" >/dev/null 2>&1; do
    ((--tries > 0)) || return 1
    sleep 0.1
  done
}

Xvfb -displayfd 3 -nolisten tcp -screen 0 400x300x24 3>"$TMP/display" 2>"$TMP/xvfb.log" &
XVFB_PID=$!
wait_for 10 grep -q . "$TMP/display" || die "Xvfb gave no display number within 10 s"
DISPLAY=:$(<"$TMP/display")
export DISPLAY

PREFIX=$TMP/prefix
"$WINE_RUN" --copy "$BUILD_DIR/wine/prefix" "$PREFIX" || die "no wine prefix"
bash "$ROOT/scripts/demo.sh" --prepare-only "$TMP/demo" || die "scripts/demo.sh --prepare-only failed"

# The program says on standard error where its client area starts and when the run is done (ui/win32/test_trace.h).
KRI_WINDOW_TRACE=1 ODBCSYSINI=$TMP/demo ODBCINI=$TMP/demo/odbc.ini "$WINE_RUN" "$PREFIX" "$PROGRAM" >"$TMP/program.log" 2>&1 &
APP_PID=$!
WID=$(timeout 60 xdotool search --sync --onlyvisible --name '^Repair indexes$' | head -n 1) || true
[[ -n "$WID" ]] || die "no window \"Repair indexes\" within 60 s"
wait_for 10 grep -q '^trace: client ' "$TMP/program.log" || die "the program traced no geometry"
read -r X Y < <(sed -nE 's/^trace: client 185x146 dpi 96 at ([0-9]+),([0-9]+) .*/\1 \2/p' "$TMP/program.log")
[[ -n "${Y:-}" ]] || die "not the window at 96 dpi: $(grep -m 1 '^trace: client' "$TMP/program.log")"
xdotool mousemove --sync --window "$WID" $((X + 92)) $((Y + 92)) click 1
wait_for 60 grep -qx 'trace: label Alles afgehandeld' "$TMP/program.log" || die "the run did not finish within 60 s"
# The pointer off the button, so that it is drawn as it rests.
xdotool mousemove 0 0
sleep 1
import -window "$WID" -strip -define png:exclude-chunks=date,time "$TMP/shot.png"
mv "$TMP/shot.png" "$OUT"
echo "screenshot-win32.sh: wrote docs/window-win32.png"
