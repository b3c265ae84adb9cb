#!/usr/bin/env bash
# Real touch on X11: the built program on Xorg with the inputtest driver's
# touch screen, so XInput 2.2 touch events reach it through SDL as on a
# touch device. Fingers are driven by inputtest_client; checks are
# screenshots. Prints "N passed, N failed"; exits 77 when Xorg cannot run.
# usage: touch_test.sh PATH_TO_QUENLO PATH_TO_INPUTTEST_CLIENT
set -u

QUENLO=${1:?usage: touch_test.sh PATH_TO_QUENLO PATH_TO_INPUTTEST_CLIENT}
CLIENT=${2:?usage: touch_test.sh PATH_TO_QUENLO PATH_TO_INPUTTEST_CLIENT}
CONVERT=/usr/bin/convert

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/xorg.sh"
RequireTools xdotool xwd "$CONVERT"
RequireXorg

WORK=$(mktemp -d)
APP_PID=""
INPUT_PID=""
Cleanup() {
  StopInput
  Stop APP_PID
  StopXorg
  rm -rf "$WORK"
}
trap Cleanup EXIT
trap 'exit 130' INT TERM

BG="26,26,26"
FILL1="160,160,160"
WHITE="255,255,255"

# The fingers: one connection per device for the server's life.
StartInput() {  # StartInput W H
  coproc INPUT { exec "$CLIENT" --touch "$XORG_DIR/touch.sock" --pointer "$XORG_DIR/pointer.sock" \
    --keyboard "$XORG_DIR/keyboard.sock" --width "$1" --height "$2" 2>"$WORK/client.log"; }
  INPUT_PID=$INPUT_PID
}
StopInput() {
  if [ -n "$INPUT_PID" ]; then
    exec {INPUT[1]}>&- 2>/dev/null
    Stop INPUT_PID
  fi
}
Send() { echo "$*" >&"${INPUT[1]}"; }
# Returns once the server has taken every event sent.
Sync() {
  local LAnswer=""
  Send sync
  read -r -t 10 LAnswer <&"${INPUT[0]}"
  [ "$LAnswer" = synced ] || { Fail "the input client stopped: $(cat "$WORK/client.log")"; return 1; }
}
Fingers() { local L; for L in "$@"; do Send "$L"; done; Sync; }

Snap() { xwd -root -silent -display "$DISPLAY" >"$WORK/screen.xwd"; }
Pixel() {  # Pixel X,Y of a fresh snap as r,g,b
  Snap && "$CONVERT" "$WORK/screen.xwd" -format "%[fx:round(255*p{$1}.r)],%[fx:round(255*p{$1}.g)],%[fx:round(255*p{$1}.b)]" info:
}
PixelIs() { [ "$(Pixel "$1")" = "$2" ]; }
Visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
NotVisible() { ! Visible "$1"; }
# How far the band has moved: from Image4's left edge, at 720 when home
# (the only left edge of a clBtnShadow image between 226 and 720 at y 305).
Band() {
  Snap
  "$CONVERT" "$WORK/screen.xwd" -crop "${W}x1+0+305" +repage -depth 8 rgb:- | od -An -v -tu1 -w3 |
    awk -v want="${FILL1//,/ }" '{ $1 = $1 } $0 == want && prev != want && NR - 1 >= 226 && NR - 1 <= 720 { print 720 - (NR - 1); exit }
                                 { prev = $0 }'
}
BandIs() { [ "$(Band)" = "$1" ]; }
BarShown() { PixelIs "$((W - 30)),$((H - 38))" "$WHITE"; }

StartApp() {
  "${ORPHANLESS[@]}" "$QUENLO" >"$WORK/app.out" 2>&1 &
  APP_PID=$!
  if ! WaitFor 10000 Visible GridForm || ! WaitFor 5000 PixelIs 250,305 "$FILL1"; then
    Fail "the hub did not show within 15 s; program said: $(head -c 300 "$WORK/app.out"); server: $(XorgLog)"
    return 1
  fi
}
# A still hub at home with the bar down; the program starts anew when not.
Home() {
  if Visible DetailForm || ! BandIs 0 || BarShown; then
    Stop APP_PID
    StartApp
  fi
}

XORG_STARTED=0
Session() {  # Session W H: Xorg, the fingers and the program
  W=$1 H=$2
  CASE="${W}x${H}"
  if ! StartXorg "$W" "$H"; then
    # A machine where Xorg cannot run at all has no real touch to test.
    if [ "$XORG_STARTED" = 0 ]; then
      echo "skipped: Xorg with the dummy and inputtest drivers does not start here; what it said is printed with it"
      exit 77
    fi
    Fail "Xorg did not start"
    return 1
  fi
  XORG_STARTED=1
  StartInput "$W" "$H"
  StartApp
}
EndSession() {
  StopInput
  Stop APP_PID
  StopXorg
}

# Expect: "open" the tile opens (and the back arrow by finger returns),
# "band N" the band moved N px and nothing opened.
CheckOutcome() {  # CheckOutcome NAME EXPECT
  case $2 in
    open)
      if WaitFor 5000 Visible DetailForm; then Pass; else Fail "$1: no detail screen (band at $(Band))"; return; fi
      WaitFor 3000 PixelIs 310,405 "$FILL1"
      Fingers "swipe 1 62 81 62 81 0 0 30"
      if WaitFor 5000 NotVisible DetailForm; then Pass; else Fail "$1: the back arrow by finger left the detail screen up"; fi
      ;;
    band*)
      WaitFor 3000 BandIs "${2#band }"
      Check "$1: band" "${2#band }" "$(Band)"
      NotVisible DetailForm && Pass || Fail "$1: opened the tile"
      ;;
  esac
}

# Taps that slip: open up to the slop (8 px), beyond it a pan where the band
# can move (left, at home) and a slipped tap where it cannot.
if Session 1366 768; then
  X=840 Y=305  # Image4
  for LSlip in 0 4 7 12; do
    for LWay in "left -1 0" "right 1 0" "up 0 -1" "down 0 1"; do
      set -- $LWay
      CASE="1366x768 finger slip $1 $LSlip px"
      Home || break 2
      Fingers "swipe 1 $X $Y $((X + $2 * LSlip)) $((Y + $3 * LSlip)) 6 10 150"
      if [ "$1" = left ] && [ "$LSlip" -gt 8 ]; then CheckOutcome "$CASE" "band $LSlip"; else CheckOutcome "$CASE" open; fi
    done
  done

  # A flick of 1 px/ms glides on some 300 px, short of the end; a new touch
  # stops it where it is (what remains of it would be some 200 px more).
  for LWay in free stopped; do
    CASE="1366x768 pan with inertia, $LWay"
    Home
    Fingers "swipe 1 900 400 840 400 6 10 0"
    WaitFor 3000 eval '[ "$(Band)" -gt 60 ]' && Pass || Fail "no glide after the lift: band at $(Band)"
    if [ "$LWay" = stopped ]; then
      Fingers "swipe 2 700 500 700 500 0 0 20"
      LTouched=$(Band)
    fi
    LRest=$(Band)
    WaitFor 5000 eval 'sleep 0.2; LNow=$(Band); [ "$LNow" = "$LRest" ] || { LRest=$LNow; false; }'
    if [ "$LWay" = free ]; then
      echo "info [$CASE]: came to rest at $LRest"
    elif [ -n "$LRest" ] && [ -n "$LTouched" ] && [ $((LRest - LTouched)) -le 40 ]; then
      Pass
    else
      Fail "the touch did not stop the glide: at ${LTouched:-?} when touched, at rest at ${LRest:-?}"
    fi
    NotVisible DetailForm && Pass || Fail "the glide's touch opened a tile"
  done

  CASE="1366x768 second finger during a pan"
  Home
  Fingers "down 1 900 400" "sleep 10" "move 1 880 400" "sleep 10" "move 1 860 400" "sleep 10" \
    "down 2 500 400" "sleep 10" "up 2 500 400" "sleep 10" "move 1 830 400" "sleep 200" "up 1 830 400"
  CheckOutcome "$CASE" "band 70"
  EndSession
fi

# Strokes where the band cannot move: up toggles the bar, sideways hides it.
if Session 1920 1080; then
  for LCase in "up shows the bar|-|0 -300|1" "up hides it|1|0 -300|0" "left hides it|1|-300 0|0" \
               "right hides it|1|300 0|0"; do
    IFS='|' read -r LName LBefore LMove LBar <<<"$LCase"
    set -- $LMove
    CASE="1920x1080 finger stroke: $LName"
    Home
    if [ "$LBefore" = 1 ]; then
      Send "key 9 1" && Fingers "key 9 0"  # Esc
      WaitFor 3000 BarShown || Fail "Esc showed no bar"
    fi
    Fingers "swipe 1 960 700 $((960 + $1)) $((700 + $2)) 8 10 0"
    if [ "$LBar" = 1 ]; then WaitFor 3000 BarShown && Pass || Fail "no bar"
    else WaitFor 3000 eval '! BarShown' && Pass || Fail "the bar stayed"; fi
    NotVisible DetailForm && Pass || Fail "a stroke opened a tile"
    Check "the band stays" 0 "$(Band)"
  done
  EndSession
fi

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
