#!/usr/bin/env bash
# Runs a Windows program under wine with an X display and a wine prefix of its own: a fresh Xvfb and a copy of the
# build's prefix, both ended and removed when the program ends, however it ends. The emulator of the Win32 window's
# tests, which show real windows (and which, sharing one wineserver over several displays, failed now and then to
# create one).
#
#   wine_with_display.sh WINE_RUN PREFIX PROGRAM.exe [ARGUMENTS...]   exit status: the program's (125: no display)
#
# KRI_SCREEN_SIZE: the display's size, WIDTHxHEIGHT (default 640x480).
set -uo pipefail

wine_run=${1:?usage: wine_with_display.sh WINE_RUN PREFIX PROGRAM.exe [ARGUMENTS...]}
prefix=${2:?usage: wine_with_display.sh WINE_RUN PREFIX PROGRAM.exe [ARGUMENTS...]}
shift 2

dir=$(mktemp -d -p "${TMPDIR:-/tmp}" kri-wine-display.XXXXXXXX) || exit 125
xvfb=
child=
own_prefix=
# shellcheck disable=SC2317  # called through the trap
finish() {
  local rc=$?
  trap - EXIT INT TERM HUP
  [[ -n $child ]] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
  [[ -n $own_prefix ]] && "$wine_run" --stop "$own_prefix"
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
  exit "$rc"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

Xvfb -displayfd 3 -nolisten tcp -screen 0 "${KRI_SCREEN_SIZE:-640x480}x24" 3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 200); do
  [[ -s $dir/display ]] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [[ ! -s $dir/display ]]; then
  echo "wine_with_display.sh: Xvfb gave no display: $(cat "$dir/xvfb.log")" >&2
  exit 125
fi
DISPLAY=:$(<"$dir/display")
export DISPLAY

own_prefix=$dir/prefix
"$wine_run" --copy "$prefix" "$own_prefix" || exit 125

# In the background and waited for, so that a signal from ctest reaches the trap and ends the program too.
"$wine_run" "$own_prefix" "$@" &
child=$!
wait "$child"
rc=$?
child=
exit "$rc"
