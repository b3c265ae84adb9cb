#!/usr/bin/env bash
# The built program as assistive technologies see it, on X11 (Xvfb) and on
# Wayland (weston): a session bus of its own (dbus-run-session), the
# accessibility bus started by D-Bus activation, IsEnabled set true, and an
# AT-SPI client (access_client.py) that walks the tree, presses a tile and
# follows focus and caret events. Prints "N passed, N failed"; exits 77
# (skipped) when a tool is missing.
# usage: access_test.sh PATH_TO_QUENLO
set -u

QUENLO=${1:?usage: access_test.sh PATH_TO_QUENLO}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$HERE/lib.sh"
RequireTools dbus-run-session gdbus Xvfb weston xdotool /usr/bin/python3 orca script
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
SILENT_PID=""
Cleanup() {
  Stop SILENT_PID
  Stop ORCA_PID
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
  timeout -k 5 60 /usr/bin/python3 "$HERE/access_client.py" "$2" xdotool key >"$WORK/client.log" 2>&1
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

# X11 at 2x. The program starts before anything asks for assistive
# technology (no accessibility bus runs); then it is asked for, and the
# program joins in.
if StartXvfb 4000 2000; then
  env -u WAYLAND_DISPLAY GDK_SCALE=2 "$QUENLO" 2>"$WORK/app.log" &
  APP_PID=$!
  sleep 1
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

# Orca, started after the program as a user would: it finds the program and
# speaks the tile that takes the keyboard focus. Its log is read live through
# the terminal that script gives it (the file it is told of waits for its exit).
Spoken() { grep -a "SPEECH OUTPUT: '$1" "$WORK/orca.log" >/dev/null 2>&1; }
CASE=orca
# Another test's Orca (the other half of the test command) is waited for;
# one of the user's own is not.
Exclusive orca
if pgrep -x orca >/dev/null; then
  echo "orca: not run, another orca runs on this machine"
elif StartXvfb 2000 1000; then
  env -u WAYLAND_DISPLAY "$QUENLO" 2>"$WORK/app.log" &
  APP_PID=$!
  mkdir -p "$WORK/home"
  HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
    "${ORPHANLESS[@]}" script -qfec "orca --debug-file=/dev/tty -u $WORK/home/orca" "$WORK/orca.log" \
    </dev/null >/dev/null 2>&1 &
  ORCA_PID=$!
  if WaitFor 30000 Spoken "GridForm frame"; then
    Pass
    # The first tile has the focus; Tab and Down move it on.
    if WaitFor 10000 Spoken "Item Title: 1 push button"; then Pass; else Fail "Orca did not speak the focused tile"; fi
    sleep 1
    xdotool key Tab
    if WaitFor 10000 Spoken "Item Title: 2 push button"; then Pass; else Fail "Orca did not speak the next tile"; fi
    xdotool key Down
    if WaitFor 10000 Spoken "Item Title: 3 push button"; then Pass; else Fail "Orca did not speak the tile below"; fi
  else
    Fail "Orca did not speak the hub's frame"
  fi
  grep -a "SPEECH OUTPUT" "$WORK/orca.log" | sed "s/^[0-9:. -]*SPEECH OUTPUT: /  orca said: /; s/{.*//"
  Stop ORCA_PID
  EndApp
  Stop XVFB_PID
else
  Fail "Xvfb did not start"
fi

# Wayland: weston on an Xvfb of its own, keys through that Xvfb. The program
# starts while assistive technology is off and hears when it is turned on.
if StartXvfb 2000 1000 && StartWeston; then
  SetEnabled false
  "$QUENLO" 2>"$WORK/app.log" &
  APP_PID=$!
  sleep 1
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
  DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/silent-bus" "$QUENLO" 2>"$WORK/app.log" &
  APP_PID=$!
  sleep 3
  EndApp
  Stop SILENT_PID
  Stop WESTON_PID
  Stop XVFB_PID
else
  Fail "weston did not start"
fi

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
