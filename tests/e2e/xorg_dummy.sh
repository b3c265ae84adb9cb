# Sourced by the e2e scripts after lib.sh: a real Xorg on the dummy video
# driver, with no input devices, in a folder of the caller's. Xorg needs root
# without a VT of its own: StartXorgDummy says why and returns 77 otherwise.

# Modes the dummy screen can be switched to with xrandr -s.
XORG_DUMMY_MODES='"1920x1080" "1366x768" "1360x768" "1280x720"'

StartXorgDummy() {  # StartXorgDummy FOLDER: sets DISPLAY and SERVER_PID
  local LDir=$1 LFile="$1/xorg.display"
  if [ "$(id -u)" != 0 ]; then
    echo "skipped: Xorg with the dummy driver needs root here (no VT of its own)"
    return 77
  fi
  if [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
    echo "skipped: the dummy video driver is not installed (xserver-xorg-video-dummy)"
    return 77
  fi
  mkdir -p "$LDir/empty.d"
  cat >"$LDir/xorg.conf" <<CONF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
  Option "AllowEmptyInput" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1366x768" 85.50 1366 1436 1579 1792 768 771 774 798 +hsync +vsync
  Modeline "1360x768" 85.50 1360 1424 1536 1792 768 771 777 795 +hsync +vsync
  Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 1920 1080
    Modes $XORG_DUMMY_MODES
  EndSubSection
EndSection
Section "ServerLayout"
  Identifier "layout"
  Screen "screen"
EndSection
CONF
  : >"$LFile"
  "${ORPHANLESS[@]}" Xorg -displayfd 3 -config "$LDir/xorg.conf" -configdir "$LDir/empty.d" -logfile "$LDir/xorg.log" \
    -noreset -nolisten tcp -novtswitch -sharevts 3>"$LFile" >"$LDir/xorg.out" 2>&1 &
  SERVER_PID=$!
  if ! WaitFor 15000 grep -q '^[0-9][0-9]*$' "$LFile"; then
    echo "Xorg did not start; its log ends:"
    tail -15 "$LDir/xorg.log" "$LDir/xorg.out" 2>/dev/null
    return 1
  fi
  export DISPLAY=":$(cat "$LFile")"
}
