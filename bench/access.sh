#!/usr/bin/env bash
# The accessibility bridge at work, on a private Xvfb and session bus with
# IsEnabled true: the time an AT-SPI client takes to walk the whole hub
# tree (every object's role, name, states, extents, actions), then the
# program's idle with Orca running: wake-ups of each thread over 10 s
# (/proc voluntary context switches) and the system calls in that time
# (strace -c; a paint or present would show as writes to the X server);
# then keys with Orca listening: key to screen (Return to the detail screen,
# BackSpace back, 10 rounds), with the accessibility bus answering and
# stopped (SIGSTOP), as medians and their ratio.
#   bench/access.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
BUILD=${1:-"$(dirname "$0")/../build"}
SECONDS_IDLE=${2:-10}
HERE=$(cd "$(dirname "$0")" && pwd)
QUENLO=$(cd "$BUILD" && pwd)/quenlo
if [ -z "${ACCESS_BENCH_WORK:-}" ]; then
  WORK=$(mktemp -d)
  mkdir -p -m 700 "$WORK/run"
  CODE=0
  XDG_RUNTIME_DIR="$WORK/run" ACCESS_BENCH_WORK="$WORK" timeout -k 5 180 dbus-run-session -- bash "$0" "$@" \
    2> >(grep -v '^dbus-daemon' >&2) || CODE=$?
  rm -rf "$WORK"
  exit "$CODE"
fi
WORK=$ACCESS_BENCH_WORK
PIDS=()
cleanup() {
  for ((I = ${#PIDS[@]} - 1; I >= 0; I--)); do
    kill "${PIDS[I]}" 2>/dev/null || true
    wait "${PIDS[I]}" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
export HOME="$WORK/home"
mkdir -p "$HOME"
Xvfb -displayfd 3 -screen 0 2000x1000x24 -nolisten tcp -noreset 3>"$WORK/display" 2>/dev/null &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$WORK/display")"
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null
QUENLO_STATE_FD=9 "$QUENLO" 9>>"$WORK/report" &
APP=$!
PIDS+=($APP)
/usr/bin/python3 "$HERE/../tests/e2e/access_client.py" --walk 21

script -qfec "orca --debug-file=/dev/tty -u $HOME/orca" "$WORK/orca.log" </dev/null >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 300); do grep -aq "SPEECH OUTPUT: 'Item Title: 1" "$WORK/orca.log" 2>/dev/null && break; sleep 0.1; done
grep -aq "SPEECH OUTPUT: 'Item Title: 1" "$WORK/orca.log" || { echo "Orca did not speak" >&2; exit 1; }
# GLib's idle pool threads end 15 s after their last task.
sleep 20
Switches() {
  for T in /proc/"$APP"/task/*; do
    echo "$(cat "$T/comm") $(awk '/^voluntary_ctxt_switches/ { v = $2 } /^nonvoluntary/ { n = $2 } END { print v + n }' "$T/status")"
  done
}
Switches >"$WORK/before"
sleep "$SECONDS_IDLE"
Switches >"$WORK/after"
echo "idle with Orca running, $SECONDS_IDLE s:"
paste "$WORK/before" "$WORK/after" | awk -v s="$SECONDS_IDLE" '{ printf "  thread %-16s %d wake-ups (%.2f/s)\n", $1, $4 - $2, ($4 - $2) / s }'
timeout -s INT "$SECONDS_IDLE" strace -f -c -p "$APP" -o "$WORK/strace" 2>/dev/null || true
echo "  system calls in the next $SECONDS_IDLE s (strace -c -f; none: no paint, no present):"
if [ -s "$WORK/strace" ]; then sed 's/^/    /' "$WORK/strace"; else echo "    none"; fi

LATENCY=(/usr/bin/python3 "$HERE/../tests/e2e/access_faults.py" latency "$WORK/report" 10)
Median() { awk '{ print $3 }' "$1" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
"${LATENCY[@]}" >"$WORK/healthy"
LAUNCHER=$(gdbus call --session --dest org.freedesktop.DBus --object-path / --method \
  org.freedesktop.DBus.GetConnectionUnixProcessID org.a11y.Bus | tr -dc '0-9 ' | awk '{ print $NF }')
BUS=$(pgrep -P "$LAUNCHER" -x dbus-daemon)
kill -STOP "$BUS"
"${LATENCY[@]}" >"$WORK/stopped" || true
kill -CONT "$BUS"
H=$(Median "$WORK/healthy") S=$(Median "$WORK/stopped")
echo "keys with Orca listening, key to screen, median of 20: bus answering $H ms, bus stopped $S ms" \
  "($(awk -v h="$H" -v s="$S" 'BEGIN { printf "%.2f", s / h }')x), first key with the bus stopped $(head -n 1 "$WORK/stopped" | awk '{ print $3 }') ms"
