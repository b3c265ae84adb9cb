#!/usr/bin/env bash
# Builds the program and takes the README's screenshots in a 1920x1080 X
# server of its own: docs/hub.png (the hub) and docs/detail.png (the detail
# screen after tapping group 2's first tile); then the focus ring the
# keyboard shows on the hub, at 1x and (in a 3840x2160 server, GDK_SCALE=2)
# at 2x: docs/keyboard/hub-focus-ring-1x.png and -2x.png.
# usage: scripts/screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
WIDTH=1920
HEIGHT=1080
# A `convert` earlier on PATH may not be ImageMagick.
CONVERT=/usr/bin/convert

scripts/setup.sh "$BUILD" -DCMAKE_BUILD_TYPE=Release
mkdir -p docs

WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""
Cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap Cleanup EXIT

WaitFor() {  # WaitFor TENTHS_OF_A_SECOND COMMAND...
  local N=$1
  shift
  until "$@"; do
    N=$((N - 1))
    [ "$N" -le 0 ] && return 1
    sleep 0.1
  done
}
Pixel() {
  xwd -root -silent -display "$DISPLAY" | "$CONVERT" xwd:- -format '%[fx:round(255*p{'"$1"'}.r)],%[fx:round(255*p{'"$1"'}.g)],%[fx:round(255*p{'"$1"'}.b)]' info:
}
PixelIs() { [ "$(Pixel "$1")" = "$2" ]; }
Visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
Shot() {
  xwd -root -silent -display "$DISPLAY" |
    "$CONVERT" xwd:- -strip -define png:exclude-chunks=date,time "png:$1"
  echo "wrote $1"
}

: >"$WORK/display"
Xvfb -displayfd 3 -screen 0 "${WIDTH}x${HEIGHT}x24" -nolisten tcp -noreset 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
WaitFor 100 grep -q '^[0-9][0-9]*$' "$WORK/display" || { cat "$WORK/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$WORK/display")"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

"$BUILD/quenlo" &
APP_PID=$!
WaitFor 100 Visible GridForm || { echo "the hub window did not appear" >&2; exit 1; }
# Painted once the first tile shows its grey.
WaitFor 50 PixelIs 250,305 160,160,160 || { echo "the hub was not painted" >&2; exit 1; }
Shot docs/hub.png

xdotool mousemove 840 305 click 1  # Image4
WaitFor 50 Visible DetailForm || { echo "the detail window did not appear" >&2; exit 1; }
WaitFor 50 PixelIs 310,405 160,160,160 || { echo "the detail screen was not painted" >&2; exit 1; }
Shot docs/detail.png

# SIGTERM is the program's clean quit.
kill -TERM "$APP_PID"
Code=0
wait "$APP_PID" || Code=$?
APP_PID=""
[ "$Code" -eq 0 ] || echo "note: quenlo exited with $Code" >&2

# The focus ring: Tab, Up and Right put it on group 2's first tile, whose
# frame's top edge is at 840,222 in layout units.
mkdir -p docs/keyboard
FocusRingShot() {  # FocusRingShot SCALE
  local S=$1
  if [ "$S" != 1 ]; then
    kill "$XVFB_PID" && wait "$XVFB_PID" 2>/dev/null
    : >"$WORK/display"
    Xvfb -displayfd 3 -screen 0 "$((WIDTH * S))x$((HEIGHT * S))x24" -nolisten tcp -noreset 3>"$WORK/display" \
      2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    WaitFor 100 grep -q '^[0-9][0-9]*$' "$WORK/display" || { cat "$WORK/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$(cat "$WORK/display")"
  fi
  GDK_SCALE=$S "$BUILD/quenlo" &
  APP_PID=$!
  WaitFor 100 Visible GridForm || { echo "the hub window did not appear" >&2; exit 1; }
  WaitFor 50 PixelIs $((250 * S)),$((305 * S)) 160,160,160 || { echo "the hub was not painted" >&2; exit 1; }
  xdotool key Tab Up Right
  WaitFor 50 PixelIs $((840 * S)),$((222 * S)) 0,120,215 || { echo "no focus ring at ${S}x" >&2; exit 1; }
  Shot "docs/keyboard/hub-focus-ring-${S}x.png"
  kill -TERM "$APP_PID"
  wait "$APP_PID" || true
  APP_PID=""
}
FocusRingShot 1
FocusRingShot 2
