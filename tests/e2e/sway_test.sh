#!/usr/bin/env bash
# The built program on sway, a tiling Wayland compositor, headless with a bar
# at the bottom: pointer input through the test's virtual pointer, keys
# through wtype, the layout read from swaymsg, pixels from grim. sway refuses
# to run as root: as root the script runs sway and the program as the
# system user quenlo-test, made if missing, with a runtime folder of its own.
# With --xwayland, sway runs its Xwayland and the program is on X11 through
# it (DISPLAY set to it, WAYLAND_DISPLAY unset); wlroots picks the X display
# number itself, a free one, as -displayfd would.
# Prints "N passed, N failed" and exits non-zero on any failure; 77 (skipped)
# when a tool is missing.
# usage: sway_test.sh PATH_TO_QUENLO PATH_TO_VIRTUAL_POINTER [SHOTS_DIR] [--xwayland]
set -u

USAGE="usage: sway_test.sh PATH_TO_QUENLO PATH_TO_VIRTUAL_POINTER [SHOTS_DIR] [--xwayland]"
QUENLO=${1:?$USAGE}
POINTER=${2:?$USAGE}
SHOTS="" XWAYLAND=""
for LArg in "${@:3}"; do
  if [ "$LArg" = --xwayland ]; then XWAYLAND=1; else SHOTS=$LArg; fi
done
CONVERT=/usr/bin/convert
TEST_USER=quenlo-test

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
RequireTools sway swaymsg swaybar grim wtype jq setpriv "$CONVERT"
[ -n "$XWAYLAND" ] && RequireTools Xwayland

WORK=$(mktemp -d)
chmod 755 "$WORK"
SWAY_PID="" POINTER_PID="" KEYBOARD_PID="" APP_PID="" CODE=""
W=1920 H=1080

Cleanup() {
  Stop APP_PID
  exec 7>&- 2>/dev/null
  Stop POINTER_PID
  Stop KEYBOARD_PID
  [ -n "$SWAY_PID" ] && As swaymsg exit >/dev/null 2>&1
  Stop SWAY_PID
  rm -rf "$WORK"
}
trap Cleanup EXIT
trap 'echo "sway_test: stopped by a signal" >&2; exit 130' INT TERM

# Who runs sway and the program: ourselves, or as root the test user.
AS=()
if [ "$(id -u)" = 0 ]; then
  EnsureSystemUser "$TEST_USER" || { echo "sway_test: cannot make the user $TEST_USER"; exit 1; }
  AS=(setpriv --reuid "$TEST_USER" --regid "$TEST_USER" --clear-groups)
fi
# The programs are copied where that user can read them: the build folder may not be.
mkdir -p "$WORK/bin" "$WORK/home" "$WORK/run"
cp "$QUENLO" "$WORK/bin/quenlo" && cp "$POINTER" "$WORK/bin/virtual_pointer" || exit 1
chmod 755 "$WORK/bin" "$WORK/bin/"*
chmod 700 "$WORK/run"
[ -n "${AS[*]}" ] && chown "$TEST_USER" "$WORK/home" "$WORK/run"
SanitizerSettings "$WORK/bin"
SOCKET="" XDISPLAY=""
As() {  # As COMMAND...: in the session, as its user, with nothing of ours in the environment
  "${AS[@]}" env -i HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" PATH=/usr/bin:/bin LANG=C.UTF-8 "${SANITIZERS[@]}" \
    ${SOCKET:+WAYLAND_DISPLAY=$SOCKET} ${SWAYSOCK:+SWAYSOCK=$SWAYSOCK} "$@"
}
# Spawn IN OUT COMMAND...: As, in the background with its input and output
# files, $! its process. The death signal is set after the change of user,
# which clears it.
Spawn() {
  local LIn=$1 LOut=$2
  shift 2
  (exec "${AS[@]}" "${ORPHANLESS[@]}" env -i HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 "${SANITIZERS[@]}" ${SOCKET:+WAYLAND_DISPLAY=$SOCKET} ${SWAYSOCK:+SWAYSOCK=$SWAYSOCK} "$@" \
    <"$LIn" >"$LOut" 2>&1) &
}

StartSway() {
  cat >"$WORK/sway.conf" <<EOF
output HEADLESS-1 mode ${W}x$H
xwayland $([ -n "$XWAYLAND" ] && echo force || echo disable)
bar {
  position bottom
  status_command exec sleep 100000
}
EOF
  Spawn /dev/null "$WORK/sway.log" env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$WORK/sway.conf"
  SWAY_PID=$!
  if ! WaitFor 15000 eval 'ls "$WORK/run" | grep -q "^sway-ipc.*sock$"'; then
    Fail "sway did not start: $(tail -c 500 "$WORK/sway.log")"
    return 1
  fi
  SWAYSOCK="$WORK/run/$(ls "$WORK/run" | grep '^sway-ipc.*sock$' | head -1)"
  SOCKET=$(ls "$WORK/run" | grep '^wayland-[0-9]*$' | head -1)
  # The bar is up once the workspace leaves it out.
  WaitFor 10000 eval '[ "$(Workspace)" != "0,0 ${W}x$H" ] && [ -n "$(Workspace)" ]' ||
    Fail "no bar came up: $(tail -c 300 "$WORK/sway.log")"
  [ -n "$XWAYLAND" ] || return 0
  # sway's own children have its Xwayland's display in DISPLAY.
  As swaymsg exec "'echo \$DISPLAY >$WORK/home/display'" >/dev/null
  if ! WaitFor 10000 grep -q '^:[0-9][0-9]*$' "$WORK/home/display"; then
    Fail "sway named no Xwayland display: $(tail -c 300 "$WORK/sway.log")"
    return 1
  fi
  XDISPLAY=$(cat "$WORK/home/display")
}

# Where sway has put things: "X,Y WxH".
Tree() { As swaymsg -t get_tree 2>/dev/null; }
RectOf() {  # RectOf NAME
  Tree | jq -r --arg N "$1" 'first(.. | objects | select(.name == $N and has("rect")) |
    "\(.rect.x),\(.rect.y) \(.rect.width)x\(.rect.height)") // empty'
}
Field() {  # Field NAME JQ_EXPRESSION
  Tree | jq -r --arg N "$1" "first(.. | objects | select(.name == \$N and has(\"rect\")) | $2) // empty"
}
Workspace() { Tree | jq -r 'first(.. | objects | select(.type == "workspace" and .name != "__i3_scratch") |
  "\(.rect.x),\(.rect.y) \(.rect.width)x\(.rect.height)") // empty'; }
Output() { As swaymsg -t get_outputs 2>/dev/null | jq -r '.[0] | "\(.rect.x),\(.rect.y) \(.rect.width)x\(.rect.height)"'; }

# The screen is sway's output, read by grim: no X server for screen.sh's helpers.
Snap() { As grim -t ppm - >"$WORK/screen.ppm" 2>/dev/null; }
Pixels() {
  local LFormat="" P
  for P in "$@"; do LFormat+="%[fx:round(255*p{$P}.r)],%[fx:round(255*p{$P}.g)],%[fx:round(255*p{$P}.b)]\n"; done
  "$CONVERT" "$WORK/screen.ppm" -format "$LFormat" info:
}
PixelIs() { Snap && [ "$(Pixels "$1")" = "$2" ]; }
Shot() {  # Shot NAME: kept as NAME.png in SHOTS_DIR
  [ -n "$SHOTS" ] || return 0
  mkdir -p "$SHOTS" && Snap && "$CONVERT" "$WORK/screen.ppm" "$SHOTS/$1.png"
}

StartPointer() {
  mkfifo "$WORK/pointer"
  Spawn "$WORK/pointer" "$WORK/pointer.out" "$WORK/bin/virtual_pointer" "$W" "$H"
  POINTER_PID=$!
  exec 7>"$WORK/pointer"
  WaitFor 5000 grep -q ok "$WORK/pointer.out" || { Fail "no virtual pointer: $(cat "$WORK/pointer.out")"; return 1; }
}
# Headless sway has no keyboard: a wtype that waits for ever keeps one in
# the seat, so that the program is given the keyboard (and reports it)
# before the first key.
StartKeyboard() {
  Spawn /dev/null "$WORK/keyboard.out" wtype -s 1000000
  KEYBOARD_PID=$!
}
# What lib.sh's PointerTo, TapAt and KeyTo ask of xdotool (mousemove X Y,
# click 1, key KEY...), through the virtual pointer and wtype.
SwayInput() {
  while [ $# -gt 0 ]; do
    case $1 in
      mousemove) printf 'move %s %s\n' "$2" "$3" >&7; shift 3 ;;
      click) printf 'down\nup\n' >&7; shift 2 ;;
      key) shift; local K; for K in "$@"; do Key "$K"; done; return ;;
      *) echo "SwayInput: cannot do $1" >&2; return 1 ;;
    esac
  done
}
XDO=(SwayInput)
# Key KEY: an xdotool key name, with modifiers as in ctrl+q. wtype makes a new
# keyboard each time, whose keymap the client must have before the first
# key: nothing reports that, so wtype waits 400 ms first.
Key() {
  local K=$1 LMods=() LUp=()
  while [[ $K == *+* ]]; do
    LMods+=(-M "${K%%+*}") LUp+=(-m "${K%%+*}")
    K=${K#*+}
  done
  As wtype -s 400 "${LMods[@]}" -k "$K" "${LUp[@]}"
}
# Tap X Y: TapAt, then the pointer goes where no probe looks.
Tap() { TapAt "$1" "$2" && printf 'move %s 5\n' $((W / 2)) >&7; }
# For a failure: the program's last report and words, sway's last lines.
ShowState() {
  ShowReport
  ShowLog program "$WORK/app.out" 5
  ShowLog sway "$WORK/sway.log" 10
}

WHITE="255,255,255"
HubInFront() { PixelIs 310,405 "185,209,234"; }  # a group's title panel; the detail screen has a picture there
DetailInFront() { PixelIs 52,59 "$WHITE"; }         # the back picture
# Its content is the whole of its place: no title bar, no border.
Frameless() { [ "$(Field "$1" '(.window_rect.width == .rect.width and .window_rect.height == .rect.height)')" = true ]; }
IsOutput() { [ "$(RectOf "$1")" = "$(Output)" ]; }
Focused() { [ "$(Field "$1" .focused)" = true ]; }

Run() {
  CASE="sway ${W}x$H${XWAYLAND:+, X11 through Xwayland}"
  StartSway && StartPointer && StartKeyboard || return
  NewReport "$WORK/report"
  local LOn=()
  [ -n "$XWAYLAND" ] && LOn=(env -u WAYLAND_DISPLAY DISPLAY="$XDISPLAY")
  Spawn /dev/null "$WORK/app.out" "${LOn[@]}" QUENLO_STATE_FD=9 ${APP_ENV:-} "$WORK/bin/quenlo" 9>>"$REPORT"
  APP_PID=$!
  if ! WaitReport 10000 shown "1 GridForm" || ! WaitFor 10000 HubInFront; then
    Fail "no painted hub within 10 s; program said: $(head -c 300 "$WORK/app.out")"
    ShowState
    return
  fi
  # sway frames every tiled window: the hub's only frameless state there is
  # fullscreen, and the detail screen takes its place there while shown. On
  # X11 it says nothing of the frame: the hub, maximised, is short of the screen.
  Check "the hub's window system" "$([ -n "$XWAYLAND" ] && echo xwayland || echo xdg_shell)" "$(Field GridForm .shell)"
  Expect "the hub covers the output $(Output), at $(RectOf GridForm)" WaitFor 3000 IsOutput GridForm
  Check "the hub is fullscreen, so no title bar or border" 1 "$(Field GridForm .fullscreen_mode)"
  Expect "the hub is frameless" Frameless GridForm
  Check "no title bar: the hub's own header at the top left" "26,26,26" "$(Pixels 5,5)"
  echo "info [$CASE]: workspace $(Workspace), output $(Output), hub $(RectOf GridForm)"
  Shot sway-hub
  local LScreen LSize LShown
  for LScreen in hub detail; do
    LShown=GridForm
    if [ "$LScreen" = detail ]; then
      LShown=DetailForm
      Tap 840 305
      WaitReport 5000 shown "2 GridForm DetailForm" || ShowState
      Expect "a tap opens the detail screen in front" WaitFor 5000 DetailInFront
      Expect "the detail screen covers the hub's place $(Output), at $(RectOf DetailForm)" WaitFor 3000 IsOutput DetailForm
      Check "the detail screen is fullscreen" 1 "$(Field DetailForm .fullscreen_mode)"
      Expect "the detail screen is frameless: $(Field DetailForm .window_rect)" Frameless DetailForm
      Expect "the detail screen has the keyboard" WaitFor 3000 Focused DetailForm
      echo "info [$CASE]: detail $(RectOf DetailForm), hub beneath $(RectOf GridForm)"
      Shot sway-detail
    fi
    for LSize in 1280x720 "${W}x$H"; do
      As swaymsg output HEADLESS-1 mode "$LSize" >/dev/null || { Fail "sway could not set $LSize"; continue; }
      Expect "$LScreen shown: it follows to $LSize, at $(RectOf $LShown)" \
        WaitFor 5000 eval "[ \"\$(RectOf $LShown)\" = '0,0 $LSize' ]"
      if [ "$LScreen" = detail ]; then
        Expect "the detail screen in front at $LSize" WaitFor 3000 DetailInFront
        echo "info [$CASE]: at $LSize detail $(RectOf DetailForm), hub beneath $(RectOf GridForm)"
      else
        Expect "the hub in front at $LSize" WaitFor 3000 HubInFront
      fi
    done
  done
  Tap 62 81
  WaitReport 3000 shown "1 GridForm" || ShowState
  Expect "the back picture goes back" WaitFor 3000 HubInFront
  Expect "the hub fullscreen again over the output" WaitFor 3000 IsOutput GridForm
  Check "no title bar after going back" "26,26,26" "$(Pixels 5,5)"
  Expect "the hub has the keyboard after going back" WaitFor 3000 Focused GridForm
  Tap 840 305
  WaitReport 5000 shown "2 GridForm DetailForm" || ShowState
  Expect "the detail screen opens again" WaitFor 5000 DetailInFront
  # Esc brings up each screen's app bar: its close goes back, then ends the program.
  KeyTo DetailForm Escape
  WaitReport 3000 ctl.DetailForm.AppBar "1 .*" || ShowState
  Expect "detail app bar's close picture" WaitFor 3000 PixelIs "$((W - 30)),$((H - 38))" "$WHITE"
  Tap "$((W - 30))" "$((H - 38))"
  WaitReport 3000 shown "1 GridForm" || ShowState
  Expect "the detail app bar's close goes back" WaitFor 3000 HubInFront
  KeyTo GridForm Escape
  WaitReport 3000 ctl.GridForm.AppBar "1 .*" || ShowState
  Expect "hub app bar's close picture" WaitFor 3000 PixelIs "$((W - 30)),$((H - 38))" "$WHITE"
  Tap "$((W - 30))" "$((H - 38))"
  ExitCode
  Check "exit code after the hub app bar's close" 0 "$CODE"
  [ "$CODE" = 0 ] || echo "  program said: $(tail -c 3000 "$WORK/app.out")"
}

Run
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
