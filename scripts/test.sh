#!/usr/bin/env bash
# Sets up, builds and runs every test, side by side: the tests as built for
# users, the same under AddressSanitizer and UndefinedBehaviorSanitizer, 20
# seconds of each fuzzer and the memcheck session. Three lanes start at
# once, each a build followed by what runs on it; each step writes a log of
# its own in logs/. The logs are printed once all lanes are done (a build's
# only when it failed), and the command fails if any step failed.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)
scripts/setup.sh --packages
rm -rf logs
mkdir -p logs
SECONDS=0
export QUENLO_BUILT=1

# Step NAME COMMAND...: runs the command into logs/NAME.log and records how
# it ended in logs/NAME.status.
Step() {
  local LName=$1
  shift
  local LCode=0
  "$@" >"logs/$LName.log" 2>&1 || LCode=$?
  echo "$LCode $SECONDS" >"logs/$LName.status"
  return "$LCode"
}

ReleaseLane() {
  Step release-build scripts/setup.sh build -DCMAKE_BUILD_TYPE=Release || return 0
  Step release-tests bash -c "cd build && ctest -j$JOBS --output-on-failure" &
  Step memcheck scripts/memcheck.sh &
  wait
}
SanitizerLane() {
  Step sanitizer-build scripts/setup.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQUENLO_SANITIZE=ON -DQUENLO_BENCH=OFF ||
    return 0
  Step sanitizer-tests bash -c "cd build-asan && ctest -j$JOBS --output-on-failure"
}
FuzzLane() { Step fuzzers scripts/fuzz.sh 20; }

ReleaseLane &
SanitizerLane &
FuzzLane &
wait

STATUS=0
for LName in release-build sanitizer-build release-tests sanitizer-tests fuzzers memcheck; do
  if [ ! -f "logs/$LName.status" ]; then
    echo "== $LName: not run (its build failed)"
    STATUS=1
    continue
  fi
  read -r LCode LAt <"logs/$LName.status"
  if [ "$LCode" = 0 ]; then
    echo "== $LName: passed, done $LAt s into the run"
    case "$LName" in *-build) continue ;; esac
  else
    echo "== $LName: FAILED with code $LCode, $LAt s into the run"
    STATUS=1
  fi
  echo "==== logs/$LName.log"
  case "$LName" in *-build) tail -n 60 "logs/$LName.log" ;; *) cat "logs/$LName.log" ;; esac
  echo
done
echo "test command: $([ "$STATUS" = 0 ] && echo passed || echo FAILED) after ${SECONDS} s on $JOBS processors"
exit "$STATUS"
