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

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"
session_begin box
need_tools Xvfb openbox xdotool xwininfo xprop isql timeout
[[ -x "$PROGRAM" ]] || fail "the program $PROGRAM is not built"
[[ -z ${KRI_SCREENSHOT_DIR:-} ]] || need_tools import
TMP=$SESSION_TMP
at_exit long_message_teardown

long_message_prepare "${KRI_TEST_SERVERS:-}" "$TMP/odbc"
export ODBCSYSINI=$TMP/odbc ODBCINI=$TMP/odbc/odbc.ini

# A screen of SIZE, with openbox, in place of the one before.
start_screen() {
  x_close
  x_display "$1"
  x_openbox
}

# check_box SCREEN KIND: one run that fails with the message of KIND, its box checked and dismissed.
check_box() {
  local screen=$1 kind=$2 wid box width height x y left right top bottom ok_x ok_y
  local screen_w=${screen%x*} screen_h=${screen#*x}
  long_message_setup "$kind"
  KRI_WINDOW_TRACE=1 "$PROGRAM" >"$TMP/program.log" 2>&1 &
  APP_PID=$!
  track "$APP_PID"
  wid=$(x_window 'Repair indexes')
  click_repareer "$wid"
  box=$(x_window KelvarinRepairIndexes 30)
  framed() { [[ -n $(xprop -id "$box" _NET_FRAME_EXTENTS | sed -n 's/.* = //p') ]]; }
  wait_for 60 framed || fail "$screen $kind: openbox did not frame the box"
  # openbox may still move it into place.
  placed() { [[ $(xwininfo -id "$box") == "$(sleep 0.2 && xwininfo -id "$box")" ]]; }
  wait_for 60 placed || fail "$screen $kind: the box did not settle in its place"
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
  wait_for 60 grep -q '^trace: box ok ' "$TMP/program.log" || fail "$screen $kind: the box traced no OK button"
  read -r ok_x ok_y < <(sed -n 's/^trace: box ok \([0-9]*\),\([0-9]*\)$/\1 \2/p' "$TMP/program.log")
  ((ok_x > 0 && ok_x < width && ok_y > 0 && ok_y < height)) ||
    fail "$screen $kind: the OK button ($ok_x,$ok_y) is outside the box (${width}x$height)"
  sleep 0.3
  kill -0 "$APP_PID" 2>/dev/null || fail "$screen $kind: the program ended while its box was up"
  xdotool mousemove --sync --window "$box" "$ok_x" "$ok_y" click 1
  wait_exit "$APP_PID" 60
  [[ $STATUS -eq 1 ]] || fail "$screen $kind: exit status $STATUS after the box, expected 1"
  [[ $(grep -c '^KelvarinRepairIndexes: The repair was stopped by an error' "$TMP/program.log") -eq 1 ]] ||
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
