# Sourced by the X11 desktop scripts after lib.sh: X servers (Xvfb, Xvnc)
# and openbox started in the script's WORK folder, and the windows as
# xdotool sees them. SERVER_PID and WM_PID hold what was started.

Expect() {  # Expect NAME COMMAND...: passes when the command succeeds
  local LName=$1
  shift
  if "$@"; then Pass; else Fail "$LName"; fi
}

StartServer() {  # StartServer xvfb|xvnc W H
  local LFile="$WORK/display"
  : >"$LFile"
  if [ "$1" = xvfb ]; then
    "${ORPHANLESS[@]}" Xvfb -displayfd 3 -screen 0 "${2}x${3}x24" -nolisten tcp -noreset 3>"$LFile" \
      2>"$WORK/server.log" &
  else
    "${ORPHANLESS[@]}" Xvnc -displayfd 3 -geometry "${2}x${3}" -depth 24 -rfbport -1 -SecurityTypes None \
      -nolisten tcp 3>"$LFile" 2>"$WORK/server.log" &
  fi
  SERVER_PID=$!
  if ! WaitFor 10000 grep -q '^[0-9][0-9]*$' "$LFile"; then
    Fail "$1 did not start: $(head -c 300 "$WORK/server.log")"
    return 1
  fi
  export DISPLAY=":$(cat "$LFile")"
}

WmRunning() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
StartOpenbox() {
  HOME="$WORK" XDG_CONFIG_HOME="$WORK" "${ORPHANLESS[@]}" openbox --sm-disable >"$WORK/wm.log" 2>&1 &
  WM_PID=$!
  WaitFor 10000 WmRunning || { Fail "openbox did not start: $(head -c 300 "$WORK/wm.log")"; return 1; }
}

Visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
NotVisible() { ! Visible "$1"; }
WindowOf() { xdotool search --name "^$1\$" 2>/dev/null | head -1; }
Geometry() { xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Geometry/ { print $2 }'; }
Click() { xdotool mousemove "$1" "$2" click 1; }
