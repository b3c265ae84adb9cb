# Sourced by the X11 desktop scripts after lib.sh and screen.sh: X servers
# (Xvfb, Xvnc) and openbox started in the script's WORK folder, the windows
# as xdotool sees them, and the program started with its state report.
# SERVER_PID and WM_PID hold what was started.

SERVER_LOG=""
StartServer() {  # StartServer xvfb|xvnc W H
  if [ "$1" = xvfb ]; then
    SERVER_LOG="$WORK/xvfb.log"
    StartXvfb "$2" "$3" || { Fail "xvfb did not start"; return 1; }
    SERVER_PID=$XVFB_PID XVFB_PID=""
    return 0
  fi
  # Xvnc, whose RandR takes new modes; otherwise as StartXvfb.
  local LFile="$WORK/display"
  SERVER_LOG="$WORK/server.log"
  : >"$LFile"
  "${ORPHANLESS[@]}" Xvnc -displayfd 3 -geometry "${2}x${3}" -depth 24 -rfbport -1 -SecurityTypes None \
    -nolisten tcp 3>"$LFile" 2>"$SERVER_LOG" &
  SERVER_PID=$!
  if ! WaitFor 10000 grep -q '^[0-9][0-9]*$' "$LFile"; then
    Fail "$1 did not start: $(head -c 300 "$SERVER_LOG")"
    return 1
  fi
  export DISPLAY=":$(cat "$LFile")"
  XDO=(env DISPLAY="$DISPLAY" xdotool)
}

WmRunning() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
StartOpenbox() {
  HOME="$WORK" XDG_CONFIG_HOME="$WORK" "${ORPHANLESS[@]}" openbox --sm-disable >"$WORK/wm.log" 2>&1 &
  WM_PID=$!
  WaitFor 10000 WmRunning || { Fail "openbox did not start: $(head -c 300 "$WORK/wm.log")"; return 1; }
}

WindowOf() { xdotool search --name "^$1\$" 2>/dev/null | head -1; }
Geometry() { xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Geometry/ { print $2 }'; }

# The program's own windows on the screen: none once it has ended, which the
# next start waits for.
NoWindowOfOurs() { ! Visible GridForm && ! Visible DetailForm; }
# The program has ended; the next start waits until nothing of it is left on the screen.
AppEnded() {
  WaitFor 5000 NoWindowOfOurs || { Fail "a window of the program was still shown after it ended"; ShowState; }
}
# For a failure: the program's last report and words, the server's and the
# window manager's last lines.
ShowState() {
  ShowReport
  ShowLog program "${APP_ERR:-$WORK/app.out}" 5
  ShowServer
}

# LaunchApp [WRAPPER...]: the program on DISPLAY, reporting its state to
# $WORK/report, its output in $WORK/app.out (APP_ERR, when set, takes
# standard error apart).
APP_ERR=""
LaunchApp() {
  NewReport "$WORK/report"
  if [ -n "$APP_ERR" ]; then
    QUENLO_STATE_FD=9 "${ORPHANLESS[@]}" "$@" "$QUENLO" >"$WORK/app.out" 2>"$APP_ERR" 9>>"$REPORT" &
  else
    QUENLO_STATE_FD=9 "${ORPHANLESS[@]}" "$@" "$QUENLO" >"$WORK/app.out" 2>&1 9>>"$REPORT" &
  fi
  APP_PID=$!
}
# The hub reported shown, then drawn.
HubUp() { WaitReport 10000 shown "1 GridForm" && WaitFor 10000 HubInFront; }
# The detail screen reported in front of the hub, then drawn.
DetailUp() { WaitReport 5000 shown "2 GridForm DetailForm" && WaitFor 3000 DetailInFront; }
HubBack() { WaitReport 5000 shown "1 GridForm" && WaitFor 3000 HubInFront; }
HubInFront() { PixelIs 310,405 "185,209,234"; }  # a group's title panel; the detail screen has a picture there
DetailInFront() { PixelIs 52,59 "255,255,255"; }  # the back picture's ring

# The form in front as the program reports it, and "X,Y" of its window on
# the screen (a window manager's panel may move it off the origin).
FrontOrigin() {
  awk '/^shown / { F = $NF } /^form\./ { B[substr($1, 6)] = $5 }
       END { if (F in B) { split(B[F], A, ","); print A[1] "," A[2] } }' "$REPORT" 2>/dev/null
}
# InFront X Y: "X Y WX WY", the point of the screen and of the front form's window.
InFront() {
  local LOrigin
  LOrigin=$(FrontOrigin)
  [ -n "$LOrigin" ] || LOrigin=0,0
  echo "$1 $2 $(($1 - ${LOrigin%,*})) $(($2 - ${LOrigin#*,}))"
}
# PointerOn X Y, Tap X Y: PointerTo and TapAt at X,Y of the screen, on the
# form in front; a failure adds the server's and window manager's last lines.
PointerOn() { PointerTo $(InFront "$1" "$2") || { ShowServer; return 1; }; }
Tap() { TapAt $(InFront "$1" "$2") || { ShowServer; return 1; }; }
ShowServer() {
  ShowLog server "$SERVER_LOG" 8
  [ -n "${WM_PID:-}" ] && ShowLog wm "$WORK/wm.log" 5
  return 0
}
