#!/usr/bin/env bash
# Runs a Windows program under wine with an X display and a wine prefix of its own: a fresh Xvfb and a copy of the
# build's prefix, both ended and removed when the program ends, however it ends (killed too: tests/lib/x_session.sh's
# guard). The emulator of the Win32 window's tests, which show real windows (and which, sharing one wineserver over
# several displays, failed now and then to create one).
#
#   wine_with_display.sh WINE_RUN PREFIX PROGRAM.exe [ARGUMENTS...]   exit status: the program's (125: no display)
#
# KRI_SCREEN_SIZE: the display's size, WIDTHxHEIGHT (default 640x480).
set -uo pipefail

wine_run=${1:?usage: wine_with_display.sh WINE_RUN PREFIX PROGRAM.exe [ARGUMENTS...]}
prefix=${2:?usage: wine_with_display.sh WINE_RUN PREFIX PROGRAM.exe [ARGUMENTS...]}
shift 2

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"
SESSION_PREFIX=wine_with_display.sh
# The program's own output is the test's: no logs of ours are shown.
SESSION_LOG_LINES=0
# Until the program runs, a failure is the emulator's own.
SESSION_FAIL_STATUS=125
session_begin wine-display
x_display "${KRI_SCREEN_SIZE:-640x480}"

own_prefix=$SESSION_TMP/prefix
wine_prefix_copy "$wine_run" "$prefix" "$own_prefix" || exit 125
SESSION_FAIL_STATUS=1

# In the background and waited for, so that a signal from ctest reaches the trap and ends the program too.
"$wine_run" "$own_prefix" "$@" &
child=$!
track "$child"
wait "$child"
rc=$?
untrack "$child"
exit "$rc"
