#!/usr/bin/env bash
# Installs what the program needs (when something is missing), builds only
# the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run build -DCMAKE_BUILD_TYPE=Release
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  exec sudo -u "$SUDO_USER" --preserve-env=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR -- build/quenlo
fi
exec build/quenlo
