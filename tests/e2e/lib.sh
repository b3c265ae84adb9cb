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
