#!/usr/bin/env bash
# End to end: the error box of the built program when the driver's message is about 5,000 characters long (a trigger
# on the test servers' PostgreSQL fails the first row's update; tests/e2e/long_message_db.sh), on an 800x600 and a
# 1024x768 screen under Xvfb with Debian's default openbox. For each screen and each message (one word of ASCII,
# words with spaces, one word of 'Ünïcødé✓fout'): the box "KelvarinRepairIndexes" lies on the screen with its frame
# (the title bar included), a real click on its OK button (where the box traces it) dismisses it, the program ends
# with status 1, and standard error carries the report once, with the message.
#
#   error_box_test.sh PROGRAM LONG_MESSAGE_DB_SH
#
# KRI_SCREENSHOT_DIR: when set, a screenshot of each box is left there (qt-SCREEN-KIND.png), to look at.
# Needs Xvfb, openbox, xdotool, xwininfo, xprop and isql; fails (never skips) when one is missing.
set -euo pipefail

PROGRAM=${1:?usage: error_box_test.sh PROGRAM LONG_MESSAGE_DB_SH}
# shellcheck source=/dev/null
source "${2:?usage: error_box_test.sh PROGRAM LONG_MESSAGE_DB_SH}"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in Xvfb openbox xdotool xwininfo xprop isql timeout; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (see scripts/packages.sh)"
done
[[ -x "$PROGRAM" ]] || fail "the program $PROGRAM is not built"
[[ -z ${KRI_SCREENSHOT_DIR:-} ]] || command -v import >/dev/null || fail "import (imagemagick) is not installed"

TMP=$(mktemp -d -p "${TMPDIR:-/tmp}" kri-box.XXXXXXXX)
XVFB_PID=
WM_PID=
APP_PID=
stop() {
  [[ -n "$1" ]] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  stop "$APP_PID"
  stop "$WM_PID"
  stop "$XVFB_PID"
  long_message_teardown
  if [[ $rc -ne 0 && -s "$TMP/program.log" ]]; then
    echo "--- the program's output (first 2,000 bytes):" >&2
    head -c 2000 "$TMP/program.log" >&2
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
    sleep 0.1
  done
}

export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$TMP/runtime XDG_CONFIG_HOME=$TMP/config XDG_CACHE_HOME=$TMP/cache XDG_DATA_HOME=$TMP/data
export XDG_STATE_HOME=$TMP/state
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI
long_message_prepare "${KRI_TEST_SERVERS:-}" "$TMP/odbc"
export ODBCSYSINI=$TMP/odbc ODBCINI=$TMP/odbc/odbc.ini

start_screen() {
  stop "$WM_PID"
  stop "$XVFB_PID"
  : >"$TMP/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "${1}x24" 3>"$TMP/display" 2>"$TMP/xvfb.log" &
  XVFB_PID=$!
  wait_for 10 grep -q . "$TMP/display" || fail "Xvfb gave no display number within 10 s"
  DISPLAY=:$(<"$TMP/display")
  export DISPLAY
  openbox --sm-disable >"$TMP/openbox.log" 2>&1 &
  WM_PID=$!
  wm_running() { xprop -root -notype _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  wait_for 10 wm_running || fail "openbox did not start within 10 s"
}

# check_box SCREEN KIND: one run that fails with the message of KIND, its box checked and dismissed.
check_box() {
  local screen=$1 kind=$2 wid box width height x y left right top bottom ok_x ok_y status=0
  local screen_w=${screen%x*} screen_h=${screen#*x}
  long_message_setup "$kind"
  KRI_WINDOW_TRACE=1 "$PROGRAM" >"$TMP/program.log" 2>&1 &
  APP_PID=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Repair indexes$' | head -n 1) || true
  [[ -n "$wid" ]] || fail "$screen $kind: no visible window \"Repair indexes\" within 20 s"
  xdotool mousemove --sync --window "$wid" 92 92 click 1
  box=$(timeout 30 xdotool search --sync --onlyvisible --name '^KelvarinRepairIndexes$' | head -n 1) || true
  [[ -n "$box" ]] || fail "$screen $kind: no error box \"KelvarinRepairIndexes\" within 30 s"
  framed() { [[ -n $(xprop -id "$box" _NET_FRAME_EXTENTS | sed -n 's/.* = //p') ]]; }
  wait_for 5 framed || fail "$screen $kind: openbox did not frame the box"
  sleep 0.3  # openbox may still move it into place
  IFS=', ' read -r left right top bottom < <(xprop -id "$box" _NET_FRAME_EXTENTS | sed -n 's/.* = //p')
  x=$(xwininfo -id "$box" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$box" | sed -n 's/.*Absolute upper-left Y: *//p')
  width=$(xwininfo -id "$box" | sed -n 's/^ *Width: *//p')
  height=$(xwininfo -id "$box" | sed -n 's/^ *Height: *//p')
  local frame="$((x - left)),$((y - top)) $((width + left + right))x$((height + top + bottom))"
  echo "$screen $kind: box $frame (frame included)"
  ((x - left >= 0 && y - top >= 0 && x + width + right <= screen_w && y + height + bottom <= screen_h)) ||
    fail "$screen $kind: the box ($frame, frame included) is not inside the screen $screen"
  ((width >= 300)) || fail "$screen $kind: the box is only $width pixels wide"
  if [[ -n ${KRI_SCREENSHOT_DIR:-} ]]; then
    mkdir -p "$KRI_SCREENSHOT_DIR"
    import -window root "$KRI_SCREENSHOT_DIR/qt-$screen-$kind.png"
  fi
  wait_for 5 grep -q '^trace: box ok ' "$TMP/program.log" || fail "$screen $kind: the box traced no OK button"
  read -r ok_x ok_y < <(sed -n 's/^trace: box ok \([0-9]*\),\([0-9]*\)$/\1 \2/p' "$TMP/program.log")
  ((ok_x > 0 && ok_x < width && ok_y > 0 && ok_y < height)) ||
    fail "$screen $kind: the OK button ($ok_x,$ok_y) is outside the box (${width}x$height)"
  sleep 0.3
  kill -0 "$APP_PID" 2>/dev/null || fail "$screen $kind: the program ended while its box was up"
  xdotool mousemove --sync --window "$box" "$ok_x" "$ok_y" click 1
  timeout 20 tail --pid="$APP_PID" -f /dev/null || fail "$screen $kind: a click on OK did not end the program"
  wait "$APP_PID" || status=$?
  APP_PID=
  [[ $status -eq 1 ]] || fail "$screen $kind: exit status $status after the box, expected 1"
  [[ $(grep -c '^KelvarinRepairIndexes: Het repareren is afgebroken' "$TMP/program.log") -eq 1 ]] ||
    fail "$screen $kind: standard error does not carry the report exactly once"
  # The driver hands over the first 4,000 bytes or so of the message, in pieces that the data layer joins with "; ".
  sed 's/; //g' "$TMP/program.log" | grep -qF -- "${LONG_MESSAGE:0:2000}" ||
    fail "$screen $kind: standard error does not carry the driver's message"
}

for screen in 800x600 1024x768; do
  start_screen "$screen"
  for kind in ascii spaces unicode; do
    check_box "$screen" "$kind"
  done
done
echo "PASS: on 800x600 and 1024x768 the box lies on the screen and its OK button ends the program"
