#!/usr/bin/env bash
# The built program on real desktops: bare X servers and openbox, Xvfb and
# Xvnc (whose RandR takes new modes), driven by xdotool, wmctrl and xrandr,
# checked by window properties and screenshots. Prints "N passed, N failed"
# and exits non-zero on any failure; 77 (skipped) when a tool is missing.
# With window-managers, it runs instead under i3 (tiling, its bar at the
# bottom), icewm and fluxbox (stacking, a taskbar at the bottom) on Xvnc.
# usage: desktop_test.sh PATH_TO_QUENLO PATH_TO_CURSOR_PROBE PATH_TO_X_ERROR_PROBE [window-managers]
# QUENLO_SHOTS=DIR keeps screenshots (PNG) of the openbox runs there.
set -u

QUENLO=${1:?usage: desktop_test.sh PATH_TO_QUENLO PATH_TO_CURSOR_PROBE}
PROBE=${2:?usage: desktop_test.sh PATH_TO_QUENLO PATH_TO_CURSOR_PROBE PATH_TO_X_ERROR_PROBE}
XERRORS=${3:?usage: desktop_test.sh PATH_TO_QUENLO PATH_TO_CURSOR_PROBE PATH_TO_X_ERROR_PROBE}
SHOTS=${QUENLO_SHOTS:-}

WAIT_STEP=0.02
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/screen.sh"
. "$(dirname "${BASH_SOURCE[0]}")/x11_desktop.sh"
RequireTools Xvfb Xvnc openbox xdotool xprop wmctrl xrandr xwd xwininfo xcursorgen strace "$CONVERT"
[ "${4:-}" = window-managers ] && RequireTools i3 i3bar icewm fluxbox


WORK=$(mktemp -d)
OwnSession
SERVER_PID="" WM_PID="" APP_PID="" HUB="" DETAIL="" CODE=""

WATCH_PID=""
StopAll() { Stop APP_PID; Stop WATCH_PID; Stop WM_PID; Stop SERVER_PID; }
trap 'StopAll; rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM

Shot() {  # Shot NAME: keeps the screen as NAME.png when QUENLO_SHOTS is set
  [ -n "$SHOTS" ] || return 0
  mkdir -p "$SHOTS" && SnapFile && "$CONVERT" "$WORK/screen.xwd" "$SHOTS/$1.png"
}
# The detail header's caption, which names the tile's group.
Caption() { Snap && Region 240 45 400 70 | cut -d' ' -f3; }

FILL1="160,160,160" WHITE="255,255,255" BG="26,26,26"
IMAGE1="250 305" IMAGE4="840 305"  # tile centres on the hub at any size

StartApp() {  # StartApp [WRAPPER...]: the program, its hub reported shown and painted
  LaunchApp "$@"
  if ! HubUp; then
    Fail "no painted hub within 10 s; program said: $(head -c 300 "$WORK/app.out")"
    ShowState
    Stop APP_PID
    return 1
  fi
  HUB=$(WindowOf GridForm)
}
StopApp() { Stop APP_PID; AppEnded; }

OpenDetail() {  # OpenDetail X Y: taps a tile, waits for the detail screen reported and painted
  Tap "$1" "$2" && WaitReport 5000 shown "2 GridForm DetailForm" && WaitFor 5000 Visible DetailForm &&
    WaitFor 3000 PixelIs 52,59 "$WHITE" && DETAIL=$(WindowOf DetailForm)
}
Back() { Tap 62 81 && WaitReport 5000 shown "1 GridForm" && WaitFor 5000 NotVisible DetailForm; }

# The screen is never seen with a window of ours mapped and all black.
FirstFrames() {
  local LEnd=$(($(NowMs) + $(Ms 4000))) LMapped=0 LBlack=0 R
  LaunchApp
  while [ "$(NowMs)" -lt "$LEnd" ]; do
    if Visible GridForm; then
      Snap
      R=$(Region 0 0 "$1" "$2")
      LMapped=$((LMapped + 1))
      [ "$(cut -d' ' -f2 <<<"$R")" = 0 ] && LBlack=$((LBlack + 1))
      [ "$(Pixels 310,405)" = "185,209,234" ] && [ "$LMapped" -ge 3 ] && break
    fi
  done
  Expect "the hub was seen mapped" [ "$LMapped" -gt 0 ]
  Check "screenshots of the mapped hub that were all black" 0 "$LBlack"
  HUB=$(WindowOf GridForm)
  # The detail screen's first showing, as fast as the screen can be read:
  # the press goes once the program has the pointer, the sampling starts
  # right after it.
  WaitReport 5000 shown "1 GridForm" || { Fail "the hub was never reported shown"; ShowState; }
  PointerOn $IMAGE4
  MarkReport
  "${XDO[@]}" click 1
  LEnd=$(($(NowMs) + $(Ms 3000))) LMapped=0 LBlack=0
  while [ "$(NowMs)" -lt "$LEnd" ] && [ "$LMapped" -lt 5 ]; do
    if Visible DetailForm; then
      Snap
      LMapped=$((LMapped + 1))
      # Unpainted, the detail window would show black or the hub's tiles.
      R=$(Pixels 52,59 310,405)
      [ "$R" != "$WHITE"$'\n'"$FILL1" ] && { LBlack=$((LBlack + 1)); echo "info [$CASE]: detail screen seen as $R"; }
    fi
  done
  Expect "the detail screen was seen mapped" [ "$LMapped" -gt 0 ]
  Check "screenshots of the mapped detail screen not showing its frame" 0 "$LBlack"
  WaitReport 5000 shown "2 GridForm DetailForm" || { Fail "the detail screen was never reported shown"; ShowState; }
  Back || Fail "the detail screen did not go back"
}

# Open, then back at once, as soon as each screen is there: no tap is lost.
QuickTaps() {  # QuickTaps COUNT
  local I LLost=0
  for ((I = 0; I < $1; I++)); do
    Tap $IMAGE4
    if ! WaitReport 3000 shown "2 GridForm DetailForm" || ! WaitFor 3000 Visible DetailForm; then
      LLost=$((LLost + 1))
      ShowState
      continue
    fi
    Tap 62 81
    if ! WaitReport 3000 shown "1 GridForm" || ! WaitFor 3000 NotVisible DetailForm; then
      LLost=$((LLost + 1))
      ShowState
      Back
    fi
  done
  Check "taps lost of $((2 * $1)) sent right after a screen appeared" 0 "$LLost"
}

CursorOverWindows() {  # CursorOverWindows ROOT_CURSOR
  # The program has the pointer, over a window whose cursor it set when it made it.
  PointerOn 700 700
  CheckNot "cursor over the hub vs the bare root's" "$1" "$("$PROBE")"
}

Bare() {  # Bare W H FULL: no window manager
  CASE="bare Xvfb $1x$2"
  StartServer xvfb "$1" "$2" || return
  if [ "$3" = 1 ]; then
    # No window yet: the pointer over the bare root.
    xdotool mousemove --sync 700 700
    local LRootCursor
    LRootCursor=$("$PROBE")
    FirstFrames "$1" "$2"
    CursorOverWindows "$LRootCursor"
    Check "hub window size" "$1x$2" "$(Geometry "$HUB")"
    Check "hub class" 'WM_CLASS(STRING) = "org.quenlo.Hub", "org.quenlo.Hub"' "$(xprop -id "$HUB" WM_CLASS)"
    Expect "no fixed size hints" eval "! xprop -id $HUB WM_NORMAL_HINTS | grep -q 'maximum size'"
  else
    StartApp || { StopAll; return; }
  fi
  QuickTaps 20
  if [ "$3" = 1 ]; then
    # Something raises the hub above the shown detail screen: the detail
    # screen comes back in front, never closed for the stacking order; after
    # it, a tap on a tile shows that tile's.
    local LCaption1
    OpenDetail $IMAGE1 || Fail "no detail screen for Image1"
    LCaption1=$(Caption)
    Back
    OpenDetail $IMAGE4 || Fail "no detail screen for Image4"
    xdotool windowraise "$HUB"
    Expect "a detail screen put below the hub comes back in front" WaitFor 3000 PixelIs 52,59 "$WHITE"
    Expect "and stays shown" Visible DetailForm
    Back
    Expect "a tap on Image1 then opens a detail screen" OpenDetail $IMAGE1
    Check "the detail screen shown is Image1's" "$LCaption1" "$(Caption)"
    Back
    # Destroyed from outside: the detail window goes back and comes anew; the hub ends the program.
    OpenDetail $IMAGE4 || Fail "no detail screen"
    xdotool windowclose "$DETAIL"
    WaitReport 3000 shown "1 GridForm" || ShowState
    Expect "a destroyed detail window goes back to the hub" WaitFor 3000 HubInFront
    Expect "the detail screen opens again after its window was destroyed" OpenDetail $IMAGE1
    Back
    # The hub's window destroyed: the program cannot go on, and says so.
    xdotool windowclose "$HUB"
    ExitCode
    Check "exit code after the hub window was destroyed" 1 "$CODE"
    Expect "one line about the lost window" grep -q "^quenlo: lost the main window" "$WORK/app.out"
    AppEnded
    Expect "no X error reported" eval "! grep -q 'X Error' '$WORK/app.out'"
    # Errors of any kind on any request pass; the program goes on.
    local LErrors
    # Only its standard output: a sanitizer's build adds its own lines to standard error.
    LErrors=$("$XERRORS" 2>"$WORK/xerrors.err")
    Check "exit code after BadMatch, BadValue, BadPixmap and BadWindow" 0 "$?"
    Expect "at least those four errors passed over (got: $LErrors)" eval "[ \"\${LErrors#passed }\" -ge 4 ] 2>/dev/null"
    # The connection cut by the server: one line, code 1.
    StartApp || { StopAll; return; }
    xdotool windowkill "$HUB"
    ExitCode
    Check "exit code after the display was lost" 1 "$CODE"
    AppEnded
    Check "what the program said when the display was lost" "quenlo: lost the connection to the display" \
      "$(cat "$WORK/app.out")"
    # No input method: the locale's Compose table is never read.
    # (LeakSanitizer, where built in, cannot run under a tracer.)
    StartApp env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      strace -f -qq -e trace=execve,openat,open -o "$WORK/strace.out" || { StopAll; return; }
    Expect "no Compose table read" eval "! grep -q Compose '$WORK/strace.out'"
    Expect "strace saw the program start" grep -q 'quenlo' "$WORK/strace.out"
    # The app bar's close, so that strace ends with the program.
    KeyTo GridForm Escape
    WaitReport 3000 ctl.GridForm.AppBar "1 .*" && WaitFor 3000 PixelIs "$(($1 - 30)),$(($2 - 38))" "$WHITE"
    Tap "$(($1 - 30))" "$(($2 - 38))"
    ExitCode
    Check "exit code after the app bar's close" 0 "$CODE"
  fi
  StopAll
}

NetState() { xprop -id "$1" _NET_WM_STATE 2>/dev/null; }
HasState() { NetState "$1" | grep -q "$2"; }

Openbox() {  # Openbox W H
  CASE="openbox $1x$2"
  StartServer xvfb "$1" "$2" && StartOpenbox || { StopAll; return; }
  FirstFrames "$1" "$2"
  Check "hub window size" "$1x$2" "$(Geometry "$HUB")"
  Expect "hub on the taskbar" eval "! HasState $HUB SKIP_TASKBAR"
  Expect "hub maximised" HasState "$HUB" MAXIMIZED_VERT
  Shot openbox-hub
  local LShowing LCaption1 LCaption4
  OpenDetail $IMAGE1 || Fail "no detail screen for Image1"
  LCaption1=$(Caption)
  Back
  for LShowing in 1 2 3; do
    OpenDetail $IMAGE4 || { Fail "no detail screen on showing $LShowing"; continue; }
    Expect "skip-taskbar state on showing $LShowing" HasState "$DETAIL" SKIP_TASKBAR
    Expect "skip-pager state on showing $LShowing" HasState "$DETAIL" SKIP_PAGER
    Check "detail window size on showing $LShowing" "$1x$2" "$(Geometry "$DETAIL")"
    [ "$LShowing" = 1 ] && Shot openbox-detail
    [ "$LShowing" = 3 ] || Back
  done
  Expect "detail window transient for the hub" eval "xprop -id $DETAIL WM_TRANSIENT_FOR | grep -qi \"$(printf '0x%x' "$HUB")\""
  LCaption4=$(Caption)
  CheckNot "detail captions of Image1 and Image4" "$LCaption1" "$LCaption4"

  # Alt+Tab with the detail screen open, then a tap where Image1 is. openbox
  # is done with it once it has given the keyboard to the hub, the other
  # window in its cycle.
  KeyTo DetailForm alt+Tab
  WaitReport 3000 keyboard GridForm || echo "info [$CASE]: after Alt+Tab the keyboard is at $(Reported keyboard)"
  Shot openbox-after-alt-tab
  local LHubInFront=0
  HubInFront && LHubInFront=1
  echo "info [$CASE]: after Alt+Tab the $([ $LHubInFront = 1 ] && echo hub || echo detail screen) is in front"
  [ $LHubInFront = 1 ] && WaitReport 3000 shown "1 GridForm"
  Tap $IMAGE1
  # Either way the detail screen is shown after the tap: Image1's or the one tapped on.
  WaitReport 3000 shown "2 GridForm DetailForm" && WaitFor 3000 PixelIs 52,59 "$WHITE"
  Snap
  if [ "$(Pixels 52,59)" = "$WHITE" ]; then
    local LNow
    LNow=$(Caption)
    if [ $LHubInFront = 1 ]; then
      Check "detail screen after tapping Image1 on the hub" "$LCaption1" "$LNow"
    else
      Check "detail screen after a tap on it" "$LCaption4" "$LNow"
    fi
  else
    Check "the hub in front only when it was before the tap" 1 "$LHubInFront"
  fi
  Visible DetailForm && Back

  # The window manager's close: the detail screen goes back, the hub ends the program with 0.
  OpenDetail $IMAGE4 || Fail "no detail screen before the close"
  wmctrl -c DetailForm
  WaitReport 3000 shown "1 GridForm" || ShowState
  Expect "a window manager's close of the detail screen goes back" WaitFor 3000 NotVisible DetailForm
  Expect "the hub is in front after that close" WaitFor 3000 HubInFront
  wmctrl -c GridForm
  ExitCode
  Check "exit code after the window manager closed the hub" 0 "$CODE"
  StopAll
}

# The shown hub follows a resolution change; the hidden detail screen takes the new size.
Resolution() {  # Resolution WM(0|1) FROM_W FROM_H TO_W TO_H
  CASE="Xvnc $2x$3 to $4x$5$([ "$1" = 1 ] && echo ', openbox')"
  StartServer xvnc "$2" "$3" || { StopAll; return; }
  if [ "$1" = 1 ]; then StartOpenbox || { StopAll; return; }; fi
  StartApp || { StopAll; return; }
  Check "hub window size before" "$2x$3" "$(Geometry "$HUB")"
  Snap
  Check "group 1 holds its three tiles in one column at $3 px" "$BG" "$(Pixels 500,305)"
  xrandr -s "$4x$5" || Fail "xrandr could not set $4x$5"
  local W=$4 H=$5
  Expect "hub window follows to ${W}x$H" WaitFor 5000 eval "[ \"\$(Geometry $HUB)\" = ${W}x$H ]"
  # The groups stand the client height tall: group 1's third tile moves up
  # beside the first once the height no longer takes three.
  Expect "group 1 refitted to the new height" WaitFor 3000 PixelIs 500,305 "227,227,227"
  Check "hub tile still in place" "$FILL1" "$(Pixels 250,305)"
  KeyTo GridForm Escape
  WaitReport 3000 ctl.GridForm.AppBar "1 .*" || ShowState
  Expect "hub app bar's close picture at the new bottom-right" WaitFor 3000 PixelIs "$((W - 30)),$((H - 38))" "$WHITE"
  [ "$1" = 1 ] && Shot openbox-after-resolution-change
  KeyTo GridForm Escape
  WaitReport 3000 ctl.GridForm.AppBar "0 .*" || ShowState
  OpenDetail $IMAGE4 || Fail "no detail screen after the change"
  Check "detail window size after the change" "$W"x"$H" "$(Geometry "$DETAIL")"
  KeyTo DetailForm Escape
  WaitReport 3000 ctl.DetailForm.AppBar "1 .*" || ShowState
  Expect "detail app bar's close picture at the new bottom-right" WaitFor 3000 PixelIs "$((W - 30)),$((H - 38))" "$WHITE"
  [ "$1" = 1 ] && Shot openbox-detail-after-resolution-change
  Tap "$((W - 30))" "$((H - 38))"
  WaitReport 3000 shown "1 GridForm" || ShowState
  Expect "the detail app bar's close goes back" WaitFor 3000 NotVisible DetailForm
  StopAll
}

# "X,Y WxH" of a window in root coordinates; of its window manager's frame with -f.
Rect() {  # Rect [-f] WINDOW
  local LWindow=${@: -1} LParent
  if [ "$1" = -f ]; then
    while LParent=$(xwininfo -children -id "$LWindow" 2>/dev/null | awk '/Parent window id/ { print $4 }') &&
      [ -n "$LParent" ] && ! xwininfo -id "$LParent" 2>/dev/null | grep -q '(the root window)'; do
      LWindow=$LParent
    done
  fi
  xwininfo -id "$LWindow" 2>/dev/null |
    awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /^  Width/ { w = $NF }
         /^  Height/ { h = $NF } END { print x "," y " " w "x" h }'
}
# The usable area: the window manager's work area, else the screen less a
# bar at the bottom (i3bar).
Usable() {
  local LArea LBar
  LArea=$(xprop -root _NET_WORKAREA 2>/dev/null |
    awk -F' = ' '/CARDINAL/ { split($2, A, ", "); print A[1] "," A[2] " " A[3] "x" A[4] }')
  if [ -n "$LArea" ]; then
    echo "$LArea"
    return
  fi
  set -- $(xwininfo -root | awk '/^  Width/ { w = $NF } /^  Height/ { h = $NF } END { print w " " h }')
  LBar=$(xdotool search --class i3bar 2>/dev/null | head -1)
  if [ -n "$LBar" ]; then echo "0,0 ${1}x$(($2 - $(Rect "$LBar" | sed 's/.*x//')))"; else echo "0,0 ${1}x$2"; fi
}
Same() { [ "$(Rect "$1")" = "$(Rect "$2")" ]; }
IsUsable() { [ "$(Rect "$1")" = "$(Usable)" ]; }

StartWm() {  # StartWm i3|icewm|fluxbox W H: its own settings in $WORK, a bar or taskbar at the bottom
  case "$1" in
    i3)
      printf '%s\n' '# i3 config file (v4)' 'font pango:monospace 8' 'bar {' '  position bottom' \
        '  status_command exec sleep 100000' '}' >"$WORK/i3.conf"
      HOME="$WORK" "${ORPHANLESS[@]}" i3 -c "$WORK/i3.conf" >"$WORK/wm.log" 2>&1 &
      ;;
    fluxbox)
      # No wallpaper: fluxbox's wallpaper setter, finding no tool, says so in a window that takes the keyboard.
      mkdir -p "$WORK/.fluxbox"
      echo 'background: none' >"$WORK/.fluxbox/overlay"
      echo "session.styleOverlay: $WORK/.fluxbox/overlay" >"$WORK/.fluxbox/init"
      HOME="$WORK" "${ORPHANLESS[@]}" fluxbox >"$WORK/wm.log" 2>&1 &
      ;;
    *) HOME="$WORK" "${ORPHANLESS[@]}" "$1" >"$WORK/wm.log" 2>&1 & ;;
  esac
  WM_PID=$!
  WaitFor 10000 WmRunning || { Fail "$1 did not start: $(tail -c 300 "$WORK/wm.log")"; return 1; }
  # The bar or taskbar is in place once the usable area leaves it out.
  WaitFor 5000 eval "[ \"\$(Usable)\" != '0,0 ${2}x$3' ]" || Fail "no bar or taskbar came up: $(tail -c 300 "$WORK/wm.log")"
}

# Each screen frameless over exactly the usable area, the detail screen over
# exactly the hub and in front, through resolution changes both ways while
# each is shown (to SMALL and back); the geometries go to "info" lines.
WindowManager() {  # WindowManager WM W H SMALL_W SMALL_H
  local LWm=$1 W=$2 H=$3
  CASE="$LWm ${W}x$H"
  StartServer xvnc "$W" "$H" && StartWm "$LWm" "$W" "$H" || { StopAll; return; }
  "$XERRORS" activations >"$WORK/activations" 2>&1 &
  WATCH_PID=$!
  WaitFor 3000 grep -q watching "$WORK/activations"
  StartApp || { StopAll; return; }
  Expect "hub fills the usable area $(Usable), at $(Rect "$HUB")" WaitFor 5000 IsUsable "$HUB"
  Check "the hub is frameless" "$(Rect "$HUB")" "$(Rect -f "$HUB")"
  echo "info [$CASE]: usable $(Usable), hub $(Rect "$HUB")"
  Shot "$LWm-hub"
  local LScreen LSize LHex
  for LScreen in hub detail; do
    if [ "$LScreen" = detail ]; then
      OpenDetail $IMAGE4 || { Fail "no detail screen"; break; }
      Expect "detail over exactly the hub ($(Rect "$HUB")), at $(Rect "$DETAIL")" WaitFor 3000 Same "$DETAIL" "$HUB"
      Check "the detail screen is frameless" "$(Rect "$DETAIL")" "$(Rect -f "$DETAIL")"
      Expect "the detail screen has the keyboard" WaitFor 3000 eval '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$DETAIL" ]'
      LHex=$(printf '0x%x' "$DETAIL")
      Expect "the detail screen's activations carry a server time: $(grep "^$LHex " "$WORK/activations" | tr '\n' ';')" \
        eval "grep '^$LHex ' '$WORK/activations' | awk '\$2 == 0 { z = 1 } END { exit z || NR == 0 }'"
      echo "info [$CASE]: detail $(Rect "$DETAIL")"
      Shot "$LWm-detail"
    fi
    for LSize in "$4x$5" "${W}x$H"; do
      xrandr -s "$LSize" >/dev/null || { Fail "xrandr could not set $LSize"; continue; }
      Expect "$LScreen shown: the hub follows to $LSize, usable $(Usable), at $(Rect "$HUB")" WaitFor 5000 IsUsable "$HUB"
      if [ "$LScreen" = detail ]; then
        Expect "$LScreen shown: the detail screen follows to $LSize, over the hub at $(Rect "$HUB"), at $(Rect "$DETAIL")" \
          WaitFor 5000 Same "$DETAIL" "$HUB"
        Expect "the detail screen in front at $LSize" WaitFor 3000 PixelIs 52,59 "$WHITE"
        echo "info [$CASE]: at $LSize usable $(Usable), hub $(Rect "$HUB"), detail $(Rect "$DETAIL")"
      else
        Expect "the hub in front at $LSize" WaitFor 3000 HubInFront
      fi
    done
  done
  # The detail app bar's close goes back; the hub's ends the program.
  local LBottom
  LBottom=$(Rect "$HUB" | awk -F'[ ,x]' '{ print $2 + $4 }')
  KeyTo DetailForm Escape
  WaitReport 3000 ctl.DetailForm.AppBar "1 .*" || ShowState
  Expect "detail app bar's close picture" WaitFor 3000 PixelIs "$((W - 30)),$((LBottom - 38))" "$WHITE"
  Tap "$((W - 30))" "$((LBottom - 38))"
  WaitReport 3000 shown "1 GridForm" || ShowState
  Expect "the detail app bar's close goes back" WaitFor 3000 NotVisible DetailForm
  Expect "the hub in front after going back" WaitFor 3000 HubInFront
  Expect "the hub has the keyboard after going back" WaitFor 3000 eval '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$HUB" ]'
  KeyTo GridForm Escape
  WaitReport 3000 ctl.GridForm.AppBar "1 .*" || ShowState
  Expect "hub app bar's close picture" WaitFor 3000 PixelIs "$((W - 30)),$((LBottom - 38))" "$WHITE"
  Tap "$((W - 30))" "$((LBottom - 38))"
  ExitCode
  Check "exit code after the hub app bar's close" 0 "$CODE"
  Expect "no X error reported: $(head -c 300 "$WORK/app.out")" eval "! grep -q 'X Error' '$WORK/app.out'"
  Expect "every activation carries a server time: $(tr '\n' ';' <"$WORK/activations")" \
    eval "awk '\$2 == 0 { z = 1 } END { exit z }' '$WORK/activations'"
  Expect "no window of the window manager's own came up" eval "! xdotool search --class Xmessage >/dev/null 2>&1"
  StopAll
}

Cursors() {  # the arrow's size at 1x, with GDK_SCALE=2, and with a size asked for
  CASE="cursor sizes"
  StartServer xvfb 1920 1080 || return
  # The arrow comes from a theme of the test's own, at 24, 32 and 48 px:
  # what is seen must not depend on the themes a machine happens to have.
  local LThemes="$WORK/icons" LPixels
  mkdir -p "$LThemes/quenlo-test/cursors"
  : >"$WORK/cursor.cfg"
  for LPixels in 24 32 48; do
    "$CONVERT" -size "${LPixels}x${LPixels}" xc:white "$WORK/arrow-$LPixels.png"
    echo "$LPixels 1 1 $WORK/arrow-$LPixels.png" >>"$WORK/cursor.cfg"
  done
  xcursorgen "$WORK/cursor.cfg" "$LThemes/quenlo-test/cursors/left_ptr" ||
    { Fail "xcursorgen made no cursor"; StopAll; return; }
  local LEnv
  for LEnv in "24x24" "48x48 GDK_SCALE=2" "32x32 GDK_SCALE=2 XCURSOR_SIZE=32"; do
    set -- $LEnv
    local LSize=$1
    shift
    LaunchApp env XCURSOR_PATH="$LThemes" XCURSOR_THEME=quenlo-test "$@"
    if ! WaitReport 10000 shown "1 GridForm" || ! WaitFor 10000 Visible GridForm; then
      Fail "no hub with $*"
      ShowState
      StopApp
      continue
    fi
    PointerOn 600 300
    Check "cursor size with ${*:-nothing set}" "$LSize" "$("$PROBE" | cut -d' ' -f1)"
    StopApp
  done
  StopAll
}

unset SDL_VIDEODRIVER WAYLAND_DISPLAY
export LANG=C.UTF-8 LC_ALL=C.UTF-8
if [ "${4:-}" = window-managers ]; then
  RunCases "WindowManager i3 1920 1080 1360 768" "WindowManager icewm 1920 1080 1360 768" \
    "WindowManager fluxbox 1920 1080 1024 768"
else
  RunCases "Bare 1920 1080 1" "Bare 3840 2160 0" "Openbox 1920 1080" "Resolution 0 1920 1200 1360 768" \
    "Resolution 1 1920 1200 1360 768" Cursors
fi

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
