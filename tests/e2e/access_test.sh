#!/usr/bin/env bash
# The built program as assistive technologies see it, on X11 (Xvfb) and on
# Wayland (weston): a session bus of its own (dbus-run-session), the
# accessibility bus started by D-Bus activation, IsEnabled set true, and an
# AT-SPI client (access_client.py) that walks the tree, presses a tile and
# follows focus and caret events; and what Orca speaks, started after the
# program, before it (under mutter), and while the detail screen is active.
# Prints "N passed, N failed"; exits 77 (skipped) when a tool is missing.
# usage: access_test.sh PATH_TO_QUENLO
set -u

QUENLO=${1:?usage: access_test.sh PATH_TO_QUENLO}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$HERE/lib.sh"
RequireTools dbus-run-session gdbus Xvfb weston xdotool xprop /usr/bin/python3 orca script mutter
RequirePythonModules pyatspi

# Inside a session bus of its own, which ends with the script. Its daemons
# (the accessibility bus among them) get a runtime folder of their own too,
# so that no other session on the machine meets their sockets.
if [ -z "${ACCESS_TEST_WORK:-}" ]; then
  WORK=$(mktemp -d)
  mkdir -p -m 700 "$WORK/run"
  XDG_RUNTIME_DIR="$WORK/run" ACCESS_TEST_WORK="$WORK" timeout -k 5 850 dbus-run-session -- bash "$0" "$@"
  CODE=$?
  rm -rf "$WORK"
  exit "$CODE"
fi

WORK=$ACCESS_TEST_WORK
XVFB_PID=""
WESTON_PID=""
APP_PID=""
ORCA_PID=""
MUTTER_PID=""
SILENT_PID=""
Cleanup() {
  Stop SILENT_PID
  Stop ORCA_PID
  Stop MUTTER_PID
  Stop APP_PID
  Stop WESTON_PID
  Stop XVFB_PID
  rm -rf "$WORK"
}
trap Cleanup EXIT
trap 'echo "access_test: stopped by a signal" >&2; exit 130' INT TERM

StartXvfb() {  # StartXvfb WIDTH HEIGHT
  local LFile="$WORK/display"
  : >"$LFile"
  "${ORPHANLESS[@]}" Xvfb -displayfd 3 -screen 0 "$1x$2x24" -nolisten tcp -noreset 3>"$LFile" 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  if ! WaitFor 10000 grep -q '^[0-9][0-9]*$' "$LFile"; then
    cat "$WORK/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(cat "$LFile")"
}

StartWeston() {
  local LSocket="quenlo-access-$$"
  StartNestedWeston "$WORK" "$LSocket" 2000 1000 || return 1
  export WAYLAND_DISPLAY="$LSocket"
}

# RunClient NAME SCALE: the client against the program that runs, its lines kept.
RunClient() {
  CASE=$1
  # A walk that takes a minute on a quiet machine may take WAIT_SCALE times
  # that under the sanitizers on a loaded one.
  timeout -k 5 $(($(Ms 60000) / 1000)) /usr/bin/python3 "$HERE/access_client.py" "$2" xdotool key >"$WORK/client.log" 2>&1
  local LCode=$?
  sed "s/^/  /" "$WORK/client.log"
  PASSED=$((PASSED + $(grep -c '^PASS' "$WORK/client.log")))
  local LFails
  LFails=$(grep -c '^FAIL' "$WORK/client.log")
  FAILED=$((FAILED + LFails))
  if [ "$LCode" != 0 ] && [ "$LFails" = 0 ]; then Fail "the client ended with $LCode"; fi
}

# Ends the program as a session would (SIGTERM) and checks that it closes
# cleanly; what it wrote on the way (a sanitizer's report) is shown otherwise.
EndApp() {
  kill -TERM "$APP_PID" 2>/dev/null
  ExitCode 10000
  if [ "$CODE" = 0 ]; then Pass; else Fail "the program ended with $CODE"; tail -30 "$WORK/app.log"; fi
}

SetEnabled() {
  timeout 20 gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<$1>" >/dev/null
}

# The program, its state reported to WORK/report (lib.sh's helpers read it).
StartApp() {  # StartApp [ENV...]: started with the environment given
  NewReport "$WORK/report"
  env "$@" QUENLO_STATE_FD=9 "$QUENLO" 9>>"$REPORT" 2>"$WORK/app.log" &
  APP_PID=$!
}
# Until the hub is shown, painted and in the loop.
HubShown() {
  WaitReport 10000 shown "1 GridForm" && return 0
  Fail "the hub was never reported shown"
  ShowReport
  return 1
}

# X11 at 2x. The program starts before anything asks for assistive
# technology (no accessibility bus runs); then it is asked for, and the
# program joins in.
if StartXvfb 4000 2000; then
  CASE=x11
  StartApp -u WAYLAND_DISPLAY GDK_SCALE=2
  HubShown
  # The accessibility bus comes by activation; assistive technology wants it.
  if ! SetEnabled true; then
    echo "FAIL: the accessibility bus did not start"
    exit 1
  fi
  RunClient x11 2
  EndApp
  Stop XVFB_PID
else
  Fail "Xvfb did not start"
fi

# Orca. Its log is read live through the terminal that script gives it (the
# file it is told of waits for its exit); what it spoke is what it reports.
SpokenCount() { grep -a -c "SPEECH OUTPUT: '$1" "$WORK/orca.log" 2>/dev/null; }
Spoken() { [ "$(SpokenCount "$1")" -ge 1 ]; }
OrcaGone() { ! pgrep -x orca >/dev/null; }
StartOrca() {
  : >"$WORK/orca.log"
  rm -rf "$WORK/home"
  mkdir -p "$WORK/home"
  HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
    "${ORPHANLESS[@]}" script -qfec "orca --debug-file=/dev/tty -u $WORK/home/orca" "$WORK/orca.log" \
    </dev/null >/dev/null 2>&1 &
  ORCA_PID=$!
}
ShowSpeech() {
  grep -a "SPEECH OUTPUT" "$WORK/orca.log" | sed "s/^[0-9:. -]*SPEECH OUTPUT: /  orca said: /; s/{.*//"
}
# Speech before and after Orca's echo of the first Tab, which ends what it
# says as something comes: SpokenAround before|after WHAT counts WHAT there.
SpokenAround() {
  grep -a "SPEECH OUTPUT: '" "$WORK/orca.log" 2>/dev/null |
    awk -v side="$1" -v what="SPEECH OUTPUT: '$2" '
      index($0, "SPEECH OUTPUT: '"'"'tab ") { after = 1; next }
      index($0, what) && (side == "after") == (after == 1) { n++ }
      END { print n + 0 }'
}
SpokenAfterTab() { [ "$(SpokenAround after "$1")" -ge 1 ]; }
# ExpectSpokenOnce WHAT: said once as the screen came, before the Tab.
ExpectSpokenOnce() {
  local N
  N=$(SpokenAround before "$1")
  if [ "$N" = 1 ]; then Pass; else Fail "Orca spoke '$1' $N times before the Tab"; fi
}
# mutter as the X window manager: it activates each new window, as GNOME does.
StartMutter() {
  "${ORPHANLESS[@]}" mutter --x11 --replace --sm-disable >"$WORK/mutter.log" 2>&1 &
  MUTTER_PID=$!
  WmUp() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  WaitFor 15000 WmUp && return 0
  Fail "mutter did not start"
  ShowLog mutter "$WORK/mutter.log"
  return 1
}

# OrcaCase NAME: one case, Orca and the program started in its order; the
# case says what Orca speaks as it comes and after the keys it presses.
OrcaCase() {
  CASE=$1
  if ! StartXvfb 2000 1000; then
    Fail "Xvfb did not start"
    return
  fi
  case "$CASE" in
  orca)
    # Orca started after the program, as a user would start it: it finds the
    # program and speaks the tile that has the keyboard focus.
    StartApp -u WAYLAND_DISPLAY
    HubShown
    StartOrca
    if WaitFor 15000 Spoken "GridForm frame" && WaitFor 5000 Spoken "Item Title: 1 push button"; then
      Pass
      # The first tile has the focus; Tab and Down move it on.
      KeyTo GridForm Tab
      if WaitFor 10000 SpokenAfterTab "Item Title: 2 push button"; then Pass; else Fail "Orca did not speak the next tile"; fi
      ExpectSpokenOnce "GridForm frame"
      ExpectSpokenOnce "Item Title: 1 push button"
      KeyTo GridForm Down
      if WaitFor 10000 Spoken "Item Title: 3 push button"; then Pass; else Fail "Orca did not speak the tile below"; fi
    else
      Fail "Orca did not speak the hub's frame and its focused tile"
    fi
    ;;
  orca-first)
    # Orca runs first, as a screen-reader user has it, under a window manager
    # that activates new windows; the program is heard as its hub comes.
    StartMutter || return
    StartOrca
    if ! WaitFor 15000 Spoken "Screen reader on"; then
      Fail "Orca did not start"
    else
      StartApp -u WAYLAND_DISPLAY
      HubShown
      if WaitFor 10000 Spoken "GridForm frame" && WaitFor 5000 Spoken "Item Title: 1 push button"; then
        Pass
        KeyTo GridForm Tab
        if WaitFor 10000 SpokenAfterTab "Item Title: 2 push button"; then Pass; else Fail "Orca did not speak the next tile"; fi
        ExpectSpokenOnce "GridForm frame"
        ExpectSpokenOnce "Item Title: 1 push button"
      else
        Fail "Orca did not speak the hub's frame and its focused tile as the program started"
      fi
    fi
    ;;
  orca-detail)
    # The detail screen is the active frame as Orca starts.
    StartMutter || return
    StartApp -u WAYLAND_DISPLAY
    HubShown
    KeyTo GridForm Return
    if ! WaitReport 10000 keyboard DetailForm || ! ReportIs shown "2 GridForm DetailForm"; then
      Fail "the detail screen did not come with the keyboard"
      ShowReport
    else
      StartOrca
      if WaitFor 15000 Spoken "DetailForm frame" && WaitFor 5000 Spoken "$DETAIL_MEMO"; then
        Pass
        KeyTo DetailForm Tab
        # The four memos hold the same text.
        if WaitFor 10000 SpokenAfterTab "$DETAIL_MEMO"; then Pass; else Fail "Orca did not speak the next memo"; fi
        ExpectSpokenOnce "DetailForm frame"
        ExpectSpokenOnce "read only text"
        ExpectSpokenOnce "$DETAIL_MEMO"
        if Spoken "GridForm frame"; then Fail "Orca spoke the hub, which is not active"; else Pass; fi
      else
        Fail "Orca did not speak the detail screen's frame and its focused memo"
      fi
    fi
    ;;
  esac
  ShowSpeech
  Stop ORCA_PID
  [ -n "$APP_PID" ] && EndApp
  Stop MUTTER_PID
  Stop XVFB_PID
}
DETAIL_MEMO="Sed ut perspiciatis"

# Orca runs once per user: another test's (the other half of the test
# command) is waited for by the lock, another's a while.
Exclusive orca
if ! WaitFor 60000 OrcaGone; then
  echo "orca: not run, another orca runs on this machine"
else
  for LCase in orca orca-first orca-detail; do
    WaitFor 10000 OrcaGone
    OrcaCase "$LCase"
  done
fi

# Wayland: weston on an Xvfb of its own, keys through that Xvfb. The program
# starts while assistive technology is off and hears when it is turned on.
if StartXvfb 2000 1000 && StartWeston; then
  CASE=wayland
  SetEnabled false
  StartApp
  HubShown
  SetEnabled true
  RunClient wayland 1
  EndApp
  # A session bus that takes the connection and never answers: the program
  # runs on, waiting for nothing, and ends as ever. (On X11 SDL's own start
  # waits for such a bus before any of ours.)
  CASE=silent-bus
  /usr/bin/python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(8)
time.sleep(120)' "$WORK/silent-bus" &
  SILENT_PID=$!
  WaitFor 5000 test -S "$WORK/silent-bus"
  StartApp DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/silent-bus"
  HubShown
  # Still asking the bus, the program takes a key: Esc shows the app bar.
  if WaitReport 5000 access asking; then Pass; else Fail "the bridge is at $(Reported access)"; fi
  KeyTo GridForm Escape
  if WaitReport 5000 ctl.GridForm.AppBar "1 .*"; then Pass; else Fail "Esc did not show the app bar"; fi
  EndApp
  Stop SILENT_PID
  Stop WESTON_PID
  Stop XVFB_PID
else
  Fail "weston did not start"
fi

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
