# Xorg for the real-window tests: the dummy video driver and the server's own
# inputtest input driver (a touch screen, an absolute pointer and a
# keyboard), nothing of the machine's: no real input devices, no GPU, no VT
# switch. Needs root (Xorg without a VT); sourced after lib.sh.
#   RequireXorg                 exits 77 when it cannot run here
#   StartXorg WIDTH HEIGHT [WxH...]  sets DISPLAY, XDO, XORG_PID, XORG_DIR (sockets, config, log);
#                               the further modes, no larger, are there for xrandr -s
#   StopXorg
#   XorgLog                     the last lines of the server's log, for a failure
XORG=${XORG:-/usr/lib/xorg/Xorg}
XORG_MODULES=/usr/lib/xorg/modules
XORG_PID=""
XORG_DIR=""

RequireXorg() {
  RequireTools "$XORG" xinput
  local M
  for M in drivers/dummy_drv.so input/inputtest_drv.so; do
    if [ ! -e "$XORG_MODULES/$M" ]; then
      echo "skipped: $XORG_MODULES/$M is missing (scripts/setup.sh installs xserver-xorg-video-dummy, xserver-xorg-core)"
      exit 77
    fi
  done
  if [ "$(id -u)" != 0 ]; then
    echo "skipped: Xorg runs without a VT only as root"
    exit 77
  fi
}

# Any mode the dummy driver is given; the timings only have to be in range
# (30 Hz keeps 3840x2160 under the driver's highest clock).
XorgModeline() {  # XorgModeline W H
  local W=$1 H=$2
  local HT=$((W + 160)) VT=$((H + 30))
  printf 'Modeline "%sx%s" %s %s %s %s %s %s %s %s %s\n' "$W" "$H" \
    "$(awk -v t="$((HT * VT))" 'BEGIN { printf "%.2f", t * 30 / 1e6 }')" \
    "$W" $((W + 48)) $((W + 80)) "$HT" "$H" $((H + 3)) $((H + 8)) "$VT"
}

StartXorg() {  # StartXorg W H [WxH...]
  local W=$1 H=$2 LMode LModelines LModes="\"${1}x${2}\""
  # Two of these servers at once were seen to upset each other (both take
  # the first virtual terminal): one at a time, until the script ends.
  Exclusive xorg
  LModelines=$(XorgModeline "$W" "$H")
  shift 2
  for LMode in "$@"; do
    LModelines+=$'\n  '$(XorgModeline "${LMode%x*}" "${LMode#*x}")
    LModes+=" \"$LMode\""
  done
  XORG_DIR=$(mktemp -d)
  mkdir "$XORG_DIR/conf.d"
  cat >"$XORG_DIR/xorg.conf" <<CONF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
  Option "DontZap" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam $(((W * H * 4 * 2) / 1024 + 16384))
EndSection
Section "Monitor"
  Identifier "monitor"
  Option "ReducedBlanking" "true"
  HorizSync 1.0 - 2000.0
  VertRefresh 1.0 - 200.0
  $LModelines
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes $LModes
    Virtual $W $H
  EndSubSection
EndSection
Section "InputDevice"
  Identifier "touch"
  Driver "inputtest"
  Option "DeviceType" "Touch"
  Option "TouchCount" "5"
  Option "SocketPath" "$XORG_DIR/touch.sock"
EndSection
Section "InputDevice"
  Identifier "pointer"
  Driver "inputtest"
  Option "DeviceType" "PointerAbsolute"
  Option "SocketPath" "$XORG_DIR/pointer.sock"
EndSection
Section "InputDevice"
  Identifier "keyboard"
  Driver "inputtest"
  Option "DeviceType" "Keyboard"
  Option "SocketPath" "$XORG_DIR/keyboard.sock"
EndSection
Section "ServerLayout"
  Identifier "layout"
  Screen "screen"
  InputDevice "touch"
  InputDevice "pointer" "CorePointer"
  InputDevice "keyboard" "CoreKeyboard"
EndSection
CONF
  : >"$XORG_DIR/display"
  "${ORPHANLESS[@]}" "$XORG" -displayfd 3 -config "$XORG_DIR/xorg.conf" -configdir "$XORG_DIR/conf.d" \
    -logfile "$XORG_DIR/xorg.log" -novtswitch -sharevts -nolisten tcp -noreset \
    3>"$XORG_DIR/display" >"$XORG_DIR/xorg.out" 2>&1 &
  XORG_PID=$!
  # Up once it names its display and the last device's socket is there; a server that ends is no wait.
  WaitFor 15000 eval '[ -S "$XORG_DIR/keyboard.sock" ] && grep -q "^[0-9][0-9]*$" "$XORG_DIR/display" || ! kill -0 "$XORG_PID" 2>/dev/null'
  if ! grep -q '^[0-9][0-9]*$' "$XORG_DIR/display" || [ ! -S "$XORG_DIR/keyboard.sock" ]; then
    echo "Xorg did not start:" >&2
    XorgLog >&2
    return 1
  fi
  export DISPLAY=":$(cat "$XORG_DIR/display")"
  XDO=(env DISPLAY="$DISPLAY" xdotool)
}

XorgLog() { tail -n 15 "$XORG_DIR/xorg.log" 2>/dev/null || cat "$XORG_DIR/xorg.out"; }

StopXorg() {
  Stop XORG_PID
  [ -n "$XORG_DIR" ] && rm -rf "$XORG_DIR"
  XORG_DIR=""
}
