#!/usr/bin/env bash
# Runs the scripted session (start, every tile and back, the bars up and
# down, Page Down in a memo, close) on the headless display under valgrind
# memcheck. Passes with 0 errors: no invalid access and nothing definitely
# or indirectly lost beyond the library caches tests/memcheck.supp names.
# usage: scripts/memcheck.sh      (the full log goes to build/memcheck.log)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DCMAKE_BUILD_TYPE=Release
LOG=build/memcheck.log
STATUS=0
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
  --errors-for-leak-kinds=definite,indirect --error-exitcode=1 --num-callers=40 \
  --suppressions=tests/memcheck.supp --child-silent-after-fork=yes --log-file="$LOG" \
  build/tests/memcheck_session || STATUS=$?
grep -E "definitely lost:|indirectly lost:|possibly lost:|still reachable:|suppressed:|ERROR SUMMARY" "$LOG" |
  sed 's/^==[0-9]*== */memcheck: /'
if [ "$STATUS" -ne 0 ]; then
  echo "memcheck: FAILED (log: $LOG)"
  exit 1
fi
