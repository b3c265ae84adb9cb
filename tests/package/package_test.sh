#!/usr/bin/env bash
# The Debian package as a user gets it: made by cpack, checked by lintian,
# unpacked with dpkg-deb -x into a scratch folder, its desktop entry and
# metainfo validated, and its program started from there under an Xvfb of
# its own, from another working directory. Prints "N passed, N failed";
# exits 77 (skipped) when a tool is missing.
# usage: package_test.sh BUILD_DIR CPACK APP_ID VERSION
set -u

BUILD=${1:?usage: package_test.sh BUILD_DIR CPACK APP_ID VERSION}
CPACK=${2:?}
APP_ID=${3:?}
VERSION=${4:?}
CONVERT=/usr/bin/convert

. "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
RequireTools "$CPACK" dpkg-deb lintian desktop-file-validate appstreamcli Xvfb xdotool xprop xwd file "$CONVERT"


WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""
Cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap Cleanup EXIT
trap 'exit 130' INT TERM

Finish() {
  echo "$PASSED passed, $FAILED failed"
  [ "$FAILED" -eq 0 ]
  exit
}


# The package.
if ! "$CPACK" -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1; then
  cat "$WORK/cpack.log"
  Fail "cpack -G DEB"
  Finish
fi
DEB=$(ls "$WORK"/pkg/*.deb)
Check "package file" "quenlo_${VERSION}_$(dpkg --print-architecture).deb" "$(basename "$DEB")"
Check "package version" "$VERSION" "$(dpkg-deb -f "$DEB" Version)"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for P in fonts-open-sans fonts-wine libc6 libstdc++6 libsdl2-2.0-0 libx11-6 libcairo2 libpango-1.0-0 \
         libpangocairo-1.0-0 libfontconfig1; do
  if [[ ", $DEPENDS," == *", $P"[\ ,]* ]]; then Pass; else Fail "Depends lacks $P: $DEPENDS"; fi
done

# lintian's tags are shown; only errors fail.
lintian --fail-on error --tag-display-limit 0 "$DEB" >"$WORK/lintian.log" 2>&1
LCode=$?
grep -v '^running with root privileges' "$WORK/lintian.log" | sed 's/^/  lintian: /'
Check "lintian without errors (exit code)" 0 "$LCode"

# The installed files.
ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
SHARE="$ROOT/usr/share"
DESKTOP="$SHARE/applications/$APP_ID.desktop"
METAINFO="$SHARE/metainfo/$APP_ID.metainfo.xml"
for F in "$ROOT/usr/bin/quenlo" "$DESKTOP" "$METAINFO" "$SHARE/man/man1/quenlo.1.gz" \
         "$SHARE/icons/hicolor/scalable/apps/$APP_ID.svg" "$SHARE/doc/quenlo/copyright"; do
  if [ -f "$F" ]; then Pass; else Fail "not installed: ${F#"$ROOT"}"; fi
done
for S in 16 24 32 48 64 128 256; do
  Check "hicolor ${S}x${S} icon" "${S} x ${S}" \
    "$(file -b "$SHARE/icons/hicolor/${S}x${S}/apps/$APP_ID.png" 2>&1 | grep -o '[0-9]* x [0-9]*')"
done
if grep -q "<svg" "$SHARE/icons/hicolor/scalable/apps/$APP_ID.svg" 2>/dev/null; then Pass; else Fail "scalable icon is no SVG"; fi

if desktop-file-validate "$DESKTOP" >"$WORK/dfv.log" 2>&1 && [ ! -s "$WORK/dfv.log" ]; then
  Pass
else
  Fail "desktop-file-validate: $(cat "$WORK/dfv.log")"
fi
Entry() { sed -n "s/^$1=//p" "$DESKTOP"; }
Check "desktop entry icon" "$APP_ID" "$(Entry Icon)"
Check "desktop entry program" "quenlo" "$(Entry Exec)"
Check "desktop entry version" "$VERSION" "$(Entry X-Quenlo-Version)"
if [[ "$(Entry Keywords)" == *touch* ]]; then Pass; else Fail "desktop entry keywords lack touch: $(Entry Keywords)"; fi
if appstreamcli validate --no-net "$METAINFO" >"$WORK/asv.log" 2>&1; then
  Pass
else
  Fail "appstreamcli validate --no-net:"
  sed 's/^/  /' "$WORK/asv.log"
fi
Check "metainfo id" "$APP_ID" "$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$METAINFO")"
Check "metainfo release" "$VERSION" "$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$METAINFO")"
Check "metainfo launchable" "$APP_ID.desktop" "$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$METAINFO")"
if grep -q '<screenshot' "$METAINFO"; then Pass; else Fail "metainfo has no screenshot"; fi

# The unpacked program, started from a folder of its own.
: >"$WORK/display"
"${ORPHANLESS[@]}" Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$WORK/display" \
  2>"$WORK/xvfb.log" &
XVFB_PID=$!
if ! WaitFor 10000 grep -q '^[0-9][0-9]*$' "$WORK/display"; then
  cat "$WORK/xvfb.log"
  Fail "Xvfb did not start"
  Finish
fi
export DISPLAY=":$(cat "$WORK/display")"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
mkdir "$WORK/elsewhere"
(cd "$WORK/elsewhere" && exec "${ORPHANLESS[@]}" "$ROOT/usr/bin/quenlo") >"$WORK/app.out" 2>&1 &
APP_PID=$!

Hub() { xdotool search --onlyvisible --name '^GridForm$' 2>/dev/null | head -1; }
HubShown() { [ -n "$(Hub)" ]; }
Pixel() {
  xwd -root -silent -display "$DISPLAY" |
    "$CONVERT" xwd:- -format "%[fx:round(255*p{$1}.r)],%[fx:round(255*p{$1}.g)],%[fx:round(255*p{$1}.b)]" info:
}
PixelIs() { [ "$(Pixel "$1")" = "$2" ]; }
if ! WaitFor 20000 HubShown; then
  Fail "the hub window did not appear"
  sed 's/^/  program: /' "$WORK/app.out" | head -20
  Finish
fi
Pass
HUB=$(Hub)
# The first tile's grey: the hub is painted.
if WaitFor 10000 PixelIs 250,305 160,160,160; then Pass; else Fail "the hub is not painted: $(Pixel 250,305)"; fi

ICONS=$(xprop -len 100000000 -id "$HUB" -notype _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u)
if [ "$(grep -c . <<<"$ICONS")" -gt 1 ]; then Pass; else Fail "_NET_WM_ICON holds one size or none: $ICONS"; fi
echo "  _NET_WM_ICON:" $ICONS

# WM_CLASS is "instance", "class"; the class is what desktops match with
# the entry's StartupWMClass.
WMCLASS=$(xprop -id "$HUB" WM_CLASS | sed -n 's/^WM_CLASS([A-Z]*) = //p')
CLASS=$(sed -n 's/^".*", "\(.*\)"$/\1/p' <<<"$WMCLASS")
if [ "$CLASS" = "$APP_ID" ]; then
  Pass
else
  Fail "WM_CLASS: expected the class \"$APP_ID\", got $WMCLASS"
fi

# SIGTERM is the program's clean quit.
kill -TERM "$APP_PID"
LCode=0
wait "$APP_PID" || LCode=$?
APP_PID=""
Check "exit code after SIGTERM" 0 "$LCode"
Finish
