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

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/screen.sh"
RequireTools Xvfb xdotool xwd "$CONVERT"

WORK=$(mktemp -d)
OwnSession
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

StartXvfb "$W" "$H" || exit 1
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
# A runtime folder of its own, so that it runs beside other tests.
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# Key FORM KEY...: the keys once FORM has the keyboard, each waiting until
# the program reports it.
Key() {
  local LForm=$1 K
  shift
  for K in "$@"; do KeyTo "$LForm" --clearmodifiers "$K" || return 1; done
}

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

# The hub reported shown with the keyboard, then drawn; on a screen that
# shows nothing of an earlier start.
StartProgram() {
  WaitScreenClear || return 1
  NewReport "$WORK/report"
  QUENLO_STATE_FD=9 "${ORPHANLESS[@]}" "$QUENLO" >"$WORK/app.out" 2>&1 9>>"$REPORT" &
  APP_PID=$!
  if ! WaitReport 10000 shown "1 GridForm" || ! WaitFor 10000 Visible GridForm || ! WaitFor 5000 PixelIs 250,305 "$GREY"; then
    Fail "the hub did not show within 15 s; program said: $(head -c 300 "$WORK/app.out")"
    ShowReport
    ShowLog xvfb "$WORK/xvfb.log" 10
    Stop APP_PID
    return 1
  fi
}

EndsWithZero() {  # EndsWithZero WHERE
  ExitCode
  Check "exit code after Ctrl+Q on the $1" 0 "$CODE"
  [ "$CODE" = 0 ] || { sed 's/^/  program: /' "$WORK/app.out" | head -20; ShowReport; }
}

OpenDetail() {  # OpenDetail KEY
  Key GridForm "$1"
  if WaitReport 5000 shown "2 GridForm DetailForm" && WaitFor 5000 Visible DetailForm &&
    WaitFor 3000 PixelIs 310,405 "$GREY"; then
    Pass
  else
    Fail "$1 on the focused tile showed no detail screen"
    ShowReport
    return 1
  fi
}

BackToHub() {  # BackToHub KEY
  Key DetailForm "$1"
  if WaitReport 5000 shown "1 GridForm" && WaitFor 5000 NotVisible DetailForm; then
    Pass
  else
    Fail "$1 did not leave the detail screen"
    ShowReport
  fi
  # The hub is back on top with its ring where it was.
  RingOn 2_1 1_1 1_2 1_3
}

CASE="walk"
if StartProgram; then
  Snap
  Check "no ring at start on 1_1 (focused) and 1_2" "$BG $BG" "$(echo $(Pixels "$(Frame 1_1)" "$(Frame 1_2)"))"
  Key GridForm Tab
  RingOn 1_2 1_1 1_3 2_1
  Key GridForm Up
  RingOn 1_1 1_2 1_3 2_1
  Key GridForm Right
  RingOn 1_3 1_1 1_2 2_1
  Key GridForm Right
  RingOn 2_1 1_1 1_2 1_3
  OpenDetail Return && BackToHub alt+Left
  OpenDetail space && BackToHub BackSpace

  CASE="keys"
  # Keys the key table once dropped reach the key handler: each hides the bar.
  for K in XF86Back XF86Forward XF86HomePage XF86Search XF86Mail XF86Reload XF86Favorites XF86Calculator \
    XF86AudioMedia XF86AudioRaiseVolume KP_Equal Cancel Henkan Muhenkan Hiragana_Katakana \
    XF86AudioPause XF86Explorer XF86Documents Linefeed; do
    Key GridForm Escape
    if ! WaitReport 3000 ctl.GridForm.AppBar "1 .*" || ! WaitFor 3000 PixelIs "$CLOSE" "$WHITE"; then
      Fail "Esc before $K showed no app bar"
      ShowReport
      continue
    fi
    Key GridForm "$K"
    if WaitReport 3000 ctl.GridForm.AppBar "0 .*" && WaitFor 3000 eval '! PixelIs "$CLOSE" "$WHITE"'; then
      Pass
    else
      Fail "$K left the app bar up"
      ShowReport
    fi
  done
  Key GridForm Escape
  WaitReport 3000 ctl.GridForm.AppBar "1 .*" && WaitFor 3000 PixelIs "$CLOSE" "$WHITE"
  Key GridForm ctrl+q
  EndsWithZero hub
fi

CASE="detail"
if StartProgram; then
  Key GridForm Tab Up Right Right
  RingOn 2_1 1_1
  if OpenDetail Return; then
    Key DetailForm ctrl+q
    EndsWithZero "detail screen"
  fi
fi

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
