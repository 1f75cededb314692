#!/usr/bin/env bash
# Runs a command with an X display of its own: a fresh Xvfb, ended again when the command ends, however it ends.
# The emulator of the Win32 window's tests, which show real windows under wine.
#
#   with_xvfb.sh COMMAND [ARGUMENTS...]      exit status: the command's (125: no display)
set -uo pipefail

dir=$(mktemp -d -p "${TMPDIR:-/tmp}" kri-xvfb.XXXXXXXX) || exit 125
xvfb=
child=
finish() {
  local rc=$?
  trap - EXIT INT TERM HUP
  [[ -n $child ]] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
  exit "$rc"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [[ -s $dir/display ]] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [[ ! -s $dir/display ]]; then
  echo "with_xvfb.sh: Xvfb gave no display: $(cat "$dir/xvfb.log")" >&2
  exit 125
fi
DISPLAY=:$(<"$dir/display")
export DISPLAY

# In the background and waited for, so that a signal from ctest reaches the trap and ends the command too.
"$@" &
child=$!
wait "$child"
rc=$?
child=
exit "$rc"
