#!/usr/bin/env bash
# The built program on a Wayland compositor: weston nested on its own Xvfb
# (weston's X11 backend), driven by xdotool through weston, checked by
# screenshots of the Xvfb. Prints "N passed, N failed" and exits non-zero on
# any failure; exits 77 (skipped) when the tools are missing.
# The message boxes are checked on both backends with message_box_probe.
# Another program's clipboard is owned by selection_source.
# usage: wayland_window_test.sh QUENLO MESSAGE_BOX_PROBE SELECTION_SOURCE [SHOTS_DIR]
set -u

USAGE="usage: wayland_window_test.sh QUENLO MESSAGE_BOX_PROBE SELECTION_SOURCE [SHOTS_DIR]"
QUENLO=${1:?$USAGE}
PROBE=${2:?$USAGE}
SOURCE=${3:?$USAGE}
SHOTS=${4:-}
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/screen.sh"
RequireTools Xvfb weston wl-paste xdotool xwd "$CONVERT"


WORK=$(mktemp -d)
WESTON_PID=""
APP_PID=""
SOURCE_PID=""
W=2000
H=1000
S=1  # weston's output scale: the Xvfb is S times the logical size

Cleanup() {
  Stop SOURCE_PID
  Stop APP_PID
  Stop WESTON_PID
  Stop XVFB_PID
  rm -rf "$WORK"
}
trap Cleanup EXIT
trap 'echo "wayland_window_test: stopped by a signal" >&2; exit 130' INT TERM



StartOuterXvfb() {
  local LDisplay=${DISPLAY:-}
  StartXvfb "$((W * S))" "$((H * S))" || return 1
  X_DISPLAY=$DISPLAY
  SNAP_DISPLAY=$X_DISPLAY
  # The program under test finds weston, not this server, unless a case says otherwise.
  if [ -n "$LDisplay" ]; then export DISPLAY=$LDisplay; else unset DISPLAY; fi
}

# weston in one window of the Xvfb's size, no panel, so that maximised
# windows cover it at the Xvfb's origin; W x H are its logical size.
StartWeston() {
  export XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  SOCKET="quenlo-test-$$-$RANDOM"
  local LScale=()
  [ "$S" = 1 ] || LScale=(--scale="$S")
  DISPLAY="$X_DISPLAY" StartNestedWeston "$WORK" "$SOCKET" "$W" "$H" "${LScale[@]}" || return 1
  # The socket comes before the shell: wait for weston's own window to be
  # drawn, seen on points far apart, since weston draws its pointer (where a
  # cursor theme is installed) into its window.
  Park
  if ! WaitFor 10000 WestonDrawn; then
    echo "weston's window never showed its background; points seen: $(echo $(Pixels $(SpreadPoints)))" >&2
    ShowLog weston "$WORK/weston.log"
    return 1
  fi
  return 0
}

SaveShot() {  # SaveShot NAME
  [ -n "$SHOTS" ] || return 0
  mkdir -p "$SHOTS" && SnapFile && "$CONVERT" "$WORK/screen.xwd" "$SHOTS/$1.png"
}
# weston draws its own pointer into its output where the X pointer is, so
# every click ends by parking the pointer at the header's right end, which no
# probe reads on either screen.
Park() { DISPLAY="$X_DISPLAY" xdotool mousemove $(((W - 300) * S)) $((10 * S)); }
# Points far apart: a pointer covers one of them at most.
SpreadPoints() { echo "5,5 $((W * S / 2)),$((H * S / 2)) 5,$((H * S - 5)) $((W * S - 5)),$((H * S - 5))"; }
WestonDrawn() {
  Snap || return 1
  [ "$(Pixels $(SpreadPoints) | grep -c '^64,64,64$')" -ge 3 ]
}
# Layout units to the Xvfb's pixels: At X,Y...; RegionAt X Y W H.
At() {
  local P
  for P in "$@"; do echo "$((${P%,*} * S)),$((${P#*,} * S))"; done
}
RegionAt() { Region $(($1 * S)) $(($2 * S)) $(($3 * S)) $(($4 * S)); }
RssKb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

BG="26,26,26"
WHITE="255,255,255"
FILL1="160,160,160" FILL2="191,205,219" FILL3="227,227,227"
# Tiles of the hub at 2000 x 1000: the centre of each image's upper part.
HUB_PROBES=("Image1 250,305 $FILL1" "Image2 250,556 $FILL2" "Image3 250,807 $FILL3"
            "Image4 840,305 $FILL1" "Image5 840,556 $FILL2" "Image6 1190,305 $FILL3")

CheckHub() {  # CheckHub WHEN
  local LPoints=() LWant=() LNames=() P
  for P in "${HUB_PROBES[@]}"; do
    set -- $P
    LNames+=("$1") LPoints+=("$(At "$2")") LWant+=("$3")
  done
  Snap
  local LGot
  mapfile -t LGot < <(Pixels "${LPoints[@]}")
  local I
  for I in "${!LNames[@]}"; do
    Check "$1: ${LNames[$I]} fill at ${LPoints[$I]}" "${LWant[$I]}" "${LGot[$I]:-none}"
  done
  Check "$1: header background" "$BG $BG" "$(echo $(Pixels $(At 60,20 1000,100)))"
}

NoHub() {
  Fail "no hub within $(Ms 10000) ms: $(At 250,305) showed $(Pixel "$(At 250,305)"); program said: $(head -c 300 "$WORK/app.out")"
  ShowLog weston "$WORK/weston.log" 10
}

StartApp() {  # StartApp ENV...: the program on the compositor, with these variables
  NewReport "$WORK/report"
  env "$@" WAYLAND_DISPLAY="$SOCKET" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" QUENLO_STATE_FD=9 "${ORPHANLESS[@]}" "$QUENLO" \
    >"$WORK/app.out" 2>&1 9>>"$REPORT" &
  APP_PID=$!
}
# StopApp: the program ends, and the next case starts only once weston
# shows nothing of it.
StopApp() {
  Stop APP_PID
  Park
  WaitFor 10000 WestonDrawn || { Fail "weston still showed the program after it ended"; ShowLog weston "$WORK/weston.log" 10; }
}
# The hub reported shown, then drawn.
HubShown() {
  WaitReport 10000 shown "1 GridForm" && WaitFor 10000 PixelIs "$(At 250,305)" "$FILL1"
}
# TapTile X Y: a tap on a hub tile; the detail screen reported shown, then drawn.
TapTile() {
  TapAt $(($1 * S)) $(($2 * S)) && Park && WaitReport 5000 shown "1 GridForm DetailForm|2 GridForm DetailForm" &&
    WaitFor 5000 PixelIs "$(At 310,405)" "$FILL1"
}

# The whole way: hub, tap to the detail screen, back, app bar, close; every
# place in layout units, S device pixels each.
RunOnWayland() {  # RunOnWayland SHOTS(1: save them)
  local LTag=""
  [ "$S" = 1 ] || LTag="-${S}x"
  if ! HubShown; then
    NoHub
    StopApp
    return
  fi
  echo "info [$CASE]: resident memory at the first frame $(RssKb "$APP_PID") kB"
  CheckHub "hub"
  [ "$1" = 1 ] && SaveShot "hub-wayland$LTag"
  local LHubPicture LHubCaption LHubBack
  LHubPicture=$(Pixels "$(At 310,405)")
  LHubCaption=$(RegionAt 240 45 400 70)
  LHubBack=$(RegionAt 36 58 53 47)

  if TapTile 840 305; then Pass; else Fail "tapping Image4 showed no detail picture"; ShowReport; fi
  Snap
  [ "$1" = 1 ] && SaveShot "detail-wayland$LTag"
  Check "detail picture area" "$FILL1 $FILL1 $FILL1" "$(echo $(Pixels $(At 310,405 122,287 497,522)))"
  local LCaption LBack
  LCaption=$(RegionAt 240 45 400 70)
  LBack=$(RegionAt 36 58 53 47)
  CheckNot "detail caption area vs hub" "$LHubCaption" "$LCaption"
  CheckNot "detail caption area has text" "26 26" "$(cut -d' ' -f1,2 <<<"$LCaption")"
  CheckNot "back picture vs hub" "$LHubBack" "$LBack"
  Check "back picture is white" "255" "$(cut -d' ' -f2 <<<"$LBack")"
  # The detail memo's text columns are there, light on dark.
  CheckNot "detail text column" "26 26" "$(RegionAt 590 190 380 60 | cut -d' ' -f1,2)"

  local LClose
  LClose=$(At $((W - 30)),$((H - 38)))
  CheckNot "detail app bar hidden before Esc" "$WHITE" "$(Pixel "$LClose")"
  KeyTo DetailForm Escape
  if WaitReport 5000 ctl.DetailForm.AppBar "1 .*" && WaitFor 8000 PixelIs "$LClose" "$WHITE"; then Pass; else Fail "Esc showed no app bar on the detail screen"; SaveShot "failed-esc-$$"; fi
  [ "$1" = 1 ] && Snap && SaveShot "detail-appbar-wayland$LTag"

  TapAt $((62 * S)) $((81 * S)) && Park
  if WaitReport 5000 shown "1 GridForm" && WaitFor 3000 PixelIs "$(At 310,405)" "$LHubPicture"; then Pass; else Fail "the back picture did not bring the hub back"; ShowReport; fi
  CheckHub "hub after going back"

  CheckNot "hub app bar hidden before Esc" "$WHITE" "$(Pixel "$LClose")"
  KeyTo GridForm Escape
  if WaitReport 5000 ctl.GridForm.AppBar "1 .*" && WaitFor 8000 PixelIs "$LClose" "$WHITE"; then Pass; else Fail "Esc showed no app bar on the hub"; fi
  TapAt "${LClose%,*}" "${LClose#*,}"
  ExitCode 10000
  Park
  WaitFor 10000 WestonDrawn || Fail "weston still showed the program after it ended"
  Check "exit code after the close picture" 0 "$CODE"
  [ "$CODE" = 0 ] || sed 's/^/  program: /' "$WORK/app.out" | head -20
}

# The focused button's frame (the style's highlight colour): "W H X Y" of its
# bounding box in the last snap, or nothing.
FocusFrame() {
  if [ -n "${X_PIXELS:-}" ]; then
    XPixels frame 0,120,215
  else
    "$CONVERT" "$WORK/screen.xwd" -fill black +opaque "rgb(0,120,215)" -trim -format '%w %h %X %Y' info: 2>/dev/null |
      tr -d '+'
  fi | awk '$1 > 20 && $2 > 10'
}
HasFocusFrame() { Snap && [ -n "$(FocusFrame)" ]; }
FrameMoved() { Snap && [ -n "$(FocusFrame)" ] && [ "$(FocusFrame)" != "$1" ]; }

# The style dialog (Enter answers Close), then the error report (Tab to
# Cancel, then a tap on it), both drawn by the program itself.
CheckMessageBoxes() {  # CheckMessageBoxes BACKEND ENV...
  local LBackend=$1
  shift
  NewReport "$WORK/report"
  env "$@" QUENLO_STATE_FD=9 "${ORPHANLESS[@]}" "$PROBE" "$LBackend" >"$WORK/probe.out" 2>&1 9>>"$REPORT" &
  APP_PID=$!
  # The dialog reported shown with the keyboard, then its focused button drawn.
  if ! WaitReport 10000 shown "1 [A-Za-z]+" || ! WaitReport 10000 keyboard "[A-Za-z]+" || ! WaitFor 10000 HasFocusFrame; then
    Fail "no message box within 10 s: $(head -c 300 "$WORK/probe.out")"
    ShowReport
    Stop APP_PID
    return
  fi
  SaveShot "message-box-$LBackend"
  local LFrame LForm
  LFrame=$(FocusFrame)
  LForm=$(Reported keyboard)
  set -- $LFrame
  Check "style dialog: one focused button of 96 x 32" "96 32" "$1 $2"
  # Light text beside the button: the message.
  CheckNot "style dialog text" "26 26" "$(Region $(($3 - 240)) $(($4 - 60)) 330 40 | cut -d' ' -f1,2)"
  MarkReport
  KeyTo "$LForm" Return
  # The error report comes next, OK focused; Tab moves to Cancel. Its form
  # is shown anew, so it counts as a second showing in the report.
  if ! WaitFor 5000 EventSince "key:13" || ! WaitReport 5000 keyboard "[A-Za-z]+" || ! WaitFor 5000 FrameMoved "$LFrame"; then
    Fail "no error report after the style dialog: $(head -c 300 "$WORK/probe.out")"
    ShowReport
    Stop APP_PID
    return
  fi
  local LOk
  Snap
  LOk=$(FocusFrame)
  KeyTo "$(Reported keyboard)" Tab
  WaitFor 3000 FrameMoved "$LOk" && Pass || Fail "Tab did not move the focus"
  SaveShot "error-report-$LBackend"
  set -- $(FocusFrame)
  TapAt $(($3 + $1 / 2)) $(($4 + $2 / 2)) - -
  ExitCode 10000
  Check "probe exit code" 0 "$CODE"
  Check "style dialog answer (Close)" "style 8" "$(grep '^style' "$WORK/probe.out")"
  Check "error report answer (Cancel)" "error 2" "$(grep '^error' "$WORK/probe.out")"
}

# Each case runs on an Xvfb of its own size and, where it needs one, a weston
# on it; a case that needs them finds them started.
XVFB_PID=""
HaveXvfb() {  # HaveXvfb SCALE: an Xvfb for weston's output at that scale
  if [ -n "$XVFB_PID" ] && [ "$S" = "$1" ]; then return 0; fi
  Stop WESTON_PID
  Stop XVFB_PID
  S=$1
  CASE=setup
  export XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  StartOuterXvfb && return 0
  Fail "Xvfb did not start"
  return 1
}
HaveWeston() {  # HaveWeston SCALE
  HaveXvfb "$1" || return 1
  [ -n "$WESTON_PID" ] && return 0
  CASE=weston
  if StartWeston; then Pass; return 0; fi
  Fail "weston did not start"
  return 1
}
# Where X11 alone is meant, weston (which takes the X keyboard focus as it
# goes) is stopped first.
HaveX11Only() { HaveXvfb 1 && Stop WESTON_PID; }

WaylandOnly() {
  HaveWeston 1 || return
  CASE="wayland only"
  StartApp -u DISPLAY
  RunOnWayland 1
}

# With both set (a desktop with Xwayland), Wayland still wins: no X window
# of ours appears on the Xvfb, and the hub shows through weston.
WaylandAndX11() {
  HaveWeston 1 || return
  CASE="wayland and x11"
  StartApp DISPLAY="$X_DISPLAY"
  if HubShown; then Pass; else Fail "no hub with both displays set"; fi
  Check "no X11 window of the program" "" "$(DISPLAY="$X_DISPLAY" xdotool search --name '^GridForm$' 2>/dev/null)"
  RunOnWayland 0
}

# Ctrl+A, Ctrl+C on the detail screen, read back by another client:
# wl-paste, which takes the keyboard focus for a moment to do so, and the
# program gets it back after. weston keeps a copy of its own of a new
# selection, in the first type offered, and serves that once the owner lets
# go: the program's four types say the selection is still the program's.
PasteTypes() { WAYLAND_DISPLAY="$SOCKET" timeout 10 wl-paste --list-types 2>/dev/null | tr '\n' ' '; }
PROGRAM_TYPES="text/plain;charset=utf-8 text/plain UTF8_STRING TEXT "
ProgramOwns() { [ "$(PasteTypes)" = "$PROGRAM_TYPES" ]; }
WaylandClipboard() {
  HaveWeston 1 || return
  CASE="wayland clipboard"
  StartApp -u DISPLAY
  if HubShown; then
    if TapTile 840 305; then
      KeyTo DetailForm ctrl+a
      KeyTo DetailForm ctrl+c
      if WaitFor 3000 ProgramOwns; then Pass; else Fail "the clipboard offers '$(PasteTypes)', not the program's types"; fi
      Snap && SaveShot "detail-copied-wayland"
      WAYLAND_DISPLAY="$SOCKET" timeout 10 wl-paste --no-newline --type 'text/plain;charset=utf-8' >"$WORK/paste.out" 2>"$WORK/paste.err"
      Check "wl-paste exit code" 0 "$?"
      Check "pasted bytes: the memo's text" 5214 "$(wc -c <"$WORK/paste.out")"
      Check "pasted text starts with the memo's" "Sed ut perspiciatis" "$(head -c 19 "$WORK/paste.out")"
      Check "pasted CR LF line ends: twelve" 12 "$(grep -c $'\r$' "$WORK/paste.out")"
      Check "pasted text ends with a blank line" "0d0a0d0a" "$(tail -c 4 "$WORK/paste.out" | od -An -tx1 | tr -d ' \n')"
      Check "pasted as UTF8_STRING: the same" "$(md5sum <"$WORK/paste.out")" \
        "$(WAYLAND_DISPLAY="$SOCKET" timeout 10 wl-paste --no-newline --type UTF8_STRING 2>/dev/null | md5sum)"
      Check "after the reads, the program's types still" "$PROGRAM_TYPES" "$(PasteTypes)"
      [ "$FAILED" = 0 ] || sed 's/^/  wl-paste: /' "$WORK/paste.err" | head -5
    else
      Fail "tapping Image4 showed no detail picture"
      ShowReport
    fi
  else
    NoHub
  fi
  StopApp
}

# Another program's selection, owned as toolkits own it (the data device at
# version 3), read by wl-paste in both its types: first with nothing else
# on weston, then with the hub, which the keyboard focus goes back to after
# each read and which is offered the selection each time. Reads are missed
# no more often with the hub than without it, and the source keeps its
# selection: weston 10 cancelled it once a client at version 3 let its
# offer go, and served its own copy, in the first type alone.
SOURCE_TEXT="another program's text $$"
SOURCE_READS=40
ReadSource() {  # ReadSource: SOURCE_READS reads, the two types in turn; sets MISSED
  local I LType
  MISSED=0
  for I in $(seq "$SOURCE_READS"); do
    LType=text/plain
    [ $((I % 2)) = 0 ] && LType="text/plain;charset=utf-8"
    [ "$(WAYLAND_DISPLAY="$SOCKET" timeout 10 wl-paste --no-newline --type "$LType" 2>/dev/null)" = "$SOURCE_TEXT" ] ||
      MISSED=$((MISSED + 1))
  done
}
AnotherProgramsClipboard() {
  HaveWeston 1 || return
  CASE="another program's clipboard"
  WAYLAND_DISPLAY="$SOCKET" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" "${ORPHANLESS[@]}" "$SOURCE" "$SOURCE_TEXT" \
    >"$WORK/source.out" 2>&1 &
  SOURCE_PID=$!
  if WaitFor 5000 grep -q '^owned$' "$WORK/source.out"; then
    ReadSource
    MISSED_ALONE=$MISSED
    StartApp -u DISPLAY
    if HubShown && WaitReport 5000 keyboard GridForm; then
      ReadSource
      MISSED_HUB=$MISSED
      # A move heard after the last read says the program has dealt with the
      # focus and the offer that came before it.
      PointerTo 700 600 && Park
      echo "info [$CASE]: reads missed: $MISSED_ALONE of $SOURCE_READS alone, $MISSED_HUB of $SOURCE_READS with the hub;" \
        "the source served $(grep -c '^sent ' "$WORK/source.out")"
      Check "the source still owns the selection" "" "$(grep '^cancelled' "$WORK/source.out")"
      # One in twenty reads of slack for the compositor's own misses.
      Expect "reads missed with the hub ($MISSED_HUB) at most twice those alone ($MISSED_ALONE) and one in 20" \
        [ "$MISSED_HUB" -le $((2 * MISSED_ALONE + SOURCE_READS / 20)) ]
    else
      NoHub
    fi
    StopApp
  else
    Fail "the source never owned the selection: $(head -c 300 "$WORK/source.out")"
  fi
  Stop SOURCE_PID
}

WaylandMessageBoxes() {
  HaveWeston 1 || return
  CASE="wayland message boxes"
  CheckMessageBoxes wayland -u DISPLAY WAYLAND_DISPLAY="$SOCKET" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR"
}

# A compositor that does not answer leaves X11 to it; the memory figure
# beside Wayland's at the same screen size.
X11DeadCompositor() {
  HaveX11Only || return
  CASE="x11, dead compositor"
  NewReport "$WORK/report"
  DISPLAY="$X_DISPLAY" WAYLAND_DISPLAY="no-such-socket-$$" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" QUENLO_STATE_FD=9 \
    "${ORPHANLESS[@]}" "$QUENLO" >"$WORK/app.out" 2>&1 9>>"$REPORT" &
  APP_PID=$!
  if WaitReport 10000 shown "1 GridForm" && WaitFor 10000 PixelIs 250,305 "$FILL1"; then
    echo "info [$CASE]: resident memory at the first frame $(RssKb "$APP_PID") kB"
    Pass
  else
    Fail "no hub on X11 within 10 s: $(head -c 300 "$WORK/app.out")"
  fi
  CheckNot "an X11 window of the program" "" "$(DISPLAY="$X_DISPLAY" xdotool search --onlyvisible --name '^GridForm$' 2>/dev/null)"
  Stop APP_PID
}

X11MessageBoxes() {
  HaveX11Only || return
  CASE="x11 message boxes"
  CheckMessageBoxes x11 DISPLAY="$X_DISPLAY"
}

# Neither can be used: one line and a non-zero exit.
NoDisplay() {
  CASE="no display"
  local LCode
  mkdir -p -m 700 "$WORK/run"
  env -u DISPLAY WAYLAND_DISPLAY="no-such-socket-$$" XDG_RUNTIME_DIR="$WORK/run" timeout 10 "$QUENLO" \
    >"$WORK/none.out" 2>&1
  LCode=$?
  CheckNot "exit code without a display" 0 "$LCode"
  CheckNot "exit code without a display is no time-out" 124 "$LCode"
  Check "one line without a display" 1 "$(wc -l <"$WORK/none.out")"
  echo "info [$CASE]: $(cat "$WORK/none.out")"
}

# weston's output at scale 2: the same logical screen on an Xvfb twice its
# size, every probe at doubled coordinates. weston offers no fractional
# scale, so the program takes the whole output scale: buffers of the
# output's pixels at buffer scale 2, no viewport.
WaylandScale2() {
  HaveWeston 2 || return
  CASE="wayland at scale 2"
  StartApp -u DISPLAY WAYLAND_DEBUG=client
  RunOnWayland 1
  CheckNot "buffers of $((W * S)) x $((H * S))" "" \
    "$(grep -m1 "create_buffer(.*, 0, $((W * S)), $((H * S)), $((W * S * 4)), " "$WORK/app.out")"
  CheckNot "buffer scale 2" "" "$(grep -m1 -F 'set_buffer_scale(2)' "$WORK/app.out")"
  Check "no viewport without fractional scale" "" "$(grep -m1 -E -- '-> .*wp_(viewport|fractional)' "$WORK/app.out")"
}

unset SDL_VIDEODRIVER WAYLAND_DISPLAY
RunCases WaylandOnly WaylandAndX11 WaylandClipboard AnotherProgramsClipboard WaylandMessageBoxes X11DeadCompositor X11MessageBoxes NoDisplay \
  WaylandScale2

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
