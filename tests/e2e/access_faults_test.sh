#!/usr/bin/env bash
# The accessibility bus misbehaving around the program, on X11 (Xvfb): a
# session bus of the test's own at a path of its own, the accessibility bus
# its launcher starts, and clients of the test's own (access_faults.py):
# - a client that listens to every key, as a screen reader does, while the
#   accessibility bus, the registry or the client itself is stopped
#   (SIGSTOP): key to screen stays near the healthy time after one slow key;
# - the launcher killed, and started again: the program leaves the bus it
#   lost and is found on the new one within 2 s;
# - the session bus replaced by a new one at the same address, accessibility
#   turned on there: the same, also when the program was stopped meanwhile;
# - a client walking the whole tree while the detail screen comes and goes:
#   the program's memory per showing;
# - the program ended while the accessibility bus is stopped;
# - the program started on Wayland (weston nested on the Xvfb) while the
#   session bus, the launcher, the accessibility bus or the registry is
#   stopped: the hub comes and takes keys meanwhile, and the bridge joins
#   once it goes on.
# Prints the figures and "N passed, N failed"; exits 77 (skipped) when a
# tool is missing.
# usage: access_faults_test.sh PATH_TO_QUENLO
set -u

QUENLO=${1:?usage: access_faults_test.sh PATH_TO_QUENLO}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$HERE/lib.sh"
RequireTools dbus-daemon gdbus Xvfb xdotool weston /usr/bin/python3 /usr/libexec/at-spi-bus-launcher
RequirePythonModules pyatspi

WORK=$(mktemp -d)
mkdir -p -m 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/bus"
unset AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY
CLIENT=(/usr/bin/python3 "$HERE/access_faults.py")
SESSION_PID=""
XVFB_PID=""
APP_PID=""
KEYS_PID=""
WALK_PID=""
WESTON_PID=""
STOPPED=()
Cleanup() {
  local P
  for P in "${STOPPED[@]}"; do kill -CONT "$P" 2>/dev/null; done
  Stop WALK_PID
  Stop KEYS_PID
  Stop APP_PID
  Stop WESTON_PID
  StopSession
  Stop XVFB_PID
  rm -rf "$WORK"
}
trap Cleanup EXIT
trap 'echo "access_faults_test: stopped by a signal" >&2; exit 130' INT TERM

# The session bus, and what it started (the launcher, its bus, the registry).
StartSession() {
  rm -f "$WORK/bus"
  "${ORPHANLESS[@]}" dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" \
    >"$WORK/session.log" 2>&1 &
  SESSION_PID=$!
  WaitFor 5000 test -S "$WORK/bus" && return 0
  Fail "the session bus did not start"
  ShowLog session "$WORK/session.log"
  return 1
}
# The launcher's process and its children: the accessibility bus and the registry.
LauncherPid() {
  gdbus call --session --dest org.freedesktop.DBus --object-path / --method \
    org.freedesktop.DBus.GetConnectionUnixProcessID org.a11y.Bus 2>/dev/null | tr -dc '0-9 ' | awk '{ print $NF }'
}
# Processes of this test's session: their session bus is ours.
OursNamed() {  # OursNamed NAME
  local P
  for P in $(pgrep -x "$1"); do
    tr '\0' '\n' <"/proc/$P/environ" 2>/dev/null | grep -qx "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" &&
      echo "$P"
  done
}
A11yBusPid() { local L; L=$(LauncherPid); [ -n "$L" ] && pgrep -P "$L" -x dbus-daemon; }
RegistryPid() {
  local LAddress
  LAddress=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress |
    sed "s/^('//; s/',)$//")
  gdbus call --address "$LAddress" --dest org.freedesktop.DBus --object-path / --method \
    org.freedesktop.DBus.GetConnectionUnixProcessID org.a11y.atspi.Registry 2>/dev/null | tr -dc '0-9 ' |
    awk '{ print $NF }'
}
StopSession() {
  local P
  for P in $(RegistryPid) $(A11yBusPid) $(LauncherPid); do kill "$P" 2>/dev/null; done
  Stop SESSION_PID
}
SetEnabled() {
  timeout 20 gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<$1>" >/dev/null
}

StartApp() {  # StartApp [ENV...]
  NewReport "$WORK/report"
  env "$@" QUENLO_STATE_FD=9 "$QUENLO" 9>>"$REPORT" 2>"$WORK/app.log" &
  APP_PID=$!
  WaitReport 10000 shown "1 GridForm" && WaitReport 5000 keyboard GridForm && return 0
  Fail "the hub never had the keyboard"
  ShowReport
  return 1
}
# The bridge runs on the accessibility bus.
Joined() {
  WaitReport 10000 access "started|listened" && return 0
  Fail "the bridge did not start (it is $(Reported access))"
  return 1
}
Rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$APP_PID/status" 2>/dev/null; }

# Key to screen, N rounds of Return and BackSpace: sets MEDIAN, FIRST (the
# first key's) and WORST (the worst after the first), in ms.
Latency() {  # Latency LABEL N
  if ! "${CLIENT[@]}" latency "$REPORT" "$2" >"$WORK/latency.log" 2>&1; then
    Fail "$1: a key did not bring its screen"
    cat "$WORK/latency.log"
    MEDIAN=99999 FIRST=99999 WORST=99999
    return 1
  fi
  local LTimes
  LTimes=$(awk '{ printf "%.0f\n", $3 }' "$WORK/latency.log")
  MEDIAN=$(sort -n <<<"$LTimes" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
  FIRST=$(head -n 1 <<<"$LTimes")
  WORST=$(tail -n +2 <<<"$LTimes" | sort -n | tail -n 1)
  echo "  $1: key to screen median $MEDIAN ms, first $FIRST ms, worst after it $WORST ms"
}

if ! StartSession; then
  echo "$PASSED passed, $FAILED failed"
  exit 1
fi
: >"$WORK/display"
"${ORPHANLESS[@]}" Xvfb -displayfd 3 -screen 0 2000x1000x24 -nolisten tcp -noreset 3>"$WORK/display" \
  2>"$WORK/xvfb.log" &
XVFB_PID=$!
if ! WaitFor 10000 grep -q '^[0-9][0-9]*$' "$WORK/display"; then
  Fail "Xvfb did not start"
  echo "$PASSED passed, $FAILED failed"
  exit 1
fi
export DISPLAY=":$(cat "$WORK/display")"

# A screen reader's key listener, then its bus, its registry and itself stopped.
CASE=keys
StartApp
SetEnabled true
Joined
"${CLIENT[@]}" keys >"$WORK/keys.log" 2>&1 &
KEYS_PID=$!
if WaitFor 15000 grep -q '^listening' "$WORK/keys.log" && WaitReport 10000 access listened; then
  Pass
  Latency healthy 5
  HEALTHY=$MEDIAN
  # (On a loaded machine a healthy client may answer late too: a figure, not a check.)
  echo "  healthy: $(Reported access-late) of 20 key events waited in vain"
  A11Y_BUS=$(A11yBusPid)
  REGISTRY=$(RegistryPid)
  for LWho in bus:$A11Y_BUS registry:$REGISTRY client:$KEYS_PID; do
    LName=${LWho%%:*} LPid=${LWho#*:}
    if [ -z "$LPid" ]; then
      Fail "no process for the $LName"
      continue
    fi
    kill -STOP "$LPid"
    STOPPED=("$LPid")
    LLate=$(Reported access-late)
    Latency "$LName stopped" 5
    # One key waits for the answer that does not come; the rest do not (the
    # registry gives up on a stopped client after a while, then waits for it
    # again once).
    LWaited=$(($(Reported access-late) - LLate))
    # (A client that answers late when healthy may do so here too.)
    echo "  $LName stopped: $LWaited of 20 key events waited in vain (healthy median $HEALTHY ms)"
    if [ "$LWaited" -le 2 ]; then Pass; else Fail "with the $LName stopped $LWaited key events waited in vain"; fi
    if [ "$LName" = client ] || ReportIs access stalled; then Pass; else Fail "the bridge never took the bus for stalled"; fi
    kill -CONT "$LPid"
    STOPPED=()
    # Answering again, the bus has the keys waiting for it once more.
    MarkReport
    LHeard=$(grep -c '^key' "$WORK/keys.log")
    KeyTo GridForm Escape
    if WaitFor 10000 eval '[ "$(grep -c "^key" "$WORK/keys.log")" -gt "$LHeard" ]' &&
       WaitReport 10000 access listened; then
      Pass
    else
      Fail "after the $LName went on, keys did not reach the client (the bridge is $(Reported access))"
    fi
    KeyTo GridForm Escape
  done
else
  Fail "the key listener did not start (the bridge is $(Reported access))"
  ShowLog keys "$WORK/keys.log"
fi
Stop KEYS_PID

# The launcher killed, as a session's restart of the screen reader does, and
# started again: the program leaves the bus that went and joins the new one.
CASE=rejoin
LLauncher=$(LauncherPid)
LBus=$(A11yBusPid)
kill "$LLauncher" $LBus
if WaitReport 10000 access idle; then Pass; else Fail "the bridge did not stop with its bus (it is $(Reported access))"; fi
KeyTo GridForm Escape
if WaitReport 5000 ctl.GridForm.AppBar "1 .*"; then Pass; else Fail "the program took no key after its bus went"; fi
KeyTo GridForm Escape
LStart=$(NowMs)
SetEnabled true
if "${CLIENT[@]}" find 10 >"$WORK/find.log" 2>&1; then
  REJOIN=$(($(NowMs) - LStart))
  echo "  a client found the program on the new bus $REJOIN ms after it started"
  if [ "$REJOIN" -le "$(Ms 2000)" ]; then Pass; else Fail "found after $REJOIN ms"; fi
else
  Fail "no client found the program on the new bus (the bridge is $(Reported access))"
fi

# A client walking the whole tree, asking everything, while the detail
# screen comes and goes; what the program keeps of it once the client ends.
CASE=walk
Joined
"${CLIENT[@]}" walk >"$WORK/walk.log" 2>&1 &
WALK_PID=$!
if WaitFor 20000 grep -q '^walk 1:' "$WORK/walk.log"; then
  Latency warm-up 2 >/dev/null
  LBefore=$(Rss)
  SHOWINGS=40
  Latency walked $SHOWINGS >/dev/null
  kill "$WALK_PID"
  wait "$WALK_PID" 2>/dev/null
  WALK_PID=""
  Latency "after the walks" 1 >/dev/null
  LAfter=$(Rss)
  PER_SHOWING=$(((LAfter - LBefore) * 1024 / SHOWINGS))
  echo "  $(tail -n 1 "$WORK/walk.log"); memory $LBefore KB before, $LAfter KB after $SHOWINGS showings:" \
    "$PER_SHOWING bytes a showing"
  # The README's budget for a showing; AddressSanitizer keeps what is freed
  # for a while, so its build measures nothing here.
  if ldd "$QUENLO" | grep -q libasan; then
    echo "  (built with AddressSanitizer: the memory figure is not the program's)"
  elif [ "$PER_SHOWING" -le 3072 ]; then
    Pass
  else
    Fail "the program grew $PER_SHOWING bytes a showing"
  fi
else
  Fail "the walking client never walked"
  ShowLog walk "$WORK/walk.log"
fi

# The session bus itself replaced, at the same address, and accessibility
# turned on there. The new bus comes only once the program has heard the
# old one go; the program also finds one that came before it heard that.
CASE=new-session
StopSession
if WaitReport 10000 access asking; then Pass; else Fail "the bridge did not stop with the session (it is $(Reported access))"; fi
if StartSession; then
  LStart=$(NowMs)
  SetEnabled true
  if "${CLIENT[@]}" find 10 >"$WORK/find.log" 2>&1; then
    REJOIN_SESSION=$(($(NowMs) - LStart))
    echo "  a client found the program on the new session's bus $REJOIN_SESSION ms after accessibility was turned on"
    if [ "$REJOIN_SESSION" -le "$(Ms 2000)" ]; then Pass; else Fail "found after $REJOIN_SESSION ms"; fi
  else
    Fail "no client found the program on the new session (the bridge is $(Reported access))"
  fi
fi
# Again, with the program stopped (SIGSTOP) while the session is replaced:
# it hears the old bus's end only once the new one is there, as a busy
# program may.
CASE=new-session-unheard
kill -STOP "$APP_PID"
STOPPED=("$APP_PID")
StopSession
if StartSession; then
  kill -CONT "$APP_PID"
  STOPPED=()
  LStart=$(NowMs)
  SetEnabled true
  if "${CLIENT[@]}" find 10 >"$WORK/find.log" 2>&1; then
    echo "  stopped meanwhile, the program was found on the new session's bus $(($(NowMs) - LStart)) ms after" \
      "accessibility was turned on"
    Pass
  else
    Fail "no client found the program on the new session (the bridge is $(Reported access))"
  fi
fi
kill -CONT "$APP_PID"
STOPPED=()

# The program ends in order while the accessibility bus is stopped.
CASE=exit
LBus=$(A11yBusPid)
if [ -n "$LBus" ]; then
  kill -STOP "$LBus"
  STOPPED=("$LBus")
  kill -TERM "$APP_PID"
  ExitCode 3000
  if [ "$CODE" = 0 ]; then Pass; else Fail "the program ended with $CODE"; ShowLog app "$WORK/app.log"; fi
  kill -CONT "$LBus"
  STOPPED=()
else
  Fail "no accessibility bus"
fi

# Started on Wayland with accessibility on and one of the session's
# processes stopped. libatk-bridge's own start asks the session bus, the
# launcher and the accessibility bus and waits for each; the program starts
# it only over a bus that answered, so the hub comes and takes a key
# meanwhile. Once the process goes on, the bridge joins: a launcher stopped
# for longer than a call's usual time limit is asked until it answers.
CASE=wayland
if StartNestedWeston "$WORK" "quenlo-faults-$$" 2000 1000; then
  SetEnabled true
  for LWho in session launcher bus registry; do
    CASE="wayland, $LWho stopped"
    case $LWho in
      session) LPid=$SESSION_PID ;;
      launcher) LPid=$(LauncherPid) ;;
      bus) LPid=$(A11yBusPid) ;;
      registry) LPid=$(RegistryPid) ;;
    esac
    if [ -z "$LPid" ]; then
      Fail "no process for the $LWho"
      continue
    fi
    kill -STOP "$LPid"
    STOPPED=("$LPid")
    LStart=$(NowMs)
    if StartApp -u DISPLAY WAYLAND_DISPLAY="quenlo-faults-$$"; then
      echo "  $CASE: the hub had the keyboard $(($(NowMs) - LStart)) ms after the start (the bridge is $(Reported access))"
      KeyTo GridForm Escape
      if WaitReport 5000 ctl.GridForm.AppBar "1 .*"; then Pass; else Fail "the program took no key"; fi
      KeyTo GridForm Escape
    fi
    kill -CONT "$LPid"
    STOPPED=()
    Joined && Pass
    kill -TERM "$APP_PID"
    ExitCode 5000
    Check "exit code after SIGTERM" 0 "$CODE"
  done
  Stop WESTON_PID
else
  Fail "weston did not start"
fi

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
