#!/usr/bin/env bash
# The input storm on a real window system: the built program on its own
# Xvfb (x11), or on weston nested on its own Xvfb (wayland), driven by
# xdotool through that X server and checked through the program's state
# reports by real_storm (tests/storm/RealStorm.cpp). Exits 77 (skipped) when
# the tools are missing.
# usage: real_storm_test.sh PATH_TO_QUENLO PATH_TO_REAL_STORM x11|wayland [--events N] [--seed S]
set -u

QUENLO=${1:?usage: real_storm_test.sh PATH_TO_QUENLO PATH_TO_REAL_STORM x11|wayland [--events N] [--seed S]}
STORM=${2:?usage: real_storm_test.sh PATH_TO_QUENLO PATH_TO_REAL_STORM x11|wayland [--events N] [--seed S]}
SYSTEM=${3:?usage: real_storm_test.sh PATH_TO_QUENLO PATH_TO_REAL_STORM x11|wayland [--events N] [--seed S]}
shift 3

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
RequireTools Xvfb xdotool
if [ "$SYSTEM" = x11 ]; then RequireTools xrandr xclip; else RequireTools weston wl-paste; fi

WORK=$(mktemp -d)
XVFB_PID=""
WESTON_PID=""
# X11 switches among modes up to this size; weston's output keeps the size it
# starts with, a common laptop's for the storm, and for the memcheck session
# one where every tile is in view.
W=1920
H=1080
[ "$SYSTEM" = wayland ] && [[ " $* " != *" --session "* ]] && W=1366 H=768

Cleanup() {
  Stop WESTON_PID
  Stop XVFB_PID
  rm -rf "$WORK"
}
trap Cleanup EXIT
trap 'echo "real_storm_test: stopped by a signal" >&2; exit 130' INT TERM

Log() {  # Log NAME FILE: its last lines
  [ -s "$2" ] && tail -n 20 "$2" | sed "s/^/  $1: /"
}

unset WAYLAND_DISPLAY SDL_VIDEODRIVER GDK_SCALE
: >"$WORK/display"
"${ORPHANLESS[@]}" Xvfb -displayfd 3 -screen 0 "${W}x${H}x24" -nolisten tcp -noreset 3>"$WORK/display" \
  2>"$WORK/xvfb.log" &
XVFB_PID=$!
if ! WaitFor 10000 grep -q '^[0-9][0-9]*$' "$WORK/display"; then
  echo "FAIL Xvfb did not start"
  Log xvfb "$WORK/xvfb.log"
  exit 1
fi
export DISPLAY=":$(cat "$WORK/display")"

if [ "$SYSTEM" = wayland ]; then
  export XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  SOCKET="quenlo-storm-$$-$RANDOM"
  StartNestedWeston "$WORK" "$SOCKET" "$W" "$H" || exit 1
  export WAYLAND_DISPLAY="$SOCKET"
fi

"$STORM" --program "$QUENLO" --system "$SYSTEM" --width "$W" --height "$H" --log "$WORK/app.log" "$@"
CODE=$?
if [ "$CODE" != 0 ]; then
  if [ -n "$WESTON_PID" ] && ! kill -0 "$WESTON_PID" 2>/dev/null; then
    wait "$WESTON_PID"
    echo "weston itself ended first, with status $?"
  fi
  Log program "$WORK/app.log"
  [ -n "$WESTON_PID" ] && Log weston "$WORK/weston.log"
  kill -0 "$XVFB_PID" 2>/dev/null || Log xvfb "$WORK/xvfb.log"
fi
exit "$CODE"
