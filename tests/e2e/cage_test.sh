#!/usr/bin/env bash
# The built program as cage's one client, natively and on X11 through cage's
# Xwayland. cage runs on its X11 backend in a private Xvfb, so that xdotool's
# pointer and keys reach it as a user's would; pixels are read from that
# Xvfb. cage refuses to run as root: as root the script runs it as the system
# user quenlo-test (made if missing), as the sway test does. Each step acts on
# what the program reported (QUENLO_STATE_FD).
# Prints "N passed, N failed" and exits non-zero on any failure; 77 (skipped)
# when a tool is missing.
# With --xwayland it runs the program on X11 through cage's Xwayland instead.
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
  EnsureSystemUser "$TEST_USER" || { echo "cage_test: cannot make the user $TEST_USER"; exit 1; }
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

# OpenDetail: a tap on a tile, and the detail screen in front at the hub's place.
OpenDetail() {
  if ! TapAt 840 305 || ! WaitReport 5000 shown "2 GridForm DetailForm"; then
    Fail "a tap on a tile showed no detail screen"
    ShowReport
    return 1
  fi
  Expect "the detail screen in front" WaitFor 5000 DetailPainted
  Expect "the detail screen at the hub's place: $(Reported form.DetailForm)" Fills DetailForm
  Expect "the detail screen is frameless" Frameless
  Expect "the detail screen stays: no close came" eval '! EventSince close'
  Check "still shown" "2 GridForm DetailForm" "$(Reported shown)"
}

# Table: the client's variable unset | the path it takes. Through cage's
# Xwayland the X server stacks the detail window below the hub (wlroots' X
# window manager never restacks for cage), and the first tap on the hub
# after a detail window was only withdrawn crashed cage: each back is
# followed by a tap on the hub and a key to it.
Cases() {
  local LRows=("DISPLAY|native")
  [ "$XWAYLAND_ROW" = --xwayland ] && LRows=("WAYLAND_DISPLAY|X11 through Xwayland")
  local LRow LUnset LPath
  for LRow in "${LRows[@]}"; do
    IFS="|" read -r LUnset LPath <<<"$LRow"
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
    if OpenDetail; then
      TapAt 62 81 && Expect "the back picture's tap goes back" WaitReport 5000 shown "1 GridForm"
      Expect "the hub is painted again" WaitFor 5000 HubPainted
      Expect "the hub is frameless again" Frameless
    fi
    # The hub's keys arrive after the detail screen went: its Esc shows the app bar.
    KeyTo GridForm Escape && Expect "the hub's key arrives after going back" WaitReport 5000 ctl.GridForm.AppBar "1 .*"
    KeyTo GridForm Escape && WaitReport 5000 ctl.GridForm.AppBar "0 .*"
    if OpenDetail; then
      KeyTo DetailForm BackSpace && Expect "the detail screen's key goes back" WaitReport 5000 shown "1 GridForm"
      Expect "the hub is painted after the key" WaitFor 5000 HubPainted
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
