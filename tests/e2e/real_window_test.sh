#!/usr/bin/env bash
# The built program in real windows: its own Xvfb per screen size, driven by
# xdotool, checked by screenshots. Prints "N passed, N failed" and exits
# non-zero on any failure; exits 77 (skipped) when the X tools are missing.
# usage: real_window_test.sh PATH_TO_QUENLO [WxH...]   (sizes: only those)
set -u

QUENLO=${1:?usage: real_window_test.sh PATH_TO_QUENLO}

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/screen.sh"
RequireTools Xvfb xdotool xwd "$CONVERT"


WORK=$(mktemp -d)
OwnSession
APP_PID=""

StopApp() { Stop APP_PID; }
StopXvfb() { Stop XVFB_PID; }
Cleanup() {
  StopApp
  StopXvfb
  rm -rf "$WORK"
}
trap Cleanup EXIT
trap 'exit 130' INT TERM
# A runtime folder of its own, so that it runs beside other tests.
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# What a failure needs beside its line: the program's last report, the server's log.
Explain() {
  ShowReport
  ShowLog xvfb "$WORK/xvfb.log" 10
}
# A tap, the detail screen reported over the hub, its window mapped.
TapToDetail() {  # TapToDetail X Y
  TapAt "$1" "$2" && WaitReport 5000 shown "2 GridForm DetailForm" && WaitFor 5000 Visible DetailForm
}
# A tap, the hub reported alone again, the detail window gone.
TapToHub() {  # TapToHub X Y
  TapAt "$1" "$2" && WaitReport 5000 shown "1 GridForm" && WaitFor 5000 NotVisible DetailForm
}
# KeyTo, then the form's app bar reported shown.
BarUp() {  # BarUp FORM
  KeyTo "$1" Escape && WaitReport 3000 "ctl.$1.AppBar" "1 .*"
}
Changed() { [ "$(Reported "$1")" != "$2" ]; }  # Changed KEY VALUE: the key's latest value is another

BG="26,26,26"
FILLS=("160,160,160" "191,205,219" "227,227,227")  # image k takes FILLS[(k-1) mod 3]
WHITE="255,255,255"

# The hub's tile probes for a screen of W x H: "name x y colour" a line, for
# the centre of the upper 160 px of each image whose probe point is on screen.
HubProbes() {  # HubProbes W H
  local W=$1 H=$2
  local LBar=0
  [ "$W" -lt 1860 ] && LBar=17
  local LClient=$((H - 140 - LBar))
  local LGroupH=$((LClient - 10))
  # "group-left flow-style flow-width flow-height images in flow order"
  local LGroups=(
    "120 tb 510 $((LGroupH - 72)) 1 2 3"
    "710 lr 350 800 4 5"
    "1060 lr 800 600 6 8 10 7 9"
  )
  local G
  for G in "${LGroups[@]}"; do
    set -- $G
    local LLeft=$1 LStyle=$2 LInnerRight=$(($3 - 5)) LInnerBottom=$(($4 - 5))
    shift 4
    local X=5 Y=5 LFirst=1 K
    for K in "$@"; do
      if [ "$LStyle" = tb ]; then
        if [ $LFirst = 0 ] && [ $((Y + 250)) -ge "$LInnerBottom" ]; then X=$((X + 250)) Y=5; fi
      else
        if [ $LFirst = 0 ] && [ $((X + 250)) -ge "$LInnerRight" ]; then X=5 Y=$((Y + 250)); fi
      fi
      local PX=$((LLeft + X + 5 + 120)) PY=$((140 + 3 + 72 + Y + 5 + 80))
      if [ "$PX" -lt "$W" ] && [ "$PY" -lt $((140 + 3 + LGroupH)) ]; then
        echo "Image$K $PX $PY ${FILLS[$(((K - 1) % 3))]}"
      fi
      if [ "$LStyle" = tb ]; then Y=$((Y + 251)); else X=$((X + 250)); fi
      LFirst=0
    done
  done
}

CheckHubTiles() {  # CheckHubTiles W H WHEN
  local LNames=() LWant=() LPoints=() N PX PY C
  while read -r N PX PY C; do
    LNames+=("$N") LPoints+=("$PX,$PY") LWant+=("$C")
  done < <(HubProbes "$1" "$2")
  Snap
  local LGot
  mapfile -t LGot < <(Pixels "${LPoints[@]}")
  local I
  for I in "${!LNames[@]}"; do
    Check "$3: ${LNames[$I]} fill at ${LPoints[$I]}" "${LWant[$I]}" "${LGot[$I]:-none}"
  done
}


# The smallest D > 0 such that AFTER[x] = BEFORE[x + D] over the whole overlap, or 0.
ShiftLeft() {  # ShiftLeft BEFORE_FILE AFTER_FILE
  awk 'NR == FNR { B[FNR - 1] = $0; N = FNR; next } { A[FNR - 1] = $0 }
       END {
         for (D = 1; D < N / 2; D++) {
           ok = 1
           for (X = 0; X + D < N; X++) if (A[X] != B[X + D]) { ok = 0; break }
           if (ok) { print D; exit }
         }
         print 0
       }' "$1" "$2"
}

# Starts the program: the hub reported shown, its window mapped; on failure
# says so and stops it and the X server.
StartHub() {
  NewReport "$WORK/report"
  QUENLO_STATE_FD=9 "${ORPHANLESS[@]}" "$QUENLO" >"$WORK/app.out" 2>&1 9>>"$REPORT" &
  APP_PID=$!
  if ! WaitReport 10000 shown "1 GridForm" || ! WaitFor 10000 Visible GridForm; then
    Fail "no visible window captioned GridForm within 10 s; program said: $(head -c 300 "$WORK/app.out")"
    Explain
    StopApp
    StopXvfb
    return 1
  fi
}

RunSize() {  # RunSize W H FULL(1: navigation and wheel too)
  local W=$1 H=$2 LFull=$3
  SIZE="${W}x${H}"
  CASE=$SIZE${XVFB_EXTRA[*]:+ (${XVFB_EXTRA[*]})}
  StartXvfb "$W" "$H" || { Fail "Xvfb did not start"; return; }

  local LStart
  LStart=$(NowMs)
  StartHub || return
  echo "info [$SIZE]: hub shown and mapped $(($(NowMs) - LStart)) ms after launch"
  HUB_WINDOW=$(xdotool search --onlyvisible --name '^GridForm$' | head -1)
  local LGeometry
  LGeometry=$(xdotool getwindowgeometry "$HUB_WINDOW" | awk '/Geometry/ { print $2 }')
  Check "hub window covers the screen" "$SIZE" "$LGeometry"

  # Mapped is not yet painted: wait for the first tile.
  WaitFor 5000 PixelIs 250,305 "${FILLS[0]}"
  CheckHubTiles "$W" "$H" "hub"
  Snap
  local LHeader LBottom
  LHeader=$(Pixels 60,20 1000,100 "$((W - 5)),130")
  Check "header background" "$BG $BG $BG" "$(echo $LHeader)"
  # The sideways scroll bar takes the bottom 17 rows only while the groups do not fit.
  LBottom=$(Region 0 $((H - 17)) "$W" 17)
  if [ "$W" -lt 1860 ]; then
    CheckNot "scroll bar along the bottom" "26 26" "${LBottom% *}"
  else
    Check "no scroll bar when all groups fit" "26 26" "${LBottom% *}"
  fi
  # Group 1's third tile stands in a second column exactly when its first does not fit it.
  local LClient=$((H - 140 - ($W < 1860 ? 17 : 0)))
  if [ "$LClient" -ge 845 ]; then
    Check "no second column in group 1 at client height $LClient" "$BG" "$(Pixels 500,305)"
  fi

  local LCloseX=$((W - 30)) LCloseY=$((H - 38))
  if [ "$LFull" = 1 ]; then
    local LHubPicture LHubCaption LHubBack
    LHubPicture=$(Pixels 310,405)
    LHubCaption=$(Region 240 45 400 70)
    LHubBack=$(Region 36 58 53 47)

    for LWay in back-picture app-bar; do
      if ! TapToDetail 840 305; then  # Image4, group 2's first tile
        Fail "[$LWay] tapping Image4 showed no DetailForm window"
        Explain
        continue
      fi
      Pass
      WaitFor 3000 PixelIs 310,405 "${FILLS[0]}"
      Snap
      Check "[$LWay] detail picture area" "${FILLS[0]} ${FILLS[0]} ${FILLS[0]}" \
        "$(echo $(Pixels 310,405 122,287 497,522))"
      CheckNot "[$LWay] detail picture area vs hub" "$LHubPicture" "$(Pixels 310,405)"
      local LCaption LBack
      LCaption=$(Region 240 45 400 70)
      LBack=$(Region 36 58 53 47)
      CheckNot "[$LWay] header caption area vs hub" "$LHubCaption" "$LCaption"
      CheckNot "[$LWay] header caption area has text" "26 26" "$(cut -d' ' -f1,2 <<<"$LCaption")"
      CheckNot "[$LWay] back picture vs hub" "$LHubBack" "$LBack"
      Check "[$LWay] back picture is white" "255" "$(cut -d' ' -f2 <<<"$LBack")"

      if [ "$LWay" = back-picture ]; then
        # Memo1 has the keyboard from the start: Esc, then Page Down moves its text up and nothing else.
        local LMemoH=$((H - 140 - 83 - 432 - (W < 1912 ? 17 : 0)))
        local LM1 LM2 LM3 LTop
        Snap
        LM1=$(Region 120 572 380 "$LMemoH")
        LM2=$(Region 588 185 380 $((LMemoH + 387)))
        LM3=$(Region 1060 185 $((W < 1440 ? W - 1060 : 380)) $((LMemoH + 387)))
        LTop=$(Region 0 0 "$W" 140)
        BarUp DetailForm && WaitFor 3000 PixelIs "$LCloseX,$LCloseY" "$WHITE"
        local LMemo1
        LMemo1=$(Reported memo.DetailForm.Memo1)
        KeyTo DetailForm Next
        if WaitReport 3000 animating 0 && WaitFor 3000 Changed memo.DetailForm.Memo1 "$LMemo1" &&
          WaitFor 3000 eval 'Snap; [ "$(Region 120 572 380 "$LMemoH")" != "$LM1" ]'; then
          Pass
        else
          Fail "[$LWay] Esc, Page Down did not move Memo1's text (Memo1 was reported at '$LMemo1')"
          Explain
        fi
        # The turn that took the key has moved all it moves, and nothing glides on.
        WaitReport 3000 animating 0
        Snap
        Check "[$LWay] Memo2 unmoved by Page Down" "$LM2" "$(Region 588 185 380 $((LMemoH + 387)))"
        Check "[$LWay] Memo3 unmoved by Page Down" "$LM3" "$(Region 1060 185 $((W < 1440 ? W - 1060 : 380)) $((LMemoH + 387)))"
        Check "[$LWay] header unmoved by Page Down" "$LTop" "$(Region 0 0 "$W" 140)"
        CheckNot "[$LWay] Page Down hid the app bar" "$WHITE" "$(Pixels "$LCloseX,$LCloseY")"
        TapToHub 62 81
      else
        CheckNot "[$LWay] detail app bar hidden before Esc" "$WHITE" "$(Pixels "$LCloseX,$LCloseY")"
        if BarUp DetailForm && WaitFor 3000 PixelIs "$LCloseX,$LCloseY" "$WHITE"; then Pass; else Fail "[$LWay] Esc showed no close picture"; Explain; fi
        Check "[$LWay] close picture ring" "$WHITE" "$(Pixels "$((LCloseX - 19)),$LCloseY")"
        TapToHub "$LCloseX" "$LCloseY"
      fi
      if WaitFor 5000 NotVisible DetailForm; then Pass; else Fail "[$LWay] the detail window stayed"; Explain; fi
      if WaitFor 3000 PixelIs 310,405 "$LHubPicture"; then Pass; else Fail "[$LWay] hub not back on top"; fi
      Visible GridForm && Pass || Fail "[$LWay] hub window gone"
    done
    CheckHubTiles "$W" "$H" "hub after going back"

    Snap
    Row "$W" 305 >"$WORK/row-before"
    local LImage4
    LImage4=$(Reported img.GridForm.Image4)
    PointerTo 840 305
    MarkReport
    xdotool click 5
    # The turn that took the wheel has moved all it moves, and nothing glides on.
    WaitEvent 3000 "wheel:[^ ]*" && WaitReport 3000 animating 0 ||
      { Fail "the program never reported the wheel turn"; Explain; }
    if [ "$W" -lt 1860 ]; then
      WaitFor 3000 Changed img.GridForm.Image4 "$LImage4" &&
        WaitFor 3000 eval 'Snap; Row "$W" 305 >"$WORK/row-after"; ! cmp -s "$WORK/row-before" "$WORK/row-after"'
      local LShift
      LShift=$(ShiftLeft "$WORK/row-before" "$WORK/row-after")
      if [ "$LShift" -gt 0 ]; then Pass; else Fail "a wheel turn did not move the tiles left"; fi
      echo "info [$SIZE]: a wheel turn moved the tiles $LShift px left"
    else
      Snap
      Row "$W" 305 >"$WORK/row-after"
      if cmp -s "$WORK/row-before" "$WORK/row-after"; then Pass; else Fail "a wheel turn moved tiles that all fit"; fi
    fi
  fi

  CheckNot "hub app bar hidden before Esc" "$WHITE" "$(Pixel "$LCloseX,$LCloseY")"
  if BarUp GridForm && WaitFor 3000 PixelIs "$LCloseX,$LCloseY" "$WHITE"; then Pass; else Fail "Esc showed no close picture on the hub"; Explain; fi
  TapAt "$LCloseX" "$LCloseY"
  ExitCode
  Check "exit code after close" 0 "$CODE"
  [ "$CODE" = 0 ] || { sed 's/^/  program: /' "$WORK/app.out" | head -20; Explain; }
  StopXvfb
}

# The hub at 1920 x 1080 layout units on a screen of twice the density:
# Xft.dpi 192 in the server's resource database makes every probe doubled.
RunScaled() {
  local W=3840 H=2160 S=2
  SIZE="${W}x${H}@${S}x"
  if ! command -v xrdb >/dev/null; then
    Fail "xrdb is not installed (scripts/setup.sh installs x11-xserver-utils)"
    return
  fi
  StartXvfb "$W" "$H" || { Fail "Xvfb did not start"; return; }
  echo "Xft.dpi: 192" | xrdb -merge
  Check "Xft.dpi in the resource database" 192 "$(xrdb -query | awk '/^Xft.dpi:/ { print $2 }')"
  StartHub || return
  HUB_WINDOW=$(xdotool search --onlyvisible --name '^GridForm$' | head -1)
  Check "hub window covers the screen" "${W}x${H}" \
    "$(xdotool getwindowgeometry "$HUB_WINDOW" | awk '/Geometry/ { print $2 }')"
  WaitFor 5000 PixelIs $((250 * S)),$((305 * S)) "${FILLS[0]}"
  local LNames=() LWant=() LPoints=() N PX PY C
  while read -r N PX PY C; do
    LNames+=("$N") LPoints+=("$((PX * S)),$((PY * S))") LWant+=("$C")
  done < <(HubProbes 1920 1080)
  Snap
  local LGot I
  mapfile -t LGot < <(Pixels "${LPoints[@]}")
  for I in "${!LNames[@]}"; do
    Check "hub: ${LNames[$I]} fill at ${LPoints[$I]}" "${LWant[$I]}" "${LGot[$I]:-none}"
  done
  Check "header background" "$BG $BG" "$(echo $(Pixels $((60 * S)),$((20 * S)) $((1000 * S)),$((100 * S))))"
  # Group 1's third tile stays in the first column: client height 940 in layout units.
  Check "no second column in group 1" "$BG" "$(Pixels $((500 * S)),$((305 * S)))"
  # A tap at doubled coordinates opens the same tile.
  if TapToDetail $((840 * S)) $((305 * S)); then Pass; else Fail "tapping Image4 at doubled coordinates showed no DetailForm"; Explain; fi
  if WaitFor 3000 PixelIs $((310 * S)),$((405 * S)) "${FILLS[0]}"; then Pass; else Fail "detail picture area not at doubled coordinates"; fi
  [ -n "${SHOT_DIR:-}" ] && SnapFile && cp "$WORK/screen.xwd" "$WORK/detail.xwd"
  if TapToHub $((62 * S)) $((81 * S)); then Pass; else Fail "the back picture at doubled coordinates left the detail window"; Explain; fi
  local LCloseX=$(((1920 - 30) * S)) LCloseY=$(((1080 - 38) * S))
  if BarUp GridForm && WaitFor 3000 PixelIs "$LCloseX,$LCloseY" "$WHITE"; then Pass; else Fail "Esc showed no close picture at doubled coordinates"; Explain; fi
  Check "close picture ring" "$WHITE" "$(Pixels "$((LCloseX - 19 * S)),$LCloseY")"
  [ -n "${SHOT_DIR:-}" ] && SnapFile && "$CONVERT" "$WORK/screen.xwd" "$SHOT_DIR/x11-hub-${W}x${H}.png"
  [ -n "${SHOT_DIR:-}" ] && "$CONVERT" "$WORK/detail.xwd" "$SHOT_DIR/x11-detail-${W}x${H}.png"
  TapAt "$LCloseX" "$LCloseY"
  ExitCode
  Check "exit code after close" 0 "$CODE"
  [ "$CODE" = 0 ] || { sed 's/^/  program: /' "$WORK/app.out" | head -20; Explain; }
  StopXvfb
}

unset SDL_VIDEODRIVER WAYLAND_DISPLAY GDK_SCALE
if [ "${2:-}" = scaled ]; then
  RunScaled
  echo "$PASSED passed, $FAILED failed"
  [ "$FAILED" -eq 0 ]
  exit
fi
if [ $# -gt 1 ]; then
  for S in "${@:2}"; do RunSize "${S%x*}" "${S#*x}" 1; done
  echo "$PASSED passed, $FAILED failed"
  [ "$FAILED" -eq 0 ]
  exit
fi
# A server without shared memory, as a remote display is: pixels go through the connection.
NoSharedMemory() {
  XVFB_EXTRA=(-extension MIT-SHM)
  RunSize 1366 768 1
  XVFB_EXTRA=()
}
# Either side of the scroll bar's and the second column's thresholds.
RunCases "RunSize 2000 1000 1" "RunSize 1366 768 1" "RunSize 1920 1080 1" "RunSize 1860 985 0" "RunSize 1859 1001 0" \
  NoSharedMemory RunScaled

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
