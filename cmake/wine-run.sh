#!/usr/bin/env bash
# Runs a Windows program under wine in a wine prefix of its own; the cross build's CMAKE_CROSSCOMPILING_EMULATOR, so
# every .exe that ninja (the icon converter, test discovery) or ctest (the tests) starts goes through here.
#
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]   runs PROGRAM; exit status: the program's
#   wine-run.sh --stop PREFIX                       ends every process of PREFIX and waits until none is left; a
#                                                   copy made beside its original (below) is removed then
#   wine-run.sh --start PREFIX                      only makes sure PREFIX exists and its wineserver runs
#   wine-run.sh --copy PREFIX COPY                  makes PREFIX if need be, and COPY a prefix of its own like it
#
# The prefix is made on first use (wineboot, some seconds): the dialog font of fonts-wine ("MS Shell Dlg" is Tahoma,
# as on Windows, not a wider fallback), and window frames drawn by wine itself (Managed=N), so that a window has its
# caption and close box also on an X display without a window manager.
#
# Why the servers are started here: wine's first program in a prefix starts wineserver and wine's helper programs
# (services.exe, explorer.exe, ...), which outlive it and keep its standard output and error open. Under ninja or
# ctest those are the runner's pipe, and the runner waits for them to close: for minutes, while later tests keep the
# helpers alive. So under a lock, before the program, a wineserver is started with no tie to the caller's output,
# and when it is new, a trivial program brings up the helpers just as detached. The server ends by itself
# KRI_WINE_LINGER seconds (default 10) after the prefix's last program; `--stop` ends it at once.
#
# Environment: WINEDEBUG (default -all), DISPLAY for windows (any X display). The programs run in the C.UTF-8
# locale, whatever the caller's; with KRI_WINE_KEEP_LOCALE=1 in the caller's LANG, LC_ALL and LC_MESSAGES (a test of
# the program's language: wine takes the user interface language from them).
set -uo pipefail

if [[ ${KRI_WINE_KEEP_LOCALE:-0} != 1 ]]; then
  export LANG=C.UTF-8
  unset LC_ALL LC_MESSAGES
fi
: "${WINEDEBUG:=-all}"
: "${KRI_WINE_LINGER:=10}"
# No Mono or Gecko installer prompt; no winemenubuilder, which would copy Start-menu shortcuts and icons that an
# installer makes into the desktop's own menus (~/.local).
: "${WINEDLLOVERRIDES:=mscoree,mshtml=;winemenubuilder.exe=d}"
export WINEDEBUG WINEDLLOVERRIDES

die() {
  echo "wine-run.sh: $*" >&2
  exit 125
}

# The pids of the live processes of the prefix: wine's own executables whose environment names this WINEPREFIX.
prefix_pids() {
  local dir state
  for dir in /proc/[0-9]*; do
    [[ $(readlink "$dir/exe" 2>/dev/null) == /usr/lib/wine/* ]] || continue
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "$dir/environ" 2>/dev/null || continue
    state=$(sed -E 's/^.*\) (.).*$/\1/' "$dir/stat" 2>/dev/null) || continue
    [[ $state == Z || $state == X ]] || echo "${dir#/proc/}"
  done
}

make_prefix() {
  local log=$WINEPREFIX.wineboot.log
  # wineboot says "failed to open ...syswow64\rundll32.exe" without 32-bit wine: harmless for 64-bit programs.
  setsid wineboot --init </dev/null >"$log" 2>&1 || {
    cat "$log" >&2
    return 1
  }
  if compgen -G '/usr/share/wine/fonts/tahoma.ttf' >/dev/null; then
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  else
    echo "wine-run.sh: /usr/share/wine/fonts/tahoma.ttf is missing (package fonts-wine): dialogs get a wider font" >&2
  fi
  setsid wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >>"$log" 2>&1 || return 1
  # The server wineboot started ends with the registry written; the next start is ours.
  wineserver -w
}

# Which of wine's sides are installed (the 64-bit one, and wine32's): a prefix made before wine32 came cannot start
# a program after ("could not load kernel32.dll"), so a prefix is made anew when this changed since it was made.
wine_setup() {
  local dir
  for dir in /usr/lib/*/wine/*-windows /usr/lib/*/wine/*-unix; do [[ -d $dir ]] && echo "$dir"; done
}

start() {
  mkdir -p "$(dirname "$WINEPREFIX")" || return 1
  exec {lock}>"$WINEPREFIX.lock" || return 1
  flock "$lock" || return 1
  if [[ -f $WINEPREFIX/system.reg && "$(wine_setup)" != "$(cat "$WINEPREFIX.setup" 2>/dev/null)" ]]; then
    echo "wine-run.sh: wine's installed sides changed since $WINEPREFIX was made: making it anew" >&2
    stop {lock}>&-
    rm -rf "$WINEPREFIX"
  fi
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    make_prefix {lock}>&- || die "could not make the wine prefix $WINEPREFIX"
    wine_setup >"$WINEPREFIX.setup"
  fi
  # Exit status 0: a new server; 2: one runs already, with its helpers. Neither may inherit the lock: it would be
  # held as long as they run. A new server's first program shows whether the prefix can start one at all: one that
  # cannot (an interrupted wineboot, "could not load kernel32.dll") is made anew, once.
  if start_server {lock}>&-; then
    if ! first_program {lock}>&-; then
      echo "wine-run.sh: $WINEPREFIX cannot start a program: making it anew" >&2
      stop {lock}>&-
      rm -rf "$WINEPREFIX"
      make_prefix {lock}>&- || die "could not make the wine prefix $WINEPREFIX"
      wine_setup >"$WINEPREFIX.setup"
      start_server {lock}>&-
      first_program {lock}>&- || die "the wine prefix $WINEPREFIX, made anew, cannot start a program either"
    fi
  fi
  exec {lock}>&-
}

start_server() { setsid wineserver "-p$KRI_WINE_LINGER" </dev/null >/dev/null 2>&1; }
# A trivial program, bounded: the helpers it brings up stay, detached.
first_program() { setsid timeout 120 wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1; }

stop() {
  local i pids
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  for ((i = 0; i < 50; i++)); do
    pids=$(prefix_pids)
    [[ -z $pids ]] && break
    sleep 0.1
  done
  if [[ -n $pids ]]; then
    echo "wine-run.sh: still running after wineserver -k, killed: $pids" >&2
    # shellcheck disable=SC2086  # one pid a word
    kill -KILL $pids 2>/dev/null
  fi
  remove_copy_beside
  return 0
}

# A copy that copy() made beside its original: the link PREFIX and what it leads to.
COPY_BESIDE=.copy
remove_copy_beside() {
  local target
  [[ -L $WINEPREFIX ]] || return 0
  target=$(readlink "$WINEPREFIX")
  [[ $target == *"$COPY_BESIDE".???????? && -d $target ]] || return 0
  rm -rf "$target" && rm -f "$WINEPREFIX"
}

# A prefix's copy shares no wineserver with it: programs running in both at the same time share no desktop, foreground
# window, keyboard focus or mouse capture (each window test and each end-to-end test has its own X display, and a
# wineserver serves one). The large, never written DLLs and fonts are linked, everything else copied: wineserver
# replaces a registry file whole when it saves it. Where COPY is on another filesystem than PREFIX (a /tmp in memory,
# as Debian 13 has by default), links cannot reach it: the copy is then made beside PREFIX, COPY is a symbolic link to
# it, and `--stop COPY` removes it.
copy() {
  local beside
  [[ ! -e $1 && ! -L $1 ]] || { echo "wine-run.sh: $1 is there already" >&2; return 1; }
  start || return 1
  if ! cp -al "$WINEPREFIX" "$1" 2>/dev/null; then
    rm -rf "$1"
    # An absolute path: the link is read from COPY's folder.
    beside=$(cd "$(dirname "$WINEPREFIX")" && mktemp -d "$PWD/$(basename "$WINEPREFIX")$COPY_BESIDE.XXXXXXXX") ||
      return 1
    if ! { cp -al "$WINEPREFIX/." "$beside" && ln -s "$beside" "$1"; }; then
      rm -rf "$beside"
      return 1
    fi
  fi
  cp "$WINEPREFIX.setup" "$1.setup" || return 1
  find "$1/" -type f ! \( -name '*.dll' -o -name '*.exe' -o -name '*.sys' -o -name '*.drv' -o -name '*.ttf' \
    -o -name '*.fon' \) -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh {} +
}

case ${1:-} in
  --copy)
    [[ $# -eq 3 ]] || die "usage: wine-run.sh --copy PREFIX COPY"
    export WINEPREFIX=$2
    copy "$3" || die "could not copy the wine prefix $2 to $3"
    ;;
  --stop | --start)
    [[ $# -eq 2 ]] || die "usage: wine-run.sh $1 PREFIX"
    export WINEPREFIX=$2
    if [[ $1 == --stop ]]; then stop; else start; fi
    ;;
  "" | -*)
    die "usage: wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...] | --start PREFIX | --stop PREFIX | --copy PREFIX COPY"
    ;;
  *)
    [[ $# -ge 2 ]] || die "usage: wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]"
    export WINEPREFIX=$1
    shift
    start
    exec wine "$@"
    ;;
esac
