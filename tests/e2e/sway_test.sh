#!/usr/bin/env bash
# The built program on sway, a tiling Wayland compositor, headless with a bar
# at the bottom: pointer input through the test's virtual pointer, keys
# through wtype, the layout read from swaymsg, pixels from grim. sway refuses
# to run as root: as root the script runs sway and the program as the
# system user quenlo-test, made if missing, with a runtime folder of its own.
# Prints "N passed, N failed" and exits non-zero on any failure; 77 (skipped)
# when a tool is missing.
# usage: sway_test.sh PATH_TO_QUENLO PATH_TO_VIRTUAL_POINTER [SHOTS_DIR]
set -u

QUENLO=${1:?usage: sway_test.sh PATH_TO_QUENLO PATH_TO_VIRTUAL_POINTER [SHOTS_DIR]}
POINTER=${2:?usage: sway_test.sh PATH_TO_QUENLO PATH_TO_VIRTUAL_POINTER [SHOTS_DIR]}
SHOTS=${3:-}
CONVERT=/usr/bin/convert
TEST_USER=quenlo-test

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
RequireTools sway swaymsg swaybar grim wtype jq setpriv "$CONVERT"

WORK=$(mktemp -d)
chmod 755 "$WORK"
SWAY_PID="" POINTER_PID="" APP_PID="" CODE=""
W=1920 H=1080

Cleanup() {
  Stop APP_PID
  exec 7>&- 2>/dev/null
  Stop POINTER_PID
  [ -n "$SWAY_PID" ] && As swaymsg exit >/dev/null 2>&1
  Stop SWAY_PID
  rm -rf "$WORK"
}
trap Cleanup EXIT
trap 'echo "sway_test: stopped by a signal" >&2; exit 130' INT TERM

# Who runs sway and the program: ourselves, or as root the test user.
AS=()
if [ "$(id -u)" = 0 ]; then
  id "$TEST_USER" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$TEST_USER" ||
    { echo "sway_test: cannot make the user $TEST_USER"; exit 1; }
  AS=(setpriv --reuid "$TEST_USER" --regid "$TEST_USER" --clear-groups)
fi
# The programs are copied where that user can read them: the build folder may not be.
mkdir -p "$WORK/bin" "$WORK/home" "$WORK/run"
cp "$QUENLO" "$WORK/bin/quenlo" && cp "$POINTER" "$WORK/bin/virtual_pointer" || exit 1
chmod 755 "$WORK/bin" "$WORK/bin/"*
chmod 700 "$WORK/run"
[ -n "${AS[*]}" ] && chown "$TEST_USER" "$WORK/home" "$WORK/run"
# The sanitizers' settings reach the program; a suppressions file goes where that user can read it.
SANITIZERS=()
for LName in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  LValue=${!LName:-}
  [ -n "$LValue" ] || continue
  if [[ "$LValue" =~ suppressions=([^:]*) ]] && [ -r "${BASH_REMATCH[1]}" ]; then
    cp "${BASH_REMATCH[1]}" "$WORK/bin/$LName.supp" && chmod 644 "$WORK/bin/$LName.supp"
    LValue=${LValue/suppressions=${BASH_REMATCH[1]}/suppressions=$WORK/bin/$LName.supp}
  fi
  SANITIZERS+=("$LName=$LValue")
done
SOCKET=""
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
xwayland disable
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
Click() {  # Click X Y: waits until the compositor has it; then the pointer goes where no probe looks
  local LBefore
  LBefore=$(grep -c ok "$WORK/pointer.out")
  printf 'click %s %s\nmove %s 5\n' "$1" "$2" $((W / 2)) >&7
  WaitFor 3000 eval "[ \$(grep -c ok '$WORK/pointer.out') -gt $((LBefore + 1)) ]"
}
Key() { As wtype -s 400 -k "$1"; }

WHITE="255,255,255"
HubInFront() { PixelIs 310,405 "185,209,234"; }  # a group's title panel; the detail screen has a picture there
DetailInFront() { PixelIs 52,59 "$WHITE"; }         # the back picture
# Its content is the whole of its place: no title bar, no border.
Frameless() { [ "$(Field "$1" '(.window_rect.width == .rect.width and .window_rect.height == .rect.height)')" = true ]; }
IsOutput() { [ "$(RectOf "$1")" = "$(Output)" ]; }
Focused() { [ "$(Field "$1" .focused)" = true ]; }

Run() {
  CASE="sway ${W}x$H"
  StartSway && StartPointer || return
  Spawn /dev/null "$WORK/app.out" ${APP_ENV:-} "$WORK/bin/quenlo"
  APP_PID=$!
  if ! WaitFor 10000 HubInFront; then
    Fail "no painted hub within 10 s; program said: $(head -c 300 "$WORK/app.out")"
    return
  fi
  # sway frames every tiled window: the hub's only frameless state there is
  # fullscreen, and the detail screen takes its place there while shown.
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
      Click 840 305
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
  Click 62 81
  Expect "the back picture goes back" WaitFor 3000 HubInFront
  Expect "the hub fullscreen again over the output" WaitFor 3000 IsOutput GridForm
  Check "no title bar after going back" "26,26,26" "$(Pixels 5,5)"
  Expect "the hub has the keyboard after going back" WaitFor 3000 Focused GridForm
  Click 840 305
  Expect "the detail screen opens again" WaitFor 5000 DetailInFront
  # Esc brings up each screen's app bar: its close goes back, then ends the program.
  Key Escape
  Expect "detail app bar's close picture" WaitFor 3000 PixelIs "$((W - 30)),$((H - 38))" "$WHITE"
  Click "$((W - 30))" "$((H - 38))"
  Expect "the detail app bar's close goes back" WaitFor 3000 HubInFront
  Key Escape
  Expect "hub app bar's close picture" WaitFor 3000 PixelIs "$((W - 30)),$((H - 38))" "$WHITE"
  Click "$((W - 30))" "$((H - 38))"
  ExitCode
  Check "exit code after the hub app bar's close" 0 "$CODE"
  [ "$CODE" = 0 ] || echo "  program said: $(tail -c 3000 "$WORK/app.out")"
}

Run
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
