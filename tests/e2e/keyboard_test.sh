#!/usr/bin/env bash
# The built program driven by the keyboard alone, on an Xvfb of its own: no
# pointer event is sent at all. Tab shows the focus ring, the arrows move it,
# Enter and Space open the focused tile, Alt+Left and BackSpace come back,
# Ctrl+Q ends the program from either screen; the browser, launch and
# conversion keys reach the key handler (they hide the app bar), also those
# SDL itself passes over. Prints
# "N passed, N failed"; exits 77 (skipped) when the X tools are missing.
# usage: keyboard_test.sh PATH_TO_QUENLO
set -u

QUENLO=${1:?usage: keyboard_test.sh PATH_TO_QUENLO}
# A `convert` earlier on PATH may not be ImageMagick.
CONVERT=/usr/bin/convert

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
RequireTools Xvfb xdotool xwd "$CONVERT"

WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""
Cleanup() {
  Stop APP_PID
  Stop XVFB_PID
  rm -rf "$WORK"
}
trap Cleanup EXIT
trap 'exit 130' INT TERM

W=1366
H=768
BG="26,26,26"
RING="0,120,215"  # the dark style's highlight colour
WHITE="255,255,255"
GREY="160,160,160"  # Image1's and Image4's fill

: >"$WORK/display"
"${ORPHANLESS[@]}" Xvfb -displayfd 3 -screen 0 "${W}x${H}x24" -nolisten tcp -noreset 3>"$WORK/display" \
  2>"$WORK/xvfb.log" &
XVFB_PID=$!
if ! WaitFor 10000 grep -q '^[0-9][0-9]*$' "$WORK/display"; then
  echo "Xvfb did not start:"
  cat "$WORK/xvfb.log"
  exit 1
fi
export DISPLAY=":$(cat "$WORK/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

Snap() { xwd -root -silent -display "$DISPLAY" >"$WORK/screen.xwd"; }
Pixels() {  # "r,g,b" for each X,Y of the last snap, one a line
  local LFormat="" P
  for P in "$@"; do
    LFormat+="%[fx:round(255*p{$P}.r)],%[fx:round(255*p{$P}.g)],%[fx:round(255*p{$P}.b)]\n"
  done
  "$CONVERT" "$WORK/screen.xwd" -format "$LFormat" info:
}
PixelIs() { Snap && [ "$(Pixels "$1")" = "$2" ]; }
Visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
NotVisible() { ! Visible "$1"; }
Key() { xdotool key --clearmodifiers "$@"; }

# The pointer is never moved: the server keeps it at the screen's centre
# (683, 384). Every probe is a tile's frame or the close picture, at least
# 150 px from there, so neither the pointer nor its cursor covers one.
# Tiles at this size, in screen pixels: 1_1 at 125,220; 1_2 at 125,471;
# 1_3 at 375,220 (group 1 wraps into a second column); 2_1 at 715,220. A
# frame probe is the middle of the tile's top edge, 2 px in: on the ring.
Frame() {  # Frame TILE -> X,Y
  case $1 in
    1_1) echo 250,222 ;;
    1_2) echo 250,473 ;;
    1_3) echo 500,222 ;;
    2_1) echo 840,222 ;;
  esac
}
CLOSE="$((W - 30)),$((H - 38))"  # the close picture's white, once the bar is up

# Waits until the ring is on ONE tile and on none of the others listed.
RingOn() {  # RingOn TILE OTHER...
  local LWant=$1 LGot T
  shift
  if ! WaitFor 3000 PixelIs "$(Frame "$LWant")" "$RING"; then
    Fail "no focus ring on $LWant: its frame is $(Pixels "$(Frame "$LWant")")"
    return
  fi
  for T in "$@"; do
    LGot=$(Pixels "$(Frame "$T")")
    Check "frame of $T while $LWant has the focus" "$BG" "$LGot"
  done
  Pass
}

StartProgram() {
  "${ORPHANLESS[@]}" "$QUENLO" >"$WORK/app.out" 2>&1 &
  APP_PID=$!
  if ! WaitFor 10000 Visible GridForm || ! WaitFor 5000 PixelIs 250,305 "$GREY"; then
    Fail "the hub did not show within 15 s; program said: $(head -c 300 "$WORK/app.out")"
    Stop APP_PID
    return 1
  fi
}

EndsWithZero() {  # EndsWithZero WHERE
  ExitCode
  Check "exit code after Ctrl+Q on the $1" 0 "$CODE"
  [ "$CODE" = 0 ] || sed 's/^/  program: /' "$WORK/app.out" | head -20
}

OpenDetail() {  # OpenDetail KEY
  Key "$1"
  if WaitFor 5000 Visible DetailForm && WaitFor 3000 PixelIs 310,405 "$GREY"; then
    Pass
  else
    Fail "$1 on the focused tile showed no detail screen"
    return 1
  fi
}

BackToHub() {  # BackToHub KEY
  Key "$1"
  if WaitFor 5000 NotVisible DetailForm; then Pass; else Fail "$1 did not leave the detail screen"; fi
  # The hub is back on top with its ring where it was.
  RingOn 2_1 1_1 1_2 1_3
}

CASE="walk"
if StartProgram; then
  Snap
  Check "no ring at start on 1_1 (focused) and 1_2" "$BG $BG" "$(echo $(Pixels "$(Frame 1_1)" "$(Frame 1_2)"))"
  Key Tab
  RingOn 1_2 1_1 1_3 2_1
  Key Up
  RingOn 1_1 1_2 1_3 2_1
  Key Right
  RingOn 1_3 1_1 1_2 2_1
  Key Right
  RingOn 2_1 1_1 1_2 1_3
  OpenDetail Return && BackToHub alt+Left
  OpenDetail space && BackToHub BackSpace

  CASE="keys"
  # Keys the key table once dropped reach the key handler: each hides the bar.
  for K in XF86Back XF86Forward XF86HomePage XF86Search XF86Mail XF86Reload XF86Favorites XF86Calculator \
    XF86AudioMedia XF86AudioRaiseVolume KP_Equal Cancel Henkan Muhenkan Hiragana_Katakana \
    XF86AudioPause XF86Explorer XF86Documents Linefeed; do
    Key Escape
    if ! WaitFor 3000 PixelIs "$CLOSE" "$WHITE"; then
      Fail "Esc before $K showed no app bar"
      continue
    fi
    Key "$K"
    if WaitFor 3000 eval '! PixelIs "$CLOSE" "$WHITE"'; then Pass; else Fail "$K left the app bar up"; fi
  done
  Key Escape
  WaitFor 3000 PixelIs "$CLOSE" "$WHITE"
  Key ctrl+q
  EndsWithZero hub
fi

CASE="detail"
if StartProgram; then
  Key Tab Up Right Right
  RingOn 2_1 1_1
  if OpenDetail Return; then
    Key ctrl+q
    EndsWithZero "detail screen"
  fi
fi

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
