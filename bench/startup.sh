#!/usr/bin/env bash
# Launch to first presented frame and peak memory of the real program on SDL,
# against a bare SDL window, on a private Xvfb at 1920x1080; then, where
# weston is installed, the program on Wayland (weston nested on the same Xvfb
# at the same size) against the X11 figures.
#   bench/startup.sh [path/to/startup_harness] [runs]
set -euo pipefail
shopt -s inherit_errexit

HARNESS=${1:-"$(dirname "$0")/../build-bench/bench/startup_harness"}
RUNS=${2:-5}
[ -x "$HARNESS" ] || { echo "startup.sh: no harness at $HARNESS (build target startup_harness)" >&2; exit 2; }

WORK=$(mktemp -d)
XVFB_PID=
WESTON_PID=
cleanup() {
  if [ -n "$WESTON_PID" ]; then
    kill "$WESTON_PID" 2>/dev/null || true
    wait "$WESTON_PID" 2>/dev/null || true
  fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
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

# One run: prints "<launch-to-first-frame ms> <peak RSS kB> <main-to-first-frame ms>". The launch time
# is taken by the shell itself just before exec, so the figure includes exec,
# dynamic loading and everything up to the first present.
run_once() {
  local LOut
  LOut=$(bash -c 'printf "%s\n" "$EPOCHREALTIME"; exec "$0" "$1"' "$HARNESS" "$1")
  [[ $LOut == *first_present_realtime_us=* ]] || { echo "startup.sh: $1 run gave no result" >&2; return 1; }
  awk 'NR == 1 { split($0, T, /[.,]/); launch = T[1] * 1000000 + T[2] }
       NR == 2 { for (i = 1; i <= NF; i++) { split($i, KV, "="); v[KV[1]] = KV[2] }
                 printf "%.2f %d %s\n", (v["first_present_realtime_us"] - launch) / 1000, v["peak_rss_kb"],
                        v["main_to_present_ms"] }' <<<"$LOut"
}

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# A warm-up of each mode first, so that neither pays for a cold page cache.
run_once quenlo >/dev/null
run_once reference >/dev/null
: >"$WORK/quenlo"
: >"$WORK/reference"
for I in $(seq "$RUNS"); do
  for M in quenlo reference; do
    R=$(run_once "$M")
    awk -v m="$M" -v i="$I" '{ printf "%-9s run %d: %8.2f ms (%6.2f ms from main) %6.1f MB\n", m, i, $1, $3, $2 / 1024 }' <<<"$R"
    echo "$R" >>"$WORK/$M"
  done
done

Q_MS=$(cut -d' ' -f1 "$WORK/quenlo" | median)
Q_KB=$(cut -d' ' -f2 "$WORK/quenlo" | median)
R_MS=$(cut -d' ' -f1 "$WORK/reference" | median)
R_KB=$(cut -d' ' -f2 "$WORK/reference" | median)
Q_MAIN=$(cut -d' ' -f3 "$WORK/quenlo" | median)
R_MAIN=$(cut -d' ' -f3 "$WORK/reference" | median)
awk -v qm="$Q_MS" -v qk="$Q_KB" -v rm="$R_MS" -v rk="$R_KB" -v qi="$Q_MAIN" -v ri="$R_MAIN" -v n="$RUNS" 'BEGIN {
  printf "medians of %d runs, Xvfb 1920x1080x24\n", n
  printf "%-16s %15s %15s %12s\n", "", "launch-to-frame", "main-to-frame", "peak RSS"
  printf "%-16s %12.2f ms %12.2f ms %9.1f MB\n", "quenlo", qm, qi, qk / 1024
  printf "%-16s %12.2f ms %12.2f ms %9.1f MB\n", "bare SDL window", rm, ri, rk / 1024
  printf "%-16s %15.2f %15.2f %12.2f\n", "ratio", qm / rm, qi / ri, qk / rk
}'

command -v weston >/dev/null || exit 0
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
printf '[core]\nidle-time=0\nrequire-input=false\n[shell]\npanel-position=none\nlocking=false\nstartup-animation=none\n' \
  >"$WORK/weston.ini"
SOCKET="quenlo-bench-$$"
weston --backend=x11-backend.so --use-pixman --width=1920 --height=1080 --socket="$SOCKET" \
  --config="$WORK/weston.ini" >"$WORK/weston.log" 2>&1 &
WESTON_PID=$!
for _ in $(seq 200); do
  [ -S "$XDG_RUNTIME_DIR/$SOCKET" ] && break
  sleep 0.05
done
[ -S "$XDG_RUNTIME_DIR/$SOCKET" ] || { echo "startup.sh: weston did not start" >&2; tail "$WORK/weston.log" >&2; exit 1; }
sleep 1
export WAYLAND_DISPLAY="$SOCKET"
run_once quenlo-wayland >/dev/null
: >"$WORK/wayland"
for I in $(seq "$RUNS"); do
  R=$(run_once quenlo-wayland)
  awk -v i="$I" '{ printf "%-9s run %d: %8.2f ms (%6.2f ms from main) %6.1f MB\n", "wayland", i, $1, $3, $2 / 1024 }' <<<"$R"
  echo "$R" >>"$WORK/wayland"
done
W_MS=$(cut -d' ' -f1 "$WORK/wayland" | median)
W_KB=$(cut -d' ' -f2 "$WORK/wayland" | median)
W_MAIN=$(cut -d' ' -f3 "$WORK/wayland" | median)
awk -v wm="$W_MS" -v wk="$W_KB" -v wi="$W_MAIN" -v qm="$Q_MS" -v qk="$Q_KB" -v qi="$Q_MAIN" -v n="$RUNS" 'BEGIN {
  printf "medians of %d runs, weston 1920x1080 nested on the same Xvfb\n", n
  printf "%-16s %12.2f ms %12.2f ms %9.1f MB\n", "quenlo, Wayland", wm, wi, wk / 1024
  printf "%-16s %15.2f %15.2f %12.2f\n", "ratio to X11", wm / qm, wi / qi, wk / qk
}'
