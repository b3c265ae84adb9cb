#!/usr/bin/env bash
# The built program against peers and limits that fail it: selection
# requestors that vanish or stall, Wayland sockets that are mute or talk
# garbage, a session bus that is mute (X11 and Wayland), a compositor and a window manager killed, SIGHUP, a standard
# error nobody reads, no fonts, and too little address space or too few
# files. Each case names what the program must then do.
# Prints "N passed, N failed"; exits non-zero on a failure, 77 when a tool
# is missing.
# usage: faults_test.sh QUENLO SELECTION_READER SILENT_PEER
set -u

QUENLO=${1:?usage: faults_test.sh QUENLO SELECTION_READER SILENT_PEER}
READER=${2:?usage: faults_test.sh QUENLO SELECTION_READER SILENT_PEER}
PEER=${3:?usage: faults_test.sh QUENLO SELECTION_READER SILENT_PEER}

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/screen.sh"
. "$(dirname "${BASH_SOURCE[0]}")/x11_desktop.sh"
. "$(dirname "${BASH_SOURCE[0]}")/xorg.sh"
RequireTools Xvfb Xvnc openbox xdotool xclip xrandr xprop xwd weston "$CONVERT"

WORK=$(mktemp -d)
OwnSession
SERVER_PID="" WM_PID="" APP_PID="" WESTON_PID="" PEER_PID="" STALL_PID="" CODE=""
StopAll() { Stop STALL_PID; Stop APP_PID; Stop WM_PID; Stop WESTON_PID; Stop PEER_PID; Stop SERVER_PID; StopXorg; }
trap 'StopAll; rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM

Said() { tail -c 400 "$WORK/app.err" | tr '\n' '|'; }
# The program's last words: exactly one line on standard error, "quenlo: ..."
OneLine() {  # OneLine PATTERN
  [ "$(wc -l <"$WORK/app.err")" = 1 ] && grep -q "^quenlo: .*$1" "$WORK/app.err"
}

APP_ERR="$WORK/app.err"  # the program's last words are checked apart from its output
StartApp() {  # StartApp [ENV...]: the program on $DISPLAY, its hub reported shown and painted
  LaunchApp env "$@"
  if ! HubUp; then
    Fail "no painted hub within 10 s; the program said: $(Said)"
    ShowState
    Stop APP_PID
    return 1
  fi
}
OpenDetail() { Tap 840 305 && WaitReport 5000 shown "2 GridForm DetailForm" && WaitFor 5000 Visible DetailForm && WaitFor 3000 DetailInFront; }
Back() { Tap 62 81 && WaitReport 5000 shown "1 GridForm" && WaitFor 5000 NotVisible DetailForm && WaitFor 3000 HubInFront; }
Alive() { kill -0 "$APP_PID" 2>/dev/null; }

# --- Selections on X11 -------------------------------------------------------

# Readers that leave before the answer: the program stays and serves the next.
VanishingReaders() {
  CASE="requestors that vanish"
  StartServer xvfb 1920 1080 && StartApp || { StopAll; return; }
  OpenDetail || Fail "no detail screen"
  KeyTo DetailForm ctrl+a ctrl+c
  local LText LSelection I
  WaitFor 3000 eval '[ -n "$(xclip -o -selection clipboard 2>/dev/null)" ]' || Fail "nothing on the clipboard after Ctrl+C"
  LText=$(xclip -o -selection clipboard | md5sum)
  for LSelection in CLIPBOARD PRIMARY; do
    for I in 1 2 3 4 5; do "$READER" vanish "$LSelection"; done
  done
  # A move heard after their requests, which came first on the same
  # connection, says the program has dealt with them.
  PointerOn 700 600
  Expect "the program runs on after 10 requestors left early" Alive
  Check "the clipboard read after them" "$LText" "$(xclip -o -selection clipboard | md5sum)"
  Check "the primary selection read after them" "$LText" "$(xclip -o -selection primary | md5sum)"
  Expect "no X error reported" eval "! grep -q 'X Error' '$WORK/app.err'"
  StopAll
}

# A text larger than one increment; a requestor that stops in the middle is
# given up after 5 s, and others are served meanwhile and after.
StallingReader() {
  CASE="a requestor that stalls mid-increments"
  StartServer xvfb 1920 1080 && StartApp || { StopAll; return; }
  local I
  # Each showing adds a copy of the detail text (5 KB): 14 make more than one increment.
  for I in $(seq 14); do OpenDetail && Back || { Fail "showing $I did not open and close"; break; }; done
  OpenDetail || Fail "no detail screen"
  KeyTo DetailForm ctrl+a ctrl+c
  local LWhole LSize
  WaitFor 3000 eval '[ "$(xclip -o -selection clipboard 2>/dev/null | wc -c)" -gt 65536 ]' ||
    Fail "the clipboard holds no text larger than 64 KB"
  LWhole=$(xclip -o -selection clipboard | md5sum)
  Check "our own reader's copy, in increments, as xclip's" "$LWhole" "$("$READER" read CLIPBOARD | md5sum)"
  "$READER" stall CLIPBOARD >"$WORK/stall.out" 2>&1 &
  STALL_PID=$!
  WaitFor 3000 grep -q stalled "$WORK/stall.out" || Fail "the stalling reader got no increment: $(cat "$WORK/stall.out")"
  Check "a reader during the stall" "$LWhole" "$(xclip -o -selection clipboard | md5sum)"
  Check "the primary selection during the stall" "$LWhole" "$(xclip -o -selection primary | md5sum)"
  wait "$STALL_PID"
  STALL_PID=""
  Check "the stalled reader asked again after 7 s" "given up" "$(tail -1 "$WORK/stall.out")"
  Expect "the program runs on" Alive
  Check "a reader after the stall" "$LWhole" "$(xclip -o -selection clipboard | md5sum)"
  "$READER" stall PRIMARY >"$WORK/stall.out" 2>&1 &
  STALL_PID=$!
  WaitFor 3000 grep -q stalled "$WORK/stall.out"
  Stop STALL_PID
  Check "a reader after a stalled one was killed" "$LWhole" "$("$READER" read PRIMARY | md5sum)"
  Expect "no X error reported" eval "! grep -q 'X Error' '$WORK/app.err'"
  StopAll
}

# --- Signals, standard error, fonts, limits ---------------------------------

Signals() {
  CASE="signals"
  StartServer xvfb 1920 1080 || return
  local LSignal
  for LSignal in HUP TERM INT; do
    StartApp || continue
    kill -s "$LSignal" "$APP_PID"
    ExitCode
    Check "exit code after SIG$LSignal" 0 "$CODE"
    AppEnded
  done
  StopAll
}

# A standard error whose reader is gone: the line is lost, the code is not.
BrokenStandardError() {
  CASE="a standard error nobody reads"
  local LPipe
  exec {LPipe}> >(exec 0<&-; :)
  local LReader=$!
  # Its reader gone before the program starts.
  WaitFor 3000 eval "! kill -0 $LReader 2>/dev/null"
  env -u WAYLAND_DISPLAY DISPLAY=:nothing "$QUENLO" 2>&$LPipe >/dev/null
  CODE=$?
  exec {LPipe}>&-
  Check "exit code of a failed start" 1 "$CODE"
}

# Table of starts that cannot go on: how, and the one line said.
#   name | how the program is started | what its line says
Limits() {
  local LRows=(
    "too few files|ulimit -n 12|Too many open files"
    "no font at all|NOFONT|No font to draw text with"
    "an address space of 80 MB|ulimit -c 0; ulimit -v 80000|address space is limited to 78 MB"
  )
  StartServer xvfb 1920 1080 || return
  local LRow LName LHow LLine
  for LRow in "${LRows[@]}"; do
    IFS='|' read -r LName LHow LLine <<<"$LRow"
    CASE=$LName
    # The sanitizers' shadow memory cannot start in 80 MB.
    if [[ $LHow = *-v* ]] && ldd "$QUENLO" | grep -q libasan; then
      echo "info [$CASE]: skipped in the sanitizer build"
      continue
    fi
    if [ "$LHow" = NOFONT ]; then
      # Not a font on the machine: fontconfig with no folders, the wine fonts hidden.
      printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s/fc</cachedir></fontconfig>\n' "$WORK" >"$WORK/fonts.conf"
      mkdir -p "$WORK/nofonts"
      if ! unshare -m true 2>/dev/null; then
        echo "info [$CASE]: skipped, needs unshare -m (root) to hide /usr/share/wine/fonts"
        continue
      fi
      FONTCONFIG_FILE="$WORK/fonts.conf" timeout 20 unshare -m sh -c \
        '[ -d /usr/share/wine/fonts ] && mount --bind "$1" /usr/share/wine/fonts; exec "$2"' sh "$WORK/nofonts" "$QUENLO" \
        >/dev/null 2>"$WORK/app.err"
    else
      timeout 20 sh -c "$LHow; exec \"\$1\"" sh "$QUENLO" >/dev/null 2>"$WORK/app.err"
    fi
    CODE=$?
    Check "exit code" 1 "$CODE"
    Expect "one line naming the cause, got: $(Said)" OneLine "$LLine"
  done
  StopAll
}

# --- Wayland peers ----------------------------------------------------------

# Table: the socket's peer | DISPLAY set (an X server) | what follows
#   mute/garbage, no X11: one line within ~5 s, code 1
#   mute, X11 there: the program shows its hub on X11
SilentCompositors() {
  local LRows=("mute|0" "garbage|0" "mute|1")
  local LRow LPeer LX11 LStart
  export XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  for LRow in "${LRows[@]}"; do
    IFS='|' read -r LPeer LX11 <<<"$LRow"
    CASE="a $LPeer Wayland socket$([ "$LX11" = 1 ] && echo ', X11 there')"
    "${ORPHANLESS[@]}" "$PEER" "$LPeer" "$XDG_RUNTIME_DIR/$LPeer" &
    PEER_PID=$!
    WaitFor 3000 test -S "$XDG_RUNTIME_DIR/$LPeer" || Fail "the peer did not listen"
    if [ "$LX11" = 1 ]; then
      StartServer xvfb 1920 1080 || { StopAll; continue; }
      StartApp WAYLAND_DISPLAY="$LPeer" && Pass
    else
      LStart=$(NowMs)
      "${ORPHANLESS[@]}" env -u DISPLAY WAYLAND_DISPLAY="$LPeer" "$QUENLO" >/dev/null 2>"$WORK/app.err" &
      APP_PID=$!
      ExitCode 10000
      Check "exit code" 1 "$CODE"
      # Its wait is 5 s; what comes after it may take long on a loaded machine
      # but stays far short of a hang.
      local LTook=$(($(NowMs) - LStart))
      Expect "gave up after its 5 s and no hang (took $LTook ms)" \
        eval "[ $LTook -ge 4900 ] && [ $LTook -lt $((5000 + $(Ms 3000))) ]"
      Expect "one line, got: $(Said)" OneLine "did not answer within 5 seconds; no X11 display either"
    fi
    StopAll
  done
}

# A session bus that takes the connection and never answers: on X11 the hub
# comes once the bus has had its 5 s, with one line, and ends in order. On
# Wayland nothing at the start asks the session bus and waits: the hub
# comes with nothing said, and ends in order.
SilentSessionBus() {
  CASE="a mute session bus, X11"
  "${ORPHANLESS[@]}" "$PEER" mute "$WORK/bus" &
  PEER_PID=$!
  WaitFor 3000 test -S "$WORK/bus" || Fail "the peer did not listen"
  if StartServer xvfb 1920 1080 && StartApp DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/bus"; then
    Expect "one line, got: $(Said)" OneLine "session bus at 'unix:path=$WORK/bus' did not answer within 5 seconds"
    KeyTo GridForm ctrl+q
    ExitCode
    Check "exit code after Ctrl+Q" 0 "$CODE"
  fi
  StopAll

  CASE="a mute session bus, Wayland"
  "${ORPHANLESS[@]}" "$PEER" mute "$WORK/bus" &
  PEER_PID=$!
  WaitFor 3000 test -S "$WORK/bus" || Fail "the peer did not listen"
  if StartHeadlessWeston; then
    NewReport "$WORK/report"
    local LStart
    LStart=$(NowMs)
    QUENLO_STATE_FD=9 DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/bus" "${ORPHANLESS[@]}" env -u DISPLAY \
      WAYLAND_DISPLAY=faults-weston "$QUENLO" >/dev/null 2>"$WORK/app.err" 9>>"$REPORT" &
    APP_PID=$!
    if WaitReport 10000 shown "1 GridForm"; then
      echo "info [$CASE]: the hub shown $(($(NowMs) - LStart)) ms after the start"
      Pass
    else
      Fail "no hub; the program said: $(Said)"
      ShowReport
    fi
    Check "nothing said" "" "$(cat "$WORK/app.err")"
    kill -TERM "$APP_PID"
    ExitCode
    Check "exit code after SIGTERM" 0 "$CODE"
  fi
  StopAll
}

# weston with no input and no window of its own, at the socket faults-weston.
StartHeadlessWeston() {
  export XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  "${ORPHANLESS[@]}" "${WESTON[@]}" --backend=headless-backend.so --use-pixman --socket=faults-weston --idle-time=0 \
    >"$WORK/weston.log" 2>&1 &
  WESTON_PID=$!
  WaitFor 10000 test -S "$XDG_RUNTIME_DIR/faults-weston" && return 0
  Fail "weston did not start: $(tail -5 "$WORK/weston.log")"
  return 1
}

# weston killed under the program: one line and code 1, as on X11.
CompositorKilled() {
  CASE="weston killed"
  StartHeadlessWeston || { StopAll; return; }
  NewReport "$WORK/report"
  QUENLO_STATE_FD=9 "${ORPHANLESS[@]}" env -u DISPLAY WAYLAND_DISPLAY=faults-weston "$QUENLO" >/dev/null 2>"$WORK/app.err" \
    9>>"$REPORT" &
  APP_PID=$!
  # The hub reported shown and a window's pixels mapped: the program is up on weston.
  WaitReport 10000 shown "1 GridForm" || { ShowReport; ShowLog weston "$WORK/weston.log" 5; }
  WaitFor 10000 grep -q quenlo-window "/proc/$APP_PID/maps" || Fail "no window on weston; the program said: $(Said)"
  kill -KILL "$WESTON_PID"
  wait "$WESTON_PID" 2>/dev/null
  WESTON_PID=""
  ExitCode
  Check "exit code" 1 "$CODE"
  Expect "one line, got: $(Said)" OneLine "lost the connection to the display"
  StopAll
}

# --- The window manager killed -----------------------------------------------

SizeIs() {  # SizeIs FORM WxH
  local LWindow
  LWindow=$(WindowOf "$1")
  [ -n "$LWindow" ] && [ "$(Geometry "$LWindow")" = "$2" ]
}
ExpectSize() {  # ExpectSize WHAT FORM WxH: its window takes that size within 5 s
  if WaitFor 5000 SizeIs "$2" "$3"; then Pass; else Fail "$1 at $3: is $(Geometry "$(WindowOf "$2")")"; fi
}

# openbox killed outright leaves its _NET_SUPPORTING_WM_CHECK on the root;
# the program then follows the screen itself, and a new openbox again.
WindowManagerKilled() {
  CASE="openbox killed"
  StartServer xvnc 1920 1080 && StartOpenbox && StartApp || { StopAll; return; }
  OpenDetail && Back || Fail "the detail screen did not open and close"
  kill -KILL "$WM_PID"
  wait "$WM_PID" 2>/dev/null
  WM_PID=""
  Expect "the stale check is still on the root" WmRunning
  xrandr -s 1360x768 || Fail "xrandr could not set 1360x768"
  ExpectSize "with no window manager, the hub" GridForm 1360x768
  Expect "and is painted" WaitFor 3000 HubInFront
  OpenDetail || Fail "no detail screen without a window manager"
  ExpectSize "the detail screen" DetailForm 1360x768
  Back
  StartOpenbox || { StopAll; return; }
  xrandr -s 1920x1080 || Fail "xrandr could not set 1920x1080"
  ExpectSize "under a new openbox, the hub" GridForm 1920x1080
  Expect "the program runs on" Alive
  StopAll
}

# --- Display modes on Xorg ----------------------------------------------------


# A mode change through RandR reaches the shown and the hidden forms alike,
# before the detail screen was ever shown and after. Table: what is shown
# when the mode changes | the mode.
ModesOnXorg() {
  CASE="Xorg, dummy driver"
  if ! (RequireXorg >"$WORK/xorg.skip"); then
    echo "info [$CASE]: $(cat "$WORK/xorg.skip")"
    return
  fi
  StartXorg 1920 1080 1366x768 1360x768 1280x720 || { Fail "Xorg did not start: $(XorgLog)"; StopXorg; return; }
  SERVER_LOG="$XORG_DIR/xorg.log"
  StartApp || { StopAll; return; }
  local LRows=("hub, never a detail screen|1366x768" "hub, never a detail screen|1920x1080"
               "hub, after a showing|1366x768" "hub, after a showing|1920x1080"
               "detail screen|1280x720" "hub, after a showing|1360x768")
  local LRow LWhat LMode
  for LRow in "${LRows[@]}"; do
    IFS='|' read -r LWhat LMode <<<"$LRow"
    CASE="Xorg, $LWhat, to $LMode"
    if [ "$LWhat" = "hub, after a showing" ] && ! Visible DetailForm && [ -z "$(WindowOf DetailForm)" ]; then
      OpenDetail && Back || Fail "the detail screen did not open and close"
    fi
    if [ "$LWhat" = "detail screen" ]; then OpenDetail || Fail "no detail screen"; fi
    if [ "$LWhat" != "detail screen" ] && Visible DetailForm; then Back || Fail "the detail screen did not close"; fi
    xrandr -s "$LMode" || { Fail "xrandr could not set $LMode"; continue; }
    ExpectSize "the hub" GridForm "$LMode"
    if [ -n "$(WindowOf DetailForm)" ]; then
      ExpectSize "the $(Visible DetailForm && echo shown || echo hidden) detail screen" DetailForm "$LMode"
    fi
    if [ "$LWhat" = "detail screen" ]; then
      Expect "the detail screen painted" WaitFor 3000 DetailInFront
    else
      Expect "the hub painted" WaitFor 3000 HubInFront
    fi
  done
  StopAll
}

unset SDL_VIDEODRIVER WAYLAND_DISPLAY
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# The program's last words are checked line by line: the leak checker's
# table of suppressions, where built in, is not among them.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
RunCases VanishingReaders StallingReader Signals BrokenStandardError Limits SilentCompositors SilentSessionBus \
  CompositorKilled WindowManagerKilled ModesOnXorg

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
