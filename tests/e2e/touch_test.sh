#!/usr/bin/env bash
# Real touch on X11: the built program on Xorg with the inputtest driver's
# touch screen, so XInput 2.2 touch events reach it through SDL as on a
# touch device. Fingers are driven by inputtest_client; checks are
# screenshots. Prints "N passed, N failed"; exits 77 when Xorg cannot run.
# usage: touch_test.sh PATH_TO_QUENLO PATH_TO_INPUTTEST_CLIENT
set -u

QUENLO=${1:?usage: touch_test.sh PATH_TO_QUENLO PATH_TO_INPUTTEST_CLIENT}
CLIENT=${2:?usage: touch_test.sh PATH_TO_QUENLO PATH_TO_INPUTTEST_CLIENT}

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/screen.sh"
. "$(dirname "${BASH_SOURCE[0]}")/xorg.sh"
RequireTools xdotool xwd "$CONVERT"
RequireXorg

WORK=$(mktemp -d)
OwnSession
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
# A runtime folder of its own, so that it runs beside other tests.
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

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
    # In a group: a bare exec's own redirection would silence the script's errors for good.
    { exec {INPUT[1]}>&-; } 2>/dev/null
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
# What a failure needs beside its line: the program's last report, the server's log.
Explain() {
  ShowReport
  XorgLog | tail -n 10 | sed 's/^/  xorg: /' >&2
}
# The driver scales a touch to its axis range and back, so the program may
# hear it a pixel off: a pattern for N-1..N+1.
Near() { echo "($(($1 - 1))|$1|$(($1 + 1)))"; }
# Touch COMMAND...: sends the fingers' commands and, once the server has
# taken them, waits until the program reports the lift where the last
# command (a swipe or an up) ends.
Touch() {
  local LLast=${!#} X Y
  MarkReport
  Fingers "$@" || return 1
  set -- $LLast
  case $1 in
    swipe) X=$5 Y=$6 ;;
    *) X=$3 Y=$4 ;;
  esac
  WaitEvent 5000 "fup:$(Near "$X"),$(Near "$Y")" && return 0
  Fail "the program never reported the lift at $X,$Y"
  Explain
  return 1
}
# Esc on the inputtest keyboard, once the hub has the keyboard; waits until
# the program reports the key.
EscToHub() {
  if ! WaitReport 5000 keyboard GridForm; then
    Fail "the hub never had the keyboard (it is at $(Reported keyboard))"
    Explain
    return 1
  fi
  MarkReport
  Send "key 9 1" && Fingers "key 9 0" || return 1
  WaitEvent 5000 "key:27" && return 0
  Fail "the program never reported Esc"
  Explain
  return 1
}
# The band's offset as the program reports it: how far Image4 is left of
# where it stood at the start.
ReportedBand() {
  local LNow
  LNow=$(Reported img.GridForm.Image4 | cut -d' ' -f3 | cut -d, -f1)
  echo $((HOME_X - ${LNow:-0}))
}
# Whether the program still glided when the touch at X,Y came down: the
# last "animating" it reported before the turn with that touch is 1.
GlidingAtTouch() {  # GlidingAtTouch X Y
  awk -v re=" fdown:$(Near "$1"),$(Near "$2")( |\$)" '/^turn / && $0 ~ re { at = a } /^animating / { a = $2 }
    END { exit at != 1 }' "$REPORT"
}
# The flick, then a touch as soon as the program reports the band glided
# past 60 px and gliding still. The glide lasts under a second, too short
# for a process per look at the report: the report is read as it is
# written, and the touch goes out within moments of the turn that shows it.
FlickThenTouch() {
  local LLine LGliding=0 LBand=0 LTail LReader LFields
  MarkReport
  Fingers "swipe 1 900 400 840 400 6 10 0" || return 1
  exec {LReader}< <(exec tail -c +$((REPORT_MARK + 1)) -f "$REPORT")
  LTail=$!
  local LEnd=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$LEnd" ] && read -r -t 5 -u "$LReader" LLine; do
    case $LLine in
      "animating "*) LGliding=${LLine#animating } ;;
      "img.GridForm.Image4 "*)
        read -r -a LFields <<<"$LLine"
        LBand=$((HOME_X - ${LFields[3]%%,*}))
        ;;
      end) [ "$LGliding" = 1 ] && [ "$LBand" -gt 60 ] && break ;;
    esac
  done
  kill "$LTail" 2>/dev/null
  exec {LReader}<&-
  if [ "$LGliding" != 1 ] || [ "$LBand" -le 60 ]; then
    echo "info [$CASE]: no glide past 60 px reported (band $LBand, gliding $LGliding)"
    return 1
  fi
  Touch "swipe 2 700 500 700 500 0 0 20"
}
# Waits until the band has come to rest (no glide reported) and is drawn
# where the program says it is.
BandAtRest() {
  WaitReport 5000 animating 0 && WaitFor 3000 eval '[ "$(Band)" = "$(ReportedBand)" ]'
}
# How far the band has moved: from Image4's left edge, at 720 when home
# (the only left edge of a clBtnShadow image between 226 and 720 at y 305).
Band() {
  Snap
  Row "$W" 305 |
    awk -v want="${FILL1//,/ }" '{ $1 = $1 } $0 == want && prev != want && NR - 1 >= 226 && NR - 1 <= 720 { print 720 - (NR - 1); exit }
                                 { prev = $0 }'
}
BandIs() { [ "$(Band)" = "$1" ]; }
BarShown() { PixelIs "$((W - 30)),$((H - 38))" "$WHITE"; }

# The hub reported shown, mapped and drawn, on a screen that shows nothing
# of an earlier start.
StartApp() {
  WaitScreenClear || return 1
  NewReport "$WORK/report"
  QUENLO_STATE_FD=9 "${ORPHANLESS[@]}" "$QUENLO" >"$WORK/app.out" 2>&1 9>>"$REPORT" &
  APP_PID=$!
  if ! WaitReport 10000 shown "1 GridForm" || ! WaitFor 10000 Visible GridForm || ! WaitFor 5000 PixelIs 250,305 "$FILL1"; then
    Fail "the hub did not show within 15 s; program said: $(head -c 300 "$WORK/app.out")"
    Explain
    return 1
  fi
  HOME_X=$(Reported img.GridForm.Image4 | cut -d' ' -f3 | cut -d, -f1)
}
# A still hub at home with the bar down, as reported and as drawn; the
# program starts anew when not.
Home() {
  if ! ReportIs shown "1 GridForm" || ! ReportIs animating 0 || ! ReportIs ctl.GridForm.AppBar "0 .*" ||
    [ "$(ReportedBand)" != 0 ] || Visible DetailForm || ! BandIs 0 || BarShown; then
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
      if WaitReport 5000 shown "2 GridForm DetailForm" && WaitFor 5000 Visible DetailForm; then
        Pass
      else
        Fail "$1: no detail screen (band at $(Band))"
        Explain
        return
      fi
      WaitFor 3000 PixelIs 310,405 "$FILL1"
      Touch "swipe 1 62 81 62 81 0 0 30"
      if WaitReport 5000 shown "1 GridForm" && WaitFor 5000 NotVisible DetailForm; then
        Pass
      else
        Fail "$1: the back arrow by finger left the detail screen up"
        Explain
      fi
      ;;
    band*)
      BandAtRest
      Check "$1: band" "${2#band }" "$(Band)"
      NotVisible DetailForm && Pass || { Fail "$1: opened the tile"; Explain; }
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
      Touch "swipe 1 $X $Y $((X + $2 * LSlip)) $((Y + $3 * LSlip)) 6 10 150"
      if [ "$1" = left ] && [ "$LSlip" -gt 8 ]; then CheckOutcome "$CASE" "band $LSlip"; else CheckOutcome "$CASE" open; fi
    done
  done

  # A flick of 1 px/ms glides on some 300 px, short of the end; a new touch
  # stops it where it is (what remains of it would be some 200 px more).
  for LWay in free stopped; do
    CASE="1366x768 pan with inertia, $LWay"
    LTouched=""
    for LTry in 1 2 3; do
      Home || break 3
      if [ "$LWay" = free ]; then
        Touch "swipe 1 900 400 840 400 6 10 0"
        WaitFor 3000 eval '[ "$(ReportedBand)" -gt 60 ]'
        break
      fi
      if FlickThenTouch; then
        LTouched=$(Band)
        GlidingAtTouch 700 500 && break
      fi
      # The glide ended before the touch came (a loaded machine): that shows
      # nothing of a touch during a glide, so again from a new start.
      echo "info [$CASE]: the glide had ended before the touch (band $(ReportedBand)); again"
      LTouched=""
      Stop APP_PID
      StartApp || break 3
    done
    [ "$LWay" = free ] || [ -n "$LTouched" ] || Fail "3 tries and not one touch came during the glide"
    WaitFor 3000 eval '[ "$(Band)" -gt 60 ]' && Pass || { Fail "no glide after the lift: band at $(Band)"; Explain; }
    BandAtRest
    LRest=$(Band)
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
  Touch "down 1 900 400" "sleep 10" "move 1 880 400" "sleep 10" "move 1 860 400" "sleep 10" \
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
    Home || break
    if [ "$LBefore" = 1 ]; then
      EscToHub && WaitReport 3000 ctl.GridForm.AppBar "1 .*" && WaitFor 3000 BarShown || { Fail "Esc showed no bar"; Explain; }
    fi
    Touch "swipe 1 960 700 $((960 + $1)) $((700 + $2)) 8 10 0"
    if [ "$LBar" = 1 ]; then WaitReport 3000 ctl.GridForm.AppBar "1 .*" && WaitFor 3000 BarShown && Pass || { Fail "no bar"; Explain; }
    else WaitReport 3000 ctl.GridForm.AppBar "0 .*" && WaitFor 3000 eval '! BarShown' && Pass || { Fail "the bar stayed"; Explain; }; fi
    NotVisible DetailForm && Pass || { Fail "a stroke opened a tile"; Explain; }
    BandAtRest
    Check "the band stays" 0 "$(Band)"
  done
  EndSession
fi

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
