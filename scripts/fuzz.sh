#!/usr/bin/env bash
# Fuzzes the layout reader, the style reader and picture decoding with
# libFuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer).
# usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [layout|style|picture ...]
# Seeds come from fuzz/corpus/<target> (our own resources) and are never
# changed; what a run finds goes to build-fuzz/corpus/<target>, crashes to
# build-fuzz/artifacts/. Exits non-zero when a target finds a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-60}"
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(layout style picture)

scripts/setup.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLO_FUZZ=ON -DQUENLO_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang

mkdir -p build-fuzz/artifacts
# One process a target, side by side; a single input may take 10 s at most
# and 2 GB at most.
Fuzz() {  # Fuzz TARGET
  local T=$1 LOG="build-fuzz/$1.log"
  mkdir -p "build-fuzz/corpus/$T"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
      "build-fuzz/fuzz/${T}_fuzzer" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$T-" \
      "build-fuzz/corpus/$T" "fuzz/corpus/$T" >"$LOG" 2>&1; then
    tail -n 60 "$LOG"
    echo "fuzz $T: FAILED (log: $LOG)"
    return 1
  fi
  local RUNS TIME
  RUNS=$(sed -n 's/^stat::number_of_executed_units: *//p' "$LOG")
  TIME=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$LOG")
  echo "fuzz $T: ${RUNS:-?} runs in ${TIME:-$SECONDS_EACH} s, no fault"
}
STATUS=0
PIDS=()
for T in "${TARGETS[@]}"; do
  Fuzz "$T" >"build-fuzz/$T.out" 2>&1 & PIDS+=($!)
done
for P in "${PIDS[@]}"; do wait "$P" || STATUS=1; done
for T in "${TARGETS[@]}"; do cat "build-fuzz/$T.out"; done
exit "$STATUS"
