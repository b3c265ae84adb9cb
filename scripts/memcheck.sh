#!/usr/bin/env bash
# Runs the scripted session (start, every tile and back, the bars up and
# down, Page Down in a memo, close) under valgrind memcheck three times: on
# the headless display (tests/memcheck/Session.cpp), and the built program
# on its own Xvfb (X11 through SDL) and on weston nested on its own Xvfb
# (our Wayland backend), driven by xdotool (tests/storm/RealStorm.cpp
# --session). Each passes with 0 errors: no invalid access and nothing
# definitely or indirectly lost beyond the library caches
# tests/memcheck.supp names.
# usage: scripts/memcheck.sh      (full logs: build/memcheck.log,
#        build/memcheck-x11.log, build/memcheck-wayland.log)
set -euo pipefail
cd "$(dirname "$0")/.."
# The test command builds first and says so.
[ -n "${QUENLO_BUILT:-}" ] || scripts/setup.sh build -DCMAKE_BUILD_TYPE=Release
VALGRIND=(valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect
          --errors-for-leak-kinds=definite,indirect --error-exitcode=1 --num-callers=256
          --suppressions="$PWD/tests/memcheck.supp" --child-silent-after-fork=yes)
Summary() {  # Summary NAME LOG
  grep -E "definitely lost:|indirectly lost:|possibly lost:|still reachable:|suppressed:|ERROR SUMMARY" "$2" |
    sed "s/^==[0-9]*== */memcheck $1: /"
}

# Each session prints into a file of its own, so the three run side by side.
Headless() {
  local LOG=build/memcheck.log
  if "${VALGRIND[@]}" --log-file="$LOG" build/tests/memcheck_session; then
    Summary headless "$LOG"
  else
    Summary headless "$LOG"
    echo "memcheck headless: FAILED (log: $PWD/$LOG)"
    return 1
  fi
}

# The real program: the storm driver starts it through a wrapper that puts
# it under valgrind, with no session bus to reach.
Real() {  # Real x11|wayland
  local SYSTEM=$1
  local LOG="$PWD/build/memcheck-$SYSTEM.log"
  local WRAPPER="$PWD/build/memcheck-$SYSTEM.sh"
  rm -f "$LOG"
  {
    echo '#!/bin/sh'
    echo "export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quenlo-memcheck"
    printf 'exec'
    printf ' %q' "${VALGRIND[@]}" "--log-file=$LOG" "$PWD/build/quenlo"
    echo
  } >"$WRAPPER"
  chmod +x "$WRAPPER"
  local CODE=0
  bash tests/e2e/real_storm_test.sh "$WRAPPER" build/tests/real_storm "$SYSTEM" --session 1 --slow 30 || CODE=$?
  if [ "$CODE" = 77 ]; then
    echo "memcheck $SYSTEM: skipped (tools missing)"
    return 0
  fi
  [ -f "$LOG" ] && Summary "$SYSTEM" "$LOG"
  if [ "$CODE" != 0 ]; then
    echo "memcheck $SYSTEM: FAILED (log: $LOG)"
    return 1
  fi
}

STATUS=0
PIDS=()
Headless >build/memcheck-headless.out 2>&1 & PIDS+=($!)
Real x11 >build/memcheck-x11.out 2>&1 & PIDS+=($!)
Real wayland >build/memcheck-wayland.out 2>&1 & PIDS+=($!)
for P in "${PIDS[@]}"; do wait "$P" || STATUS=1; done
cat build/memcheck-headless.out build/memcheck-x11.out build/memcheck-wayland.out
[ "$STATUS" = 0 ] || exit 1
echo "memcheck: full logs in $PWD/build/memcheck.log, $PWD/build/memcheck-x11.log, $PWD/build/memcheck-wayland.log"
