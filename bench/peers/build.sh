#!/usr/bin/env bash
# Builds the Qt 6 reference program of the same screens for bench/startup.sh:
#   bench/peers/build.sh [BUILD_DIR]     (default build-bench; installs Qt 6's headers once)
#   bench/startup.sh BUILD_DIR 11 BUILD_DIR/bench/qt_hub
set -euo pipefail
cd "$(dirname "$0")/../.."
OUT=${1:-build-bench}/bench
if ! pkg-config --exists Qt6Widgets; then
  [ "$(id -u)" = 0 ] || { echo "peers: Qt 6's headers are missing; run as root to install them" >&2; exit 2; }
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq qt6-base-dev >/dev/null
fi
mkdir -p "$OUT"
# shellcheck disable=SC2046
g++ -std=c++17 -O2 -fPIC bench/peers/QtHub.cpp -o "$OUT/qt_hub" $(pkg-config --cflags --libs Qt6Widgets)
echo "built $OUT/qt_hub"
