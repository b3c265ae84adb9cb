#!/usr/bin/env bash
# Start-up to the first frame seen on the X server, on a private Xvfb at
# 1920x1080: the program against a bare SDL program (one window, one fill,
# one present) and a Cairo + Pango probe of the hub's content, all separate
# programs, in alternating order.
#   bench/startup.sh [--wayland] [BUILD_DIR] [ROUNDS] [OTHER_QUENLO]
# BUILD_DIR is a build with -DQUENLO_BENCH=ON (default build-bench); a second
# program (an older build, say) is measured in the same rounds when given, as
# a command: "env NO_AT_BRIDGE=1 build/quenlo" runs the same build otherwise.
# With --wayland the programs are Wayland clients of a weston (pixman, kiosk
# shell) whose output is a window filling that Xvfb, where the pixels are
# watched and the tap is made; the bare and probe programs, X11's, are left
# out.
set -euo pipefail
shopt -s inherit_errexit

WAYLAND=0
if [ "${1:-}" = --wayland ]; then
  WAYLAND=1
  shift
fi
BUILD=${1:-"$(dirname "$0")/../build-bench"}
ROUNDS=${2:-11}
OTHER=${3:-}
HARNESS=$BUILD/bench/startup_harness
read -r -a OTHER_COMMAND <<<"$OTHER"
OTHER_PROGRAM=""
if [ ${#OTHER_COMMAND[@]} -gt 0 ]; then
  OTHER_PROGRAM=${OTHER_COMMAND[-1]}
  [ "${OTHER_COMMAND[0]}" = env ] && OTHER_COMMAND[0]=/usr/bin/env
fi
for F in "$HARNESS" "$BUILD/bench/startup_bare" "$BUILD/bench/startup_probe" "$BUILD/quenlo" ${OTHER:+"$OTHER_PROGRAM"}; do
  [ -x "$F" ] || { echo "startup.sh: no $F (build with -DQUENLO_BENCH=ON)" >&2; exit 2; }
done

WORK=$(mktemp -d)
XVFB_PID=
WESTON_PID=
cleanup() {
  for P in $WESTON_PID $XVFB_PID; do
    kill "$P" 2>/dev/null || true
    wait "$P" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do
  [ -s "$WORK/display" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || { cat "$WORK/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$WORK/display" ] || { echo "startup.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$WORK/display")"
export SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY
if [ "$WAYLAND" = 1 ]; then
  export XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  cat >"$WORK/weston.ini" <<INI
[core]
idle-time=0
require-input=false
[shell]
startup-animation=none
close-animation=none
focus-animation=none
INI
  # SIGPIPE ignored: weston 10 writes clipboard copies to readers that may be gone.
  env --ignore-signal=PIPE weston --backend=x11-backend.so --use-pixman --width=1920 --height=1080 \
    --shell=kiosk-shell.so --socket=quenlo-bench --config="$WORK/weston.ini" --idle-time=0 >"$WORK/weston.log" 2>&1 &
  WESTON_PID=$!
  for _ in $(seq 200); do
    [ -S "$XDG_RUNTIME_DIR/quenlo-bench" ] && grep -q 'window id' "$WORK/weston.log" && break
    kill -0 "$WESTON_PID" 2>/dev/null || { cat "$WORK/weston.log" >&2; exit 1; }
    sleep 0.05
  done
  grep -q 'window id' "$WORK/weston.log" || { echo "startup.sh: weston did not start" >&2; exit 1; }
  export WAYLAND_DISPLAY=quenlo-bench
fi

# The first tile's picture, and on the detail screen (after a tap on that
# tile) its picture, both clBtnShadow.
TILE=130,225,A0A0A0
TAP=250,300
DETAIL=310,405,A0A0A0

MODES=(bare probe quenlo)
[ "$WAYLAND" = 1 ] && MODES=(quenlo)
[ -n "$OTHER" ] && MODES+=(other)
run_mode() {
  case $1 in
    bare) "$HARNESS" "$TILE" "$BUILD/bench/startup_bare" ;;
    probe) "$HARNESS" "$TILE" "$BUILD/bench/startup_probe" ;;
    quenlo) "$HARNESS" --then-click "$TAP" "$DETAIL" "$TILE" "$BUILD/quenlo" ;;
    other) "$HARNESS" --then-click "$TAP" "$DETAIL" "$TILE" "${OTHER_COMMAND[@]}" ;;
  esac
}

for M in "${MODES[@]}"; do run_mode "$M" >/dev/null; done  # warm the page cache
for I in $(seq "$ROUNDS"); do
  # Rotate the order each round so that no mode always follows the same one.
  N=${#MODES[@]}
  for K in $(seq 0 $((N - 1))); do
    M=${MODES[$(((I + K) % N))]}
    R=$(run_mode "$M")
    echo "$M $R" | tee -a "$WORK/all"
  done
done

awk -v rounds="$ROUNDS" -v wayland="$WAYLAND" '
function median(m, k,   n, i, j, t, a) {
  n = 0
  for (i = 1; i <= cnt[m]; i++) a[++n] = v[m, k, i]
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
  m = $1; cnt[m]++
  for (i = 2; i <= NF; i++) { split($i, kv, "="); v[m, kv[1], cnt[m]] = kv[2] }
}
END {
  printf "\nmedians of %d alternating rounds, %s: to the first tile seen (wall, CPU, faults,\n", rounds,
         wayland ? "weston (pixman, kiosk shell) in Xvfb 1920x1080x24" : "Xvfb 1920x1080x24"
  printf "peak and resident memory then), from the tap (its release) to the detail screen seen (tap ms, CPU\n"
  printf "added), resident memory 500 ms after that showing\n"
  printf "%-8s %8s %8s %8s %8s %8s %8s %10s %10s\n", "", "wall ms", "CPU ms", "faults", "peak MB", "RSS MB",
         "tap ms", "tap CPU", "detail MB"
  split("bare probe quenlo other", order, " ")
  for (o = 1; o <= 4; o++) {
    m = order[o]; if (!(m in cnt)) continue
    d = (m == "quenlo" || m == "other") ? sprintf("%8.1f %10.1f %10.1f", median(m, "tap_ms"),
                                                  median(m, "then_cpu_ms") - median(m, "cpu_ms"),
                                                  median(m, "then_rss_kb") / 1024) : sprintf("%8s %10s %10s", "-", "-", "-")
    printf "%-8s %8.1f %8.1f %8d %8.1f %8.1f %s\n", m, median(m, "wall_ms"), median(m, "cpu_ms"), median(m, "faults"),
           median(m, "peak_kb") / 1024, median(m, "rss_kb") / 1024, d
  }
  for (o = 3; o <= 4; o++) {
    m = order[o]; if (!(m in cnt) || !("bare" in cnt)) continue
    printf "%-8s wall %.2fx bare; CPU %.2fx probe; faults %.2fx probe; peak %.2fx probe\n", m,
           median(m, "wall_ms") / median("bare", "wall_ms"), median(m, "cpu_ms") / median("probe", "cpu_ms"),
           median(m, "faults") / median("probe", "faults"), median(m, "peak_kb") / median("probe", "peak_kb")
  }
  if ("other" in cnt)
    printf "quenlo against other: wall %.2fx, CPU %.2fx, tap %.2fx, memory after the detail %.2fx\n",
           median("quenlo", "wall_ms") / median("other", "wall_ms"), median("quenlo", "cpu_ms") / median("other", "cpu_ms"),
           median("quenlo", "tap_ms") / median("other", "tap_ms"),
           median("quenlo", "then_rss_kb") / median("other", "then_rss_kb")
}' "$WORK/all"
