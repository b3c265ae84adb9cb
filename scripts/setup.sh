#!/usr/bin/env bash
# Installs the Debian packages a build needs, then configures and builds into
# the given folder with the given options.
#   scripts/setup.sh BUILD_DIR [cmake options...]        everything: program, tests, benchmarks
#   scripts/setup.sh --run BUILD_DIR [cmake options...]  only what the program needs, only the program
#   scripts/setup.sh --packages                          only the packages: program, tests, benchmarks
# apt-get runs only when something is missing: as root, else through sudo;
# a user with neither is told in one line which command to run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Building and running the program.
RUN_PACKAGES=(build-essential cmake pkg-config
              libsdl2-dev libx11-dev libxcursor-dev libxext-dev libx11-xcb-dev libxcb-shm0-dev libcairo2-dev libpango1.0-dev
              libwayland-dev wayland-protocols libwayland-bin libxkbcommon-dev libatk1.0-dev libatk-bridge2.0-dev
              fonts-open-sans fonts-wine)
# Tests, benchmarks and the package checks.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev
               xvfb xdotool x11-apps x11-utils imagemagick
               libxtst-dev dpkg-dev lintian desktop-file-utils appstream file
               openbox tigervnc-standalone-server x11-xserver-utils wmctrl strace libxfixes-dev
               weston wl-clipboard xkb-data clang libclang-rt-14-dev valgrind
               python3-pyatspi at-spi2-core dbus orca mutter
               xserver-xorg-core xserver-xorg-video-dummy xserver-xorg-dev xinput xclip
               i3-wm icewm fluxbox sway wtype grim jq stress-ng cage xwayland)

RUN_ONLY=0
PACKAGES_ONLY=0
case "${1:-}" in
  --run) RUN_ONLY=1; shift ;;
  --packages) PACKAGES_ONLY=1; shift ;;
esac
if [ "$PACKAGES_ONLY" = 0 ]; then
  BUILD="${1:?usage: scripts/setup.sh [--run|--packages] BUILD_DIR [cmake options...]}"
  shift
fi

PACKAGES=("${RUN_PACKAGES[@]}")
[ "$RUN_ONLY" = 1 ] || PACKAGES+=("${TEST_PACKAGES[@]}")
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing Debian packages; as root run: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    SUDO=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${SUDO[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
[ "$PACKAGES_ONLY" = 0 ] || exit 0

# Started through sudo, the program is still built by the user who asked,
# so the checkout gets no folder only root can change.
AS_USER=()
if [ "$RUN_ONLY" = 1 ] && [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  AS_USER=(sudo -u "$SUDO_USER" --)
fi
if [ -e "$BUILD" ] && ! "${AS_USER[@]}" test -w "$BUILD"; then
  echo "The build folder $BUILD belongs to $(stat -c %U "$BUILD"); remove it (rm -rf $BUILD as $(stat -c %U "$BUILD")) and run again" >&2
  exit 1
fi
if [ "$RUN_ONLY" = 1 ]; then
  "${AS_USER[@]}" cmake -S . -B "$BUILD" -DQUENLO_TESTS=OFF -DQUENLO_BENCH=OFF "$@" >/dev/null
  "${AS_USER[@]}" cmake --build "$BUILD" -j"$(nproc)" --target quenlo
else
  cmake -S . -B "$BUILD" -DQUENLO_TESTS=ON -DQUENLO_BENCH=ON "$@" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
fi
