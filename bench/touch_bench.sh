#!/usr/bin/env bash
# Finger pans and glides with real touch events at four screens: on X11
# through Xorg with the inputtest driver (as root), and on the stand-in
# Wayland compositor. See the README's "Measuring".
# usage: bench/touch_bench.sh BUILD_DIR [ROUNDS]
set -u
BUILD=${1:?usage: touch_bench.sh BUILD_DIR [ROUNDS]}
ROUNDS=${2:-9}
HERE=$(dirname "${BASH_SOURCE[0]}")
. "$HERE/../tests/e2e/lib.sh"
. "$HERE/../tests/e2e/xorg.sh"
Cleanup() { StopXorg; }
trap Cleanup EXIT
SIZES=("1366 768 1" "1920 1080 1" "2732 1536 2" "3840 2160 2")

for S in "${SIZES[@]}"; do
  set -- $S
  "$BUILD/bench/touch_bench" wayland "$1" "$2" "$3" "$ROUNDS"
done
RequireXorg
for S in "${SIZES[@]}"; do
  set -- $S
  StartXorg "$1" "$2" || exit 1
  GDK_SCALE=$3 "$BUILD/bench/touch_bench" x11 "$BUILD/tests/inputtest_client" "$XORG_DIR" "$1" "$2" "$ROUNDS"
  StopXorg
done
