#!/usr/bin/env bash
# End to end: the program started for its window where there is no display to show it on.
#
#   no_display_test.sh PROGRAM
#
# With DISPLAY unset (no Wayland either), with DISPLAY naming an X server that is not there, and with Qt's platform
# named xcb: the program writes one line on standard error that says there is no display and names --check and
# --run, nothing on standard output, and ends with status 4 before Qt starts (no abort, no core, not Qt's advice to
# reinstall). On Qt's offscreen platform, which needs no display, it goes on to Qt (its platform plugin loaded), and
# is then ended by the test. Needs no X server.
set -euo pipefail

PROGRAM=${1:?usage: no_display_test.sh PROGRAM}

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"
session_begin no-display
need_tools timeout
[[ -x "$PROGRAM" ]] || fail "the program $PROGRAM is not built"
TMP=$SESSION_TMP

# A display number with no X server: no socket and no lock of one.
n=90
while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
readonly NO_SERVER=:$n

# no_display NAME EXPECTED_REASON ENV...: the program under ENV (on top of an environment without any display) ends
# with status 4 and the message, giving EXPECTED_REASON.
no_display() {
  local name=$1 reason=$2 status=0
  shift 2
  # A bounded wait, for a program that would wrongly start its event loop.
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ODBCINI="$TMP/none.ini" ODBCSYSINI="$TMP" "$@" \
    timeout 60 "$PROGRAM" >"$TMP/$name.out" 2>"$TMP/$name.err" || status=$?
  [[ $status -eq 4 ]] || fail "$name: exit status $status, expected 4: $(head -c 2000 "$TMP/$name.err")"
  [[ ! -s $TMP/$name.out ]] || fail "$name: standard output is not empty: $(head -c 500 "$TMP/$name.out")"
  [[ $(wc -l <"$TMP/$name.err") -eq 1 ]] || fail "$name: standard error is not one line: $(head -c 2000 "$TMP/$name.err")"
  local line
  line=$(<"$TMP/$name.err")
  for text in "KelvarinRepairIndexes: there is no display to open the window on ($reason)" --check --run; do
    grep -qF -- "$text" <<<"$line" || fail "$name: standard error does not say '$text': $line"
  done
  echo "$name: $line"
}

no_display unset "DISPLAY is not set"
no_display no_server "the X server of DISPLAY=$NO_SERVER cannot be reached" DISPLAY="$NO_SERVER"
no_display xcb_named "DISPLAY is not set" QT_QPA_PLATFORM=xcb
no_display xcb_with_options "the X server of DISPLAY=$NO_SERVER cannot be reached" DISPLAY="$NO_SERVER" \
  QT_QPA_PLATFORM=xcb:nomitshm
# A Wayland display named, but no compositor's socket there: Qt would fall back to xcb.
mkdir -m 700 "$TMP/runtime"
no_display wayland_gone "DISPLAY is not set" WAYLAND_DISPLAY=wayland-0 XDG_RUNTIME_DIR="$TMP/runtime"

# The offscreen platform needs no display: Qt starts and loads it.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QT_DEBUG_PLUGINS=1 XDG_RUNTIME_DIR="$TMP/runtime" \
  DBUS_SESSION_BUS_ADDRESS=disabled: ODBCINI="$TMP/none.ini" ODBCSYSINI="$TMP" \
  "$PROGRAM" >"$TMP/offscreen.log" 2>&1 &
APP_PID=$!
track "$APP_PID"
offscreen_loaded() { grep -q 'libqoffscreen\.so" loaded library' "$TMP/offscreen.log" || ! kill -0 "$APP_PID"; }
wait_for 60 offscreen_loaded || fail "offscreen: Qt did not load its offscreen platform within 60 s"
grep -q 'libqoffscreen\.so" loaded library' "$TMP/offscreen.log" ||
  fail "offscreen: the program ended before Qt loaded its platform: $(grep -m 3 KelvarinRepairIndexes "$TMP/offscreen.log")"
! grep -q 'there is no display' "$TMP/offscreen.log" || fail "offscreen: the program said there is no display"
echo "PASS: without a display the program says so, names --check and --run, and ends with status 4; offscreen it starts"
