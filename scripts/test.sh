#!/usr/bin/env bash
# Sets up, builds and runs every test: once as built for users, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then 20 seconds of each
# fuzzer and the memcheck session.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DCMAKE_BUILD_TYPE=Release
(cd build && ctest --output-on-failure)
scripts/setup.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQUENLO_SANITIZE=ON -DQUENLO_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure)
scripts/fuzz.sh 20
scripts/memcheck.sh
