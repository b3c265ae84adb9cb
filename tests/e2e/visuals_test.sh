#!/usr/bin/env bash
# The built program on X screens of every depth, with its main window
# destroyed by another client, and with Wayland named but no runtime folder.
# Each step acts on what the program reported (QUENLO_STATE_FD).
# Prints "N passed, N failed"; exits non-zero on a failure, 77 when a tool
# is missing.
# usage: visuals_test.sh QUENLO
set -u

QUENLO=${1:?usage: visuals_test.sh QUENLO}

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
WORK=$(mktemp -d)
. "$(dirname "${BASH_SOURCE[0]}")/screen.sh"
RequireTools Xvfb xdotool xwd od "$CONVERT"

APP_PID="" CODE=""
StopAll() { Stop APP_PID; Stop XVFB_PID; }
trap 'StopAll; rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM

Said() { tail -c 400 "$WORK/app.err" | tr '\n' '|'; }
# The program's last words: exactly one line on standard error, "quenlo: ..."
OneLine() { [ "$(wc -l <"$WORK/app.err")" = 1 ] && grep -q "^quenlo: .*$1" "$WORK/app.err"; }

StartApp() {  # StartApp ENV...: the program with these variables, reporting its state
  NewReport "$WORK/report"
  "${ORPHANLESS[@]}" env "$@" QUENLO_STATE_FD=9 "$QUENLO" >"$WORK/app.out" 2>"$WORK/app.err" 9>>"$REPORT" &
  APP_PID=$!
}
HubShown() { WaitReport 10000 shown "1 GridForm"; }
# Within 8 a channel: a screen of 10 or 5 and 6 bits a channel rounds the colours.
PixelNear() {  # PixelNear X,Y R,G,B
  local LGot LWant C
  IFS=, read -r -a LGot <<<"$(Pixel "$1")"
  IFS=, read -r -a LWant <<<"$2"
  [ "${#LGot[@]}" = 3 ] || return 1
  for C in 0 1 2; do
    [ $((LGot[C] - LWant[C])) -le 8 ] && [ $((LWant[C] - LGot[C])) -le 8 ] || return 1
  done
}
HubPainted() { PixelNear 310,405 "185,209,234"; }    # a group's title panel
DetailPainted() { PixelNear 52,59 "255,255,255"; }   # the back picture's ring

# Table: depth | what follows. A screen the program can draw on shows the hub
# and the detail screen as at depth 24; one with no true-colour visual at all
# (8-bit pseudo-colour) gets one line and code 1, never an undrawn window.
Depths() {
  local LRows=("30|draws" "16|draws" "24|draws" "8|refuses")
  local LRow LDepth LWhat
  for LRow in "${LRows[@]}"; do
    IFS='|' read -r LDepth LWhat <<<"$LRow"
    CASE="Xvfb at depth $LDepth"
    StartXvfb 1920 1080 "$LDepth" || { Fail "no Xvfb"; continue; }
    StartApp
    if [ "$LWhat" = refuses ]; then
      ExitCode 10000
      Check "exit code" 1 "$CODE"
      Expect "one line naming the screen, got: $(Said)" OneLine "no true-colour visual.*depth 8 pseudo-colour"
      StopAll
      continue
    fi
    if ! HubShown; then
      Fail "no hub reported; the program said: $(Said)"
      ShowReport
      StopAll
      continue
    fi
    Expect "the hub is drawn" WaitFor 5000 HubPainted
    if TapAt 840 305 && WaitReport 5000 shown "2 GridForm DetailForm"; then
      Expect "the detail screen is drawn" WaitFor 5000 DetailPainted
    else
      Fail "a tap on a tile showed no detail screen"
    fi
    KeyTo DetailForm ctrl+q
    ExitCode
    Check "exit code after Ctrl+Q" 0 "$CODE"
    Check "nothing said" "" "$(Said)"
    StopAll
  done
}

# Another client destroys the hub's window: the program says so in one line
# and ends with code 1, as when the window is killed with its connection.
HubDestroyed() {
  CASE="the hub's window destroyed by another client"
  StartXvfb 1920 1080 || { Fail "no Xvfb"; return; }
  StartApp
  HubShown || { Fail "no hub reported; the program said: $(Said)"; StopAll; return; }
  local LHub
  LHub=$(xdotool search --name '^GridForm$' | head -1)
  xdotool windowclose "$LHub"
  ExitCode 10000
  Check "exit code" 1 "$CODE"
  Expect "one line, got: $(Said)" OneLine "lost the main window"
  StopAll
}

# WAYLAND_DISPLAY set with no XDG_RUNTIME_DIR: the library's own complaint is
# never shown. With X11 there the hub comes with nothing said; without, the
# program's one line says why.
NoRuntimeFolder() {
  CASE="WAYLAND_DISPLAY set, XDG_RUNTIME_DIR not, X11 there"
  StartXvfb 1920 1080 || { Fail "no Xvfb"; return; }
  StartApp -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=wayland-0
  if HubShown; then
    Check "nothing said" "" "$(Said)"
    KeyTo GridForm ctrl+q
    ExitCode
    Check "exit code after Ctrl+Q" 0 "$CODE"
  else
    Fail "no hub on X11; the program said: $(Said)"
  fi
  StopAll
  CASE="WAYLAND_DISPLAY set, XDG_RUNTIME_DIR not, no X11"
  StartApp -u XDG_RUNTIME_DIR -u DISPLAY WAYLAND_DISPLAY=wayland-0
  ExitCode 10000
  Check "exit code" 1 "$CODE"
  Expect "one line, got: $(Said)" OneLine "XDG_RUNTIME_DIR is not set.*no X11 display either"
  StopAll
}

unset SDL_VIDEODRIVER WAYLAND_DISPLAY
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# The program's last words are checked line by line: the leak checker's
# table of suppressions, where built in, is not among them.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
Depths
HubDestroyed
NoRuntimeFolder

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
