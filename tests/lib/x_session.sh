# shellcheck shell=bash
# What the shell tests and the screenshot scripts share: a temporary folder, one cleanup trap that ends every
# process they started (the last started first) and shows their logs when they fail, waits on a condition, an Xvfb
# display of their own with Debian's default openbox, and the form's geometry read from the form itself.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"     (the path from the script's own folder)
#   session_begin NAME            makes SESSION_TMP (mktemp kri-NAME.XXXXXXXX) and sets the trap; call it first.
#                                 SESSION_FAST is a folder in memory (/dev/shm, where there is one) for databases
#                                 whose speed must not hang on a loaded disk: a commit there waits for no disk
#   fail TEXT                     "FAIL: TEXT" (or "$SESSION_PREFIX: TEXT") on standard error, exit 1 (or
#                                 $SESSION_FAIL_STATUS)
#   need_tools TOOL...            fails naming the first tool that is not installed
#   wait_for SECONDS COMMAND...   runs COMMAND (its output dropped) every 0.1 s until it succeeds; status 1 after
#                                 SECONDS
#   track PID / untrack PID       PID is ended (SIGTERM, waited for) when the session ends / no longer
#   at_exit COMMAND...            runs COMMAND when the session ends, in reverse order with the tracked processes
#   at_kill COMMAND...            runs COMMAND also when the script is killed with no chance to run its trap (ctest's
#                                 timeout): a detached guard waits for the script's end, and then ends what it
#                                 started (processes that left its process tree, as wine's do) and removes SESSION_TMP
#   x_display [WxH]               an Xvfb of its own (default 640x480), DISPLAY exported, and the environment of a
#                                 Qt program that reads no user settings: xcb, no session bus, XDG folders of its own,
#                                 no scaling
#   x_openbox                     Debian's default openbox on that display, waited for until it manages it
#   x_close                       ends that display and its openbox (x_display can then start another)
#   x_window TITLE [SECONDS]      prints the id of the visible window titled exactly TITLE (default 60 s); fails
#                                 when there is none by then
#   form_rect WIDGET              "x y width height" of WIDGET (cmdStart, prgBar, ...) of ui/qt/frm_repair_indexes.ui,
#                                 in pixels at 96 dpi
#   click_repareer WINDOW [X0 Y0 [DPI]]
#                                 one real click on the centre of "Repareer" of WINDOW, its client area at X0,Y0 of
#                                 the X window (default 0,0; wine draws its own frame inside it), scaled to DPI
#   wait_exit PID SECONDS         waits for PID to end, sets STATUS to its exit status; fails after SECONDS
#   journal_ended OUTCOME [STATE] the newest journal of a run of the Qt program (in STATE/kelvarin-repair-indexes, by
#                                 default XDG_STATE_HOME's, as x_display sets it) has its end record OUTCOME
#                                 (finished, stopped, failed). The window writes it before its last PumpEvents, so
#                                 once it says finished a close stops nothing
#
# On a non-zero exit every SESSION_TMP/*.log is shown (its last SESSION_LOG_LINES lines, default 100, each cut to
# 2,000 characters; 0: none), after the processes are ended; SESSION_TMP is then removed.

SESSION_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SESSION_FORM=$SESSION_LIB_DIR/../../ui/qt/frm_repair_indexes.ui
SESSION_PREFIX=${SESSION_PREFIX:-}
SESSION_TMP=
SESSION_FAST=
SESSION_FAST_DIR=
SESSION_CLEANUP=()

fail() {
  echo "${SESSION_PREFIX:-FAIL}: $*" >&2
  exit "${SESSION_FAIL_STATUS:-1}"
}

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (see scripts/packages.sh)"
  done
}

wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

at_exit() { SESSION_CLEANUP+=("$(printf '%q ' "$@")"); }

SESSION_GUARD=
at_kill() {
  if [[ -z $SESSION_GUARD ]]; then
    SESSION_GUARD=$(mktemp -p "${TMPDIR:-/tmp}" kri-guard.XXXXXXXX) || fail "cannot make the guard's file"
    printf 'rm -rf %q %q\n' "$SESSION_TMP" "$SESSION_FAST_DIR" >"$SESSION_GUARD"
    # Twice detached: not a descendant of the script, so a kill of its process tree leaves the guard running.
    # shellcheck disable=SC2016  # the guard's own variables
    (setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done
                     if [[ -f $2 ]]; then bash <(tac "$2") </dev/null; rm -f "$2"; fi' guard "$$" "$SESSION_GUARD" \
      </dev/null >/dev/null 2>&1 &)
  fi
  printf '%q ' "$@" >>"$SESSION_GUARD"
  echo >>"$SESSION_GUARD"
}

# wine_prefix_copy WINE_RUN FROM TO: TO, a wine prefix of the caller's own copied from FROM (cmake/wine-run.sh
# --copy), whose processes are ended with the session, also when it is killed. Fails where the copy does.
wine_prefix_copy() {
  at_exit "$1" --stop "$3"
  at_kill "$1" --stop "$3"
  "$1" --copy "$2" "$3"
}

session_stop_pid() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
track() { at_exit session_stop_pid "$1"; }
untrack() {
  local i
  for i in "${!SESSION_CLEANUP[@]}"; do
    [[ ${SESSION_CLEANUP[i]} == "session_stop_pid $1 " ]] && unset 'SESSION_CLEANUP[i]'
  done
  return 0
}

# shellcheck disable=SC2317  # called through the trap
session_end() {
  local rc=$? i log
  local -a steps=("${SESSION_CLEANUP[@]}")
  trap - EXIT INT TERM HUP
  # The trap runs: the guard has nothing left to do.
  [[ -n $SESSION_GUARD ]] && rm -f "$SESSION_GUARD"
  for ((i = ${#steps[@]} - 1; i >= 0; i--)); do
    eval "${steps[i]}" || true
  done
  if [[ $rc -ne 0 && -n $SESSION_TMP && ${SESSION_LOG_LINES:-100} != 0 ]]; then
    for log in "$SESSION_TMP"/*.log; do
      [[ -s $log ]] || continue
      echo "--- $(basename "$log"):"
      tail -n "${SESSION_LOG_LINES:-100}" "$log" | cut -c 1-2000
    done >&2
  fi
  [[ -n $SESSION_FAST_DIR ]] && rm -rf "$SESSION_FAST_DIR"
  [[ -n $SESSION_TMP ]] && rm -rf "$SESSION_TMP"
  exit "$rc"
}

session_begin() {
  SESSION_TMP=$(mktemp -d -p "${TMPDIR:-/tmp}" "kri-$1.XXXXXXXX") || fail "cannot make a temporary folder"
  trap session_end EXIT
  SESSION_FAST=$SESSION_TMP/fast
  if [[ -d /dev/shm && -w /dev/shm ]] && SESSION_FAST_DIR=$(mktemp -d -p /dev/shm "kri-$1.XXXXXXXX"); then
    ln -s "$SESSION_FAST_DIR" "$SESSION_FAST"
  else
    mkdir "$SESSION_FAST"
  fi
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}

x_display() {
  local display=$SESSION_TMP/display.$RANDOM pid
  # -noreset: by default the server resets when its last client leaves, and drops a client that connects during the
  # reset before answering it (a program ended, then openbox started, failed so under load).
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${1:-640x480}x24" 3>"$display" 2>>"$SESSION_TMP/xvfb.log" &
  pid=$!
  track "$pid"
  # Also when the script is killed with no chance to run its trap.
  at_kill kill "$pid"
  SESSION_XVFB_PID=$pid
  x_display_up() { [[ -s $display ]] || ! kill -0 "$pid"; }
  wait_for 60 x_display_up || fail "Xvfb gave no display number within 60 s"
  [[ -s $display ]] || fail "Xvfb ended at its start"
  DISPLAY=:$(<"$display")
  export DISPLAY
  export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:
  export XDG_RUNTIME_DIR=$SESSION_TMP/runtime XDG_CONFIG_HOME=$SESSION_TMP/config XDG_CACHE_HOME=$SESSION_TMP/cache
  export XDG_DATA_HOME=$SESSION_TMP/data XDG_STATE_HOME=$SESSION_TMP/state
  mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
  # Unscaled, so that the controls are where the form puts them.
  unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI
}

x_openbox() {
  # XDG_CONFIG_HOME is empty: openbox reads Debian's /etc/xdg/openbox/rc.xml.
  openbox --sm-disable >>"$SESSION_TMP/openbox.log" 2>&1 &
  SESSION_WM_PID=$!
  track "$SESSION_WM_PID"
  x_wm_running() { xprop -root -notype _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  wait_for 60 x_wm_running || fail "openbox did not start within 60 s"
}

x_close() {
  local pid
  for pid in ${SESSION_WM_PID:-} ${SESSION_XVFB_PID:-}; do
    session_stop_pid "$pid"
    untrack "$pid"
  done
  SESSION_WM_PID= SESSION_XVFB_PID=
}

x_window() {
  local wid
  wid=$(timeout "${2:-60}" xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1) || true
  [[ -n $wid ]] || fail "no visible window \"$1\" within ${2:-60} s"
  echo "$wid"
}

form_rect() {
  [[ -f $SESSION_FORM ]] || fail "the form $SESSION_FORM is not there"
  awk -v name="$1" '
    index($0, "name=\"" name "\"") { on = 1 }
    on && /<rect>/ { rect = 1 }
    rect && match($0, /<(x|y|width|height)>[0-9]+</) {
      tag = substr($0, RSTART + 1); sub(/>.*/, "", tag)
      value = substr($0, RSTART); sub(/^<[a-z]+>/, "", value); sub(/<.*/, "", value)
      v[tag] = value
    }
    rect && /<\/rect>/ { print v["x"], v["y"], v["width"], v["height"]; found = 1; exit }
    END { exit !found }' "$SESSION_FORM" || fail "no widget $1 with a geometry in $SESSION_FORM"
}

click_repareer() {
  local wid=$1 x0=${2:-0} y0=${3:-0} dpi=${4:-96} x y w h
  read -r x y w h < <(form_rect cmdStart)
  # Scaled as the Win32 window scales its form's pixels: to the nearest pixel.
  xdotool mousemove --sync --window "$wid" $((x0 + ((x + w / 2) * dpi + 48) / 96)) \
    $((y0 + ((y + h / 2) * dpi + 48) / 96)) click 1
}

wait_exit() {
  local pid=$1
  session_ended() { ! kill -0 "$pid"; }
  wait_for "$2" session_ended || fail "the program did not end within $2 s"
  STATUS=0
  wait "$pid" || STATUS=$?
  untrack "$pid"
}

journal_ended() {
  local newest
  newest=$(compgen -G "${2:-${XDG_STATE_HOME:?no XDG_STATE_HOME: x_display sets it}}/kelvarin-repair-indexes/run-*.csv" |
    LC_ALL=C sort | tail -n 1) || return 1
  [[ -n $newest ]] && tail -n 1 "$newest" | grep -q "^end,$1,"
}
