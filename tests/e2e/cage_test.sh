#!/usr/bin/env bash
# The built program as cage's one client, natively and on X11 through cage's
# Xwayland. cage runs on its X11 backend in a private Xvfb, so that xdotool's
# pointer and keys reach it as a user's would; pixels are read from that
# Xvfb. cage refuses to run as root: as root the script runs it as the system
# user quenlo-test (made if missing), as the sway test does. Each step acts on
# what the program reported (QUENLO_STATE_FD).
# Prints "N passed, N failed" and exits non-zero on any failure; 77 (skipped)
# when a tool is missing.
# With --xwayland it also runs the program on X11 through cage's Xwayland,
# which does not pass yet: after the back key the hub reports the keyboard,
# yet no key reaches it.
# usage: cage_test.sh PATH_TO_QUENLO [--xwayland]
set -u

QUENLO=${1:?usage: cage_test.sh PATH_TO_QUENLO [--xwayland]}
XWAYLAND_ROW=${2:-}
TEST_USER=quenlo-test

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
WORK=$(mktemp -d)
. "$(dirname "${BASH_SOURCE[0]}")/screen.sh"
RequireTools cage Xwayland Xvfb xdotool xwd xwininfo setpriv "$CONVERT"
chmod 755 "$WORK"

CAGE_PID="" CODE=""
W=1024 H=768  # the output of cage's X11 backend
StopAll() { Stop CAGE_PID; }
trap 'StopAll; Stop XVFB_PID; rm -rf "$WORK"' EXIT
trap 'echo "cage_test: stopped by a signal" >&2; exit 130' INT TERM

AS=()
if [ "$(id -u)" = 0 ]; then
  id "$TEST_USER" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$TEST_USER" ||
    { echo "cage_test: cannot make the user $TEST_USER"; exit 1; }
  AS=(setpriv --reuid "$TEST_USER" --regid "$TEST_USER" --clear-groups)
fi
# The program is copied where that user can read it: the build folder may not be.
mkdir -p "$WORK/bin" "$WORK/home" "$WORK/run" "$WORK/out"
cp "$QUENLO" "$WORK/bin/quenlo" || exit 1
chmod 755 "$WORK/bin" "$WORK/bin/quenlo"
chmod 700 "$WORK/run"
[ -n "${AS[*]}" ] && chown "$TEST_USER" "$WORK/home" "$WORK/run" "$WORK/out"
SanitizerSettings "$WORK/bin"

# StartCage UNSET...: cage with the program as its client, that variable of
# the client's unset (DISPLAY: native; WAYLAND_DISPLAY: X11 on cage's
# Xwayland). The program's exit code goes to out/code.
StartCage() {
  NewReport "$WORK/report"
  rm -f "$WORK/out/code"
  (exec "${AS[@]}" "${ORPHANLESS[@]}" env -i HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 DISPLAY="$DISPLAY" WLR_BACKENDS=x11 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    cage -- sh -c "env -u $1 ${SANITIZERS[*]} QUENLO_STATE_FD=9 $WORK/bin/quenlo 2>$WORK/out/app.err; echo \$? >$WORK/out/code" \
    >"$WORK/cage.log" 2>&1 9>>"$REPORT") &
  CAGE_PID=$!
  local LWindow=""
  # Its output's window, the one of its size on the Xvfb (it has no name).
  CageWindow() {
    LWindow=$(xwininfo -root -children 2>/dev/null | awk -v S="${W}x$H+" 'index($0, S) { print $1; exit }')
    [ -n "$LWindow" ]
  }
  if ! WaitFor 10000 CageWindow; then
    Fail "cage did not start"
    ShowLog cage "$WORK/cage.log"
    return 1
  fi
  # No window manager hands cage's window the keyboard.
  xdotool windowfocus "$LWindow" 2>/dev/null
  return 0
}
Said() { tail -c 300 "$WORK/out/app.err" 2>/dev/null | tr '\n' '|'; }
Finished() { [ -s "$WORK/out/code" ]; }

HubPainted() { PixelIs 310,405 "185,209,234"; }   # a group's title panel
DetailPainted() { PixelIs 52,59 "255,255,255"; }  # the back picture's ring
Frameless() { PixelIs 5,5 "26,26,26"; }           # the screen's own header at the corner: no title bar or border
Fills() { ReportIs "form.$1" "T$1 1 [0-9]+ 0,0,$W,$H"; }

# Table: the client's variable unset | the path it takes | how it goes back.
# Through cage's Xwayland a tap on the back picture does not reach the
# detail window (cause not yet found; the README's desktop table): there the
# detail screen's key goes back, and the tap is only told of.
Cases() {
  local LRows=("DISPLAY|native|tap")
  [ "$XWAYLAND_ROW" = --xwayland ] && LRows+=("WAYLAND_DISPLAY|X11 through Xwayland|key")
  local LRow LUnset LPath LBack
  for LRow in "${LRows[@]}"; do
    IFS="|" read -r LUnset LPath LBack <<<"$LRow"
    CASE="cage, $LPath"
    StartCage "$LUnset" || { StopAll; continue; }
    if ! WaitReport 15000 shown "1 GridForm"; then
      Fail "no hub reported; the program said: $(Said)"
      ShowLog cage "$WORK/cage.log"
      StopAll
      continue
    fi
    Expect "the hub fills the output: $(Reported form.GridForm)" WaitFor 5000 Fills GridForm
    Expect "the hub is painted" WaitFor 5000 HubPainted
    Expect "the hub is frameless" Frameless
    if TapAt 840 305 && WaitReport 5000 shown "2 GridForm DetailForm"; then
      Expect "the detail screen in front" WaitFor 5000 DetailPainted
      Expect "the detail screen at the hub's place: $(Reported form.DetailForm)" Fills DetailForm
      Expect "the detail screen is frameless" Frameless
      Expect "the detail screen stays: no close came" eval '! EventSince close'
      Check "still shown" "2 GridForm DetailForm" "$(Reported shown)"
      if [ "$LBack" = tap ]; then
        TapAt 62 81 && WaitReport 5000 shown "1 GridForm" && Expect "back to the hub" WaitFor 5000 HubPainted
      else
        TapAt 62 81 && ! WaitReport 1000 shown "1 GridForm" && echo "info [$CASE]: the back picture's tap did not reach the detail window"
        if ! ReportIs shown "1 GridForm"; then KeyTo DetailForm BackSpace; fi
        Expect "back to the hub" WaitReport 5000 shown "1 GridForm"
        Expect "the hub is painted again" WaitFor 5000 HubPainted
      fi
    else
      Fail "a tap on a tile showed no detail screen"
      ShowReport
    fi
    KeyTo GridForm ctrl+q
    if WaitFor 10000 Finished; then CODE=$(cat "$WORK/out/code"); else CODE=running; fi
    Check "exit code after Ctrl+Q" 0 "$CODE"
    [ "$CODE" = 0 ] || echo "  program said: $(Said)"
    StopAll
  done
}

unset SDL_VIDEODRIVER WAYLAND_DISPLAY
StartXvfb 1280 800 || exit 1
Cases
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
