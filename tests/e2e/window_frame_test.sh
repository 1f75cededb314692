#!/usr/bin/env bash
# End to end: the frame the window manager gives the window "Repair indexes", read back from the X server.
#
#   window_frame_test.sh PROGRAM DESKTOP_FILE
#
# Under its own Xvfb, first without a window manager, then with Debian's default openbox (its own settings, nothing
# changed): the window asks for a fixed dialog frame (WM_NORMAL_HINTS minimum = maximum, Motif functions move and
# close, decorations border, title and menu); openbox, which honours no Motif hint against its minimize box, gets the
# window type TOOLBAR and then allows neither minimize nor maximize nor resize (_NET_WM_ALLOWED_ACTIONS), but close and
# move; without openbox the type stays NORMAL. Under openbox the window also gets the focus when it opens, so that
# Space on its button starts a run, whose error report (no data source here) opens over it. WM_CLASS is what the
# desktop entry's StartupWMClass names. Needs Xvfb, openbox, xdotool and xprop; fails (never skips) when one is missing.
set -euo pipefail

PROGRAM=${1:?usage: window_frame_test.sh PROGRAM DESKTOP_FILE}
DESKTOP_FILE=${2:?usage: window_frame_test.sh PROGRAM DESKTOP_FILE}

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"
session_begin frame
need_tools Xvfb openbox xdotool xprop timeout
[[ -x "$PROGRAM" ]] || fail "the program $PROGRAM is not built"
TMP=$SESSION_TMP

x_display 640x480
# No data source "Rodorivero" at all: neither the user's nor the system's ODBC files are read.
touch "$TMP/odbc.ini" "$TMP/odbcinst.ini"
export ODBCSYSINI=$TMP ODBCINI=$TMP/odbc.ini

WID=
start_program() {
  "$PROGRAM" >"$TMP/program-$1.log" 2>&1 &
  APP_PID=$!
  track "$APP_PID"
  WID=$(x_window 'Repair indexes')
}

# prop NAME: the value of the window's property NAME, as xprop prints it after " = ".
prop() { xprop -id "$WID" "$1" | sed -n 's/^[^=]* = //p'; }

expect() {
  [[ "$2" == "$3" ]] || fail "$1: expected '$3', got '$2'"
}

check_hints() {
  local size
  expect "$1: _MOTIF_WM_HINTS (move and close; border, title and menu)" "$(prop _MOTIF_WM_HINTS)" \
    "0x3, 0x24, 0x1a, 0x0, 0x0"
  size=$(xprop -id "$WID" WM_NORMAL_HINTS | sed -n 's/.*program specified \(m[a-z]*\) size: \(.*\)/\1 \2/p' |
    tr '\n' ';')
  expect "$1: WM_NORMAL_HINTS minimum and maximum" "$size" "minimum 185 by 146;maximum 185 by 146;"
}

# --- without a window manager: the normal window type ---------------------------------------------------------------
start_program bare
check_hints "no window manager"
expect "no window manager: _NET_WM_WINDOW_TYPE" "$(prop _NET_WM_WINDOW_TYPE)" "_NET_WM_WINDOW_TYPE_NORMAL"
session_stop_pid "$APP_PID"
untrack "$APP_PID"

# --- Debian's default openbox --------------------------------------------------------------------------------------
x_openbox

start_program openbox
check_hints openbox
expect "openbox: _NET_WM_WINDOW_TYPE" "$(prop _NET_WM_WINDOW_TYPE)" \
  "_NET_WM_WINDOW_TYPE_TOOLBAR, _NET_WM_WINDOW_TYPE_NORMAL"
actions_set() { [[ -n "$(prop _NET_WM_ALLOWED_ACTIONS)" ]]; }
wait_for 60 actions_set || fail "openbox set no _NET_WM_ALLOWED_ACTIONS"
actions=$(prop _NET_WM_ALLOWED_ACTIONS)
for action in MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE FULLSCREEN; do
  [[ ", $actions," != *", _NET_WM_ACTION_$action,"* ]] || fail "openbox allows $action: $actions"
done
for action in CLOSE MOVE; do
  [[ ", $actions," == *", _NET_WM_ACTION_$action,"* ]] || fail "openbox does not allow $action: $actions"
done

wm_class=$(prop WM_CLASS | sed 's/^"[^"]*", "\([^"]*\)"$/\1/')
expect "the desktop entry's StartupWMClass" "$(sed -n 's/^StartupWMClass=//p' "$DESKTOP_FILE")" "$wm_class"

is_active() { [[ $(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# //p') == "$(printf '0x%x' "$WID")" ]]; }
wait_for 60 is_active || fail "openbox did not give the new window the focus"
xdotool key --clearmodifiers space
BOX=$(x_window KelvarinRepairIndexes)
xdotool windowactivate --sync "$BOX" key --clearmodifiers Return
wait_exit "$APP_PID" 60
expect "the program's exit status after the report" "$STATUS" 1
grep -q 'IM002' "$TMP/program-openbox.log" || fail "the report on standard error does not name IM002"
echo "PASS: a fixed dialog frame with a close box only, under openbox and without a window manager"
