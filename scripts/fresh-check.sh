#!/usr/bin/env bash
# Runs the test command as on a fresh machine: a clean clone of what is
# committed, in a new folder, with a new home (no font or other caches of
# earlier runs). With --no-cursor-theme the cursor themes are hidden too
# (XCURSOR_PATH names an empty folder), as on a machine without one.
#   scripts/fresh-check.sh [--no-cursor-theme]
set -euo pipefail
cd "$(dirname "$0")/.."
WORK=$(mktemp -d /tmp/quenlo-fresh.XXXXXX)
git clone -q . "$WORK/quenlo"
mkdir -p "$WORK/home" "$WORK/no-cursors"
ENV=(HOME="$WORK/home" XDG_CACHE_HOME="$WORK/home/.cache" XDG_CONFIG_HOME="$WORK/home/.config")
[ "${1:-}" = --no-cursor-theme ] && ENV+=(XCURSOR_PATH="$WORK/no-cursors" XCURSOR_THEME=none)
echo "fresh-check: $WORK/quenlo ${1:-}"
START=$(date +%s)
CODE=0
env "${ENV[@]}" CI=true bash "$WORK/quenlo/.ci/run" </dev/null || CODE=$?
echo "fresh-check: exit code $CODE after $(($(date +%s) - START)) s"
[ "$CODE" = 0 ] && rm -rf "$WORK"
exit "$CODE"
