# Shared by the real-window test scripts that read an X server's screen:
# starting a private Xvfb, snapping its root, reading pixels and regions.
# A script sets WORK (its own folder) first; SNAP_DISPLAY, when set, is the
# server snapped instead of DISPLAY (weston nested on an Xvfb).
CONVERT=/usr/bin/convert  # a `convert` earlier on PATH may not be ImageMagick
XVFB_PID=""
XVFB_EXTRA=()  # more server options, such as an extension turned off

# StartXvfb WIDTH HEIGHT [DEPTH]: a server of its own (-displayfd picks a free
# number, so tests run side by side); exports DISPLAY and sets XDO for it.
StartXvfb() {
  local LFile="$WORK/display"
  : >"$LFile"
  "${ORPHANLESS[@]}" Xvfb -displayfd 3 -screen 0 "${1}x${2}x${3:-24}" -nolisten tcp -noreset "${XVFB_EXTRA[@]}" \
    3>"$LFile" 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  # The server writes its display number once it accepts connections.
  if ! WaitFor 10000 grep -q '^[0-9][0-9]*$' "$LFile"; then
    echo "Xvfb did not start:" >&2
    cat "$WORK/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(cat "$LFile")"
  XDO=(env DISPLAY="$DISPLAY" xdotool)
}

# Where the test command gives X_PIXELS (our x_pixels), points and rectangles
# are read live from the server: a screenshot a poll cost more processor
# time than the program under test. Then Snap only marks the moment a script
# reads from, and SnapFile makes the file, for pictures and ImageMagick.
SnapFile() { xwd -root -silent -display "${SNAP_DISPLAY:-$DISPLAY}" >"$WORK/screen.xwd"; }
Snap() { [ -n "${X_PIXELS:-}" ] || SnapFile; }
XPixels() { "$X_PIXELS" -display "${SNAP_DISPLAY:-$DISPLAY}" "$@"; }
# "R,G,B" a line for each point X,Y of the last snap. Read straight from the
# file where it is 32-bit TrueColor, as Xvfb writes it: ImageMagick decodes
# the whole screen for every call, a third of a second at 4000 x 2000.
Pixels() {
  [ -z "${X_PIXELS:-}" ] || { XPixels points "$@"; return; }
  local H
  read -r -a H < <(od -An -tu4 --endian=big -N 80 "$WORK/screen.xwd" | tr -s ' \n' '  ')
  if [ "${H[11]:-}" != 32 ] || [ "${H[13]:-}" != 4 ]; then
    local LFormat="" P
    for P in "$@"; do
      LFormat+="%[fx:round(255*p{$P}.r)],%[fx:round(255*p{$P}.g)],%[fx:round(255*p{$P}.b)]\n"
    done
    "$CONVERT" "$WORK/screen.xwd" -format "$LFormat" info:
    return
  fi
  local LData=$((H[0] + H[19] * 12)) P B V
  for P in "$@"; do
    read -r -a B < <(od -An -tu1 -j $((LData + ${P#*,} * H[12] + ${P%,*} * 4)) -N 4 "$WORK/screen.xwd")
    if [ "${H[7]}" = 0 ]; then V=$((B[0] | B[1] << 8 | B[2] << 16 | B[3] << 24)); else V=$((B[3] | B[2] << 8 | B[1] << 16 | B[0] << 24)); fi
    echo "$(Channel "$V" "${H[14]}"),$(Channel "$V" "${H[15]}"),$(Channel "$V" "${H[16]}")"
  done
}
Channel() {  # Channel VALUE MASK: the masked bits as 0..255
  local LValue=$(($1 & $2)) LMask=$2
  while [ $((LMask & 1)) = 0 ]; do LValue=$((LValue >> 1)) LMask=$((LMask >> 1)); done
  echo $((LValue * 255 / LMask))
}
Pixel() { Snap && Pixels "$1"; }
PixelIs() { [ "$(Pixel "$1")" = "$2" ]; }
PixelIsNot() { [ "$(Pixel "$1")" != "$2" ]; }
# "min max hash" of a rectangle of the last snap; min and max 0..255 over all channels.
Region() {  # Region X Y W H
  [ -z "${X_PIXELS:-}" ] || { XPixels region "$@"; return; }
  "$CONVERT" "$WORK/screen.xwd" -crop "${3}x${4}+${1}+${2}" +repage \
    -format '%[fx:round(255*minima)] %[fx:round(255*maxima)] %#' info:
}
# Row W Y: a row of the last snap from its left end, one "R G B" a line
# (numbers right-aligned as od prints them): to see how far things moved.
Row() { { [ -z "${X_PIXELS:-}" ] || SnapFile; } && "$CONVERT" "$WORK/screen.xwd" -crop "${1}x1+0+${2}" +repage -depth 8 rgb:- | od -An -v -tu1 -w3; }
# Whether a window of that exact name is mapped.
Visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
NotVisible() { ! Visible "$1"; }

# On a server with no window manager: no window but the root is mapped and a
# fresh snap shows the root's black at the corners and the centre. A case
# starts only on such a screen, so that it measures nothing an earlier one left.
ROOT_COLOUR=${ROOT_COLOUR:-0,0,0}
MappedWindows() {  # the ids of the mapped windows on the root, one a line
  local LRoot
  LRoot=$("${XDO[@]}" search --maxdepth 0 --name '' 2>/dev/null) || return 1
  "${XDO[@]}" search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | grep -vx "$LRoot"
}
ScreenClear() {
  local LSize
  [ -z "$(MappedWindows)" ] || return 1
  read -r -a LSize < <("${XDO[@]}" getdisplaygeometry) || return 1
  local W=$((LSize[0] - 1)) H=$((LSize[1] - 1))
  Snap || return 1
  [ -z "$(Pixels 0,0 "$W,0" "0,$H" "$W,$H" "$((W / 2)),$((H / 2))" | grep -vx "$ROOT_COLOUR")" ]
}
# Fails, naming what is still there, when the screen does not clear within 5 s.
WaitScreenClear() {
  WaitFor 5000 ScreenClear && return 0
  local LWindow LNames=""
  for LWindow in $(MappedWindows); do LNames+=" '$("${XDO[@]}" getwindowname "$LWindow" 2>/dev/null)'"; done
  Fail "the screen still shows a program: mapped windows:${LNames:- none}; corner pixel $(Pixels 0,0)"
  return 1
}
