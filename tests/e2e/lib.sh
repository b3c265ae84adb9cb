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

# RunCases CASE...: runs the cases QUENLO_CASES names (commands separated by
# commas: ctest gives a script's cases a test each, to run side by side),
# else every case given, in order.
RunCases() {
  local LCases=() LCase
  if [ -n "${QUENLO_CASES:-}" ]; then IFS=, read -ra LCases <<<"$QUENLO_CASES"; else LCases=("$@"); fi
  for LCase in "${LCases[@]}"; do eval "$LCase"; done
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

NowMs() { local LUs=${EPOCHREALTIME//[.,]/}; echo $((LUs / 1000)); }
# Waits sleep on a pipe nothing writes to: no process a poll.
exec {LIB_SLEEP_FD}<> <(:)
Nap() { read -rt "$1" -u "$LIB_SLEEP_FD" || :; }  # Nap SECONDS
# Every wait is WAIT_SCALE times the time it names: a first run (fonts and
# caches not built yet, a compositor starting cold) or a loaded machine may
# be that much slower, and a wait that polls costs nothing when it passes.
WAIT_SCALE=${WAIT_SCALE:-4}
Ms() { echo $(($1 * WAIT_SCALE)); }  # Ms MS: the time to allow for MS
# Polls a command every WAIT_STEP seconds until it succeeds or MS (scaled) pass.
WaitFor() {  # WaitFor MS COMMAND...
  local LEnd=$((${EPOCHREALTIME//[.,]/} / 1000 + $1 * WAIT_SCALE))
  shift
  until "$@"; do
    [ $((${EPOCHREALTIME//[.,]/} / 1000)) -ge "$LEnd" ] && return 1
    Nap "$WAIT_STEP"
  done
  return 0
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

# The program's own report of its state (QUENLO_STATE_FD, see
# platform/app/StateReport.h): a script starts the program with
# QUENLO_STATE_FD=9 and 9>>"$REPORT", and acts only once the report confirms
# what it is about to rely on. NewReport FILE empties FILE for the next start.
REPORT=""
REPORT_MARK=0
XDO=(xdotool)  # how this script reaches the X server the pointer and keys go to
NewReport() {
  REPORT=$1
  : >"$REPORT"
  REPORT_MARK=0
}
# Later searches for events look only at what comes after this.
MarkReport() { REPORT_MARK=$(stat -c %s "$REPORT" 2>/dev/null || echo 0); }
# The latest value of a state key ("shown", "keyboard", "form.GridForm", ...).
Reported() { awk -v K="$1 " 'index($0, K) == 1 { V = substr($0, length(K) + 1) } END { print V }' "$REPORT" 2>/dev/null; }
ReportIs() { [[ "$(Reported "$1")" =~ ^$2$ ]]; }  # ReportIs KEY REGEX
# WaitReport MS KEY REGEX: until the key's latest value matches.
WaitReport() { WaitFor "$1" ReportIs "$2" "$3"; }
# An event handled since the mark, as the turn lines name it ("move:10,20", "key:27").
EventSince() { tail -c +$((REPORT_MARK + 1)) "$REPORT" 2>/dev/null | grep -a '^turn ' | grep -q -E -- " $1( |\$)"; }
WaitEvent() { WaitFor "$1" EventSince "$2"; }  # WaitEvent MS EVENT_REGEX
# The last lines of the report, for a failure message.
ShowReport() { [ -n "$REPORT" ] && ShowLog report "$REPORT" "${1:-12}"; }

# PointerTo X Y [WX WY]: moves the pointer to X,Y of the screen and waits
# until the program reports the move at WX,WY of its window (default X,Y;
# "-" for a window whose place only the window system knows). A move the
# window system misplaced or dropped (a compositor still settling, no window
# under the pointer yet) is made again from a step aside.
PointerTo() {
  local X=$1 Y=$2 WX=${3:-$1} WY=${4:-$2} LTry
  [ "$WX" = - ] && WX="[0-9]+" WY="[0-9]+"
  for LTry in 1 2 3 4 5 6 7 8 9 10; do
    MarkReport
    "${XDO[@]}" mousemove $((X + 1)) "$Y" mousemove "$X" "$Y" 2>/dev/null
    WaitFor $((200 * LTry)) EventSince "move:$WX,$WY" && return 0
  done
  Fail "the program never reported the pointer at $WX,$WY (moved to $X,$Y)"
  ShowReport
  return 1
}
# TapAt X Y [WX WY]: a click once the pointer is confirmed there; waits until
# the release is reported.
TapAt() {
  PointerTo "$@" || return 1
  MarkReport
  "${XDO[@]}" click 1
  local WX=${3:-$1} WY=${4:-$2}
  [ "$WX" = - ] && WX="[0-9]+" WY="[0-9]+"
  WaitEvent 5000 "up:$WX,$WY" && return 0
  Fail "the program never reported the release at ${3:-$1},${4:-$2}"
  ShowReport
  return 1
}
# KeyTo FORM KEY...: once FORM has the keyboard, presses the keys (xdotool
# names) and waits until the program reports a key.
KeyTo() {
  local LForm=$1
  shift
  if ! WaitReport 5000 keyboard "$LForm"; then
    Fail "$LForm never had the keyboard (it is at $(Reported keyboard)) for $*"
    ShowReport
    return 1
  fi
  MarkReport
  "${XDO[@]}" key "$@"
  WaitEvent 5000 "key:[0-9]+" && return 0
  Fail "the program never reported the key $*"
  ShowReport
  return 1
}

# Exclusive NAME: holds a machine-wide lock until the script ends, for what a
# machine has only one of (Orca runs once per user; Xorg on the first
# virtual terminal). ctest's RESOURCE_LOCK of the same name keeps one test
# run from waiting here; the lock also holds between the two halves of the
# test command and against a run by hand. A process of its own holds it
# while the script lives, so that nothing the script starts (a server that
# outlives it) inherits the lock, and a second call for the same name
# returns at once.
declare -A EXCLUSIVE_HELD=()
Exclusive() {
  [ -n "${EXCLUSIVE_HELD[$1]:-}" ] && return 0
  local LFifo LOwner=$BASHPID
  LFifo=$(mktemp -u "${TMPDIR:-/tmp}/quenlo-lock.XXXXXX")
  mkfifo "$LFifo" || return 1
  flock -o "/tmp/quenlo-test-$1.lock" \
    sh -c 'echo >"$1"; while kill -0 "$2" 2>/dev/null; do sleep 1; done' sh "$LFifo" "$LOwner" \
    </dev/null >/dev/null 2>&1 &
  read -r <"$LFifo"
  rm -f "$LFifo"
  EXCLUSIVE_HELD[$1]=1
}

# EnsureSystemUser NAME: a system user with no home and no shell, made if
# missing; under a lock, since scripts running side by side may each make it.
EnsureSystemUser() {
  (
    flock -w 60 8 || exit 1
    id "$1" >/dev/null 2>&1 ||
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$1"
  ) 8>"${TMPDIR:-/tmp}/quenlo-test-users.lock"
}

# SanitizerSettings DIR: SANITIZERS holds the sanitizers' settings for the
# program run as another user, each suppressions file copied into DIR where
# that user can read it.
SanitizerSettings() {
  SANITIZERS=()
  local LName LValue
  for LName in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    LValue=${!LName:-}
    [ -n "$LValue" ] || continue
    if [[ "$LValue" =~ suppressions=([^:]*) ]] && [ -r "${BASH_REMATCH[1]}" ]; then
      cp "${BASH_REMATCH[1]}" "$1/$LName.supp" && chmod 644 "$1/$LName.supp"
      LValue=${LValue/suppressions=${BASH_REMATCH[1]}/suppressions=$1/$LName.supp}
    fi
    SANITIZERS+=("$LName=$LValue")
  done
}

# OwnSession: a runtime folder in WORK and no session bus but one a case
# names, so that nothing is shared with tests running beside the script.
OwnSession() {
  export XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS
}
