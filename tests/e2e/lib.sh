# Shared by the real-window test scripts: tool checks, pass and fail counts,
# waiting. A script sets CASE to label the failures that follow.
# X servers leave their pointer out of what xwd reads; a compositor that
# draws its own into its output (weston nested on Xvfb) does not, so the
# scripts for those park the pointer where no probe reads.
PASSED=0
FAILED=0
CASE=""
WAIT_STEP=${WAIT_STEP:-0.05}

# Exits 77 (skipped) when a tool is missing.
RequireTools() {
  local Tool
  for Tool in "$@"; do
    if ! command -v "$Tool" >/dev/null; then
      echo "skipped: $Tool is not installed (scripts/setup.sh installs it)"
      exit 77
    fi
  done
}

# Exits 77 (skipped) when the system's python3 lacks a module.
RequirePythonModules() {
  local Module
  for Module in "$@"; do
    if ! /usr/bin/python3 -c "import $Module" 2>/dev/null; then
      echo "skipped: python3 module $Module is not installed (scripts/setup.sh installs it)"
      exit 77
    fi
  done
}

# Started children die with the script even when it is killed outright.
ORPHANLESS=()
command -v setpriv >/dev/null && ORPHANLESS=(setpriv --pdeathsig TERM)

# weston 10 keeps a copy of the clipboard and writes it to readers' pipes with
# SIGPIPE at its default, so a reader killed before that write ends weston
# itself (and every client with it). The tests start it with SIGPIPE ignored,
# which exec keeps.
WESTON=(env --ignore-signal=PIPE weston)

# StartNestedWeston WORK SOCKET WIDTH HEIGHT [ARGS...]: weston in a window on
# the X server in DISPLAY, with no panel and no animations, its log
# WORK/weston.log. Once its window is there, it is given the X keyboard, which
# no window manager hands it. Sets WESTON_PID and WESTON_WINDOW; fails with
# weston's last lines.
StartNestedWeston() {
  local LWork=$1 LSocket=$2 LWidth=$3 LHeight=$4
  shift 4
  cat >"$LWork/weston.ini" <<INI
[core]
idle-time=0
require-input=false
[shell]
panel-position=none
locking=false
background-color=0xff404040
startup-animation=none
close-animation=none
focus-animation=none
INI
  "${ORPHANLESS[@]}" "${WESTON[@]}" --backend=x11-backend.so --use-pixman --width="$LWidth" --height="$LHeight" \
    "$@" --socket="$LSocket" --config="$LWork/weston.ini" --idle-time=0 >"$LWork/weston.log" 2>&1 &
  WESTON_PID=$!
  WESTON_WINDOW=""
  # Its X window comes a moment after its socket, later on a cold start.
  WestonWindowShown() {
    WESTON_WINDOW=$(grep -o 'window id [0-9]*' "$LWork/weston.log" | head -1 | cut -d' ' -f3)
    [ -n "$WESTON_WINDOW" ]
  }
  if ! WaitFor 15000 test -S "$XDG_RUNTIME_DIR/$LSocket" || ! WaitFor 10000 WestonWindowShown; then
    echo "weston did not start" >&2
    ShowLog weston "$LWork/weston.log"
    return 1
  fi
  xdotool windowfocus "$WESTON_WINDOW" 2>/dev/null
  return 0
}

Pass() { PASSED=$((PASSED + 1)); }
Fail() {
  FAILED=$((FAILED + 1))
  echo "FAIL ${CASE:+[$CASE] }$*"
}
Check() {  # Check NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then Pass; else Fail "$1: expected $2, got $3"; fi
}
Expect() {  # Expect NAME COMMAND...: passes when the command succeeds
  local LName=$1
  shift
  if "$@"; then Pass; else Fail "$LName"; fi
}
CheckNot() {  # CheckNot NAME UNWANTED ACTUAL
  if [ "$2" != "$3" ]; then Pass; else Fail "$1: still $3"; fi
}

NowMs() { date +%s%3N; }
# Every wait is WAIT_SCALE times the time it names: a first run (fonts and
# caches not built yet, a compositor starting cold) or a loaded machine may
# be that much slower, and a wait that polls costs nothing when it passes.
WAIT_SCALE=${WAIT_SCALE:-4}
Ms() { echo $(($1 * WAIT_SCALE)); }  # Ms MS: the time to allow for MS
# Polls a command every WAIT_STEP seconds until it succeeds or MS (scaled) pass.
WaitFor() {  # WaitFor MS COMMAND...
  local LEnd=$(($(NowMs) + $(Ms "$1")))
  shift
  until "$@"; do
    [ "$(NowMs)" -ge "$LEnd" ] && return 1
    sleep "$WAIT_STEP"
  done
}

# A plain pause of MS, not scaled: for letting events settle.
Pause() { sleep "$(($1 / 1000)).$(printf '%03d' $(($1 % 1000)))"; }

# The last lines of a server's or compositor's log, for a failure message
# that can be understood from the CI log alone.
ShowLog() {  # ShowLog NAME FILE [LINES]
  [ -s "$2" ] || { echo "  $1: (no output)" >&2; return 0; }
  tail -n "${3:-20}" "$2" | sed "s/^/  $1: /" >&2
}

Stop() {  # Stop VARIABLE: ends the process whose id it holds
  local LPid=${!1}
  if [ -n "$LPid" ]; then
    kill "$LPid" 2>/dev/null
    wait "$LPid" 2>/dev/null
    printf -v "$1" '%s' ""
  fi
}

# APP_PID is the program under test.
AppGone() { ! kill -0 "$APP_PID" 2>/dev/null; }
# Sets CODE to the program's exit code once it ends within MS (5000), else
# to "running", and ends it.
ExitCode() {  # ExitCode [MS]
  if WaitFor "${1:-5000}" AppGone; then
    wait "$APP_PID"
    CODE=$?
  else
    CODE=running
    Stop APP_PID
  fi
  APP_PID=""
}
