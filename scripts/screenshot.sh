#!/usr/bin/env bash
# Screenshots of the window, title bar included, for the documentation:
#   docs/window-start.png   the window "Repair indexes" as it opens
#   docs/window.png         the same window after a click on "Repareer", once it reads "Alles afgehandeld"
#
#   bash scripts/screenshot.sh [PROGRAM]
#
# PROGRAM defaults to build-demo/ui/qt/KelvarinRepairIndexes, which is then brought up to date first (the same build as
# scripts/demo.sh). Runs under its own Xvfb with openbox as the window manager, with Debian's default openbox settings
# (the frame as a Debian desktop draws it), on a fresh demo database made by scripts/demo.sh --prepare-only in a
# temporary folder; needs no display of its own and touches no user settings. Installs nothing: the tools come with
# scripts/packages.sh.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build-demo
OUT_DIR=$ROOT/docs

die() {
  echo "screenshot.sh: $*" >&2
  exit 1
}

for tool in Xvfb openbox xdotool xprop import sqlite3 timeout; do
  command -v "$tool" >/dev/null || die "$tool is not installed: run scripts/packages.sh as root"
done

if [[ $# -ge 1 ]]; then
  PROGRAM=$(realpath "$1")
else
  PROGRAM=$BUILD_DIR/ui/qt/KelvarinRepairIndexes
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRI_BUILD_TESTS=OFF \
    -DKRI_BUILD_BENCH=OFF >/dev/null || die "configuring $BUILD_DIR failed"
  cmake --build "$BUILD_DIR" --target KelvarinRepairIndexes -j "$(nproc)" >/dev/null || die "building the program failed"
fi
[[ -x "$PROGRAM" ]] || die "$PROGRAM is not built"

TMP=$(mktemp -d -p "${TMPDIR:-/tmp}" kri-screenshot.XXXXXXXX)
PIDS=()
cleanup() {
  local rc=$? i
  trap - EXIT INT TERM HUP
  # The program first, the X server last.
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill "${PIDS[i]}" 2>/dev/null || true
    wait "${PIDS[i]}" 2>/dev/null || true
  done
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

# shoot FILE: the window with its frame, without the chunks that would make every run's file differ.
shoot() {
  import -frame -window "$WID" -strip -define png:exclude-chunks=date,time "$TMP/shot.png"
  mv "$TMP/shot.png" "$OUT_DIR/$1"
  echo "screenshot.sh: wrote docs/$1"
}

Xvfb -displayfd 3 -nolisten tcp -screen 0 400x300x24 3>"$TMP/display" 2>"$TMP/xvfb.log" &
PIDS+=($!)
wait_for 10 grep -q . "$TMP/display" || die "Xvfb gave no display number within 10 s"
DISPLAY=:$(<"$TMP/display")
export DISPLAY

export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$TMP/runtime XDG_CONFIG_HOME=$TMP/config XDG_CACHE_HOME=$TMP/cache XDG_DATA_HOME=$TMP/data
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI

# Debian's own openbox settings (XDG_CONFIG_HOME is empty, so openbox reads /etc/xdg/openbox/rc.xml).
openbox --sm-disable >"$TMP/openbox.log" 2>&1 &
PIDS+=($!)
wm_running() { xprop -root -notype _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 10 wm_running || die "openbox did not start within 10 s"

bash "$ROOT/scripts/demo.sh" --prepare-only "$TMP/demo"
DB=$TMP/demo/kelvarin-demo.db
export ODBCSYSINI=$TMP/demo ODBCINI=$TMP/demo/odbc.ini

"$PROGRAM" >"$TMP/program.log" 2>&1 &
PIDS+=($!)
WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^Repair indexes$' | head -n 1) || true
[[ -n "$WID" ]] || die "no visible window \"Repair indexes\" within 20 s"
sleep 1
mkdir -p "$OUT_DIR"
shoot window-start.png

# The centre of the button "Repareer" (48, 80, 89 x 25 in the client area).
xdotool mousemove --sync --window "$WID" $((48 + 44)) $((80 + 12)) click 1
# tblTreeItem is the last table with work to do; its last row comes just before "Alles afgehandeld".
done_repairing() {
  [[ $(sqlite3 -cmd '.timeout 5000' "$DB" \
    "SELECT (SELECT count(*) FROM tblDocument WHERE DocId = 0) + (SELECT count(*) FROM tblTreeItem WHERE TreeItemId IS NULL)") == 0 ]]
}
wait_for 60 done_repairing || die "the repair did not finish within 60 s of the click"
kill -0 "${PIDS[-1]}" 2>/dev/null || die "the program ended during the run"
sleep 1
shoot window.png
