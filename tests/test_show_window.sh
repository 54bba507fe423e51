#!/usr/bin/env bash
# Starts the window as scripts/run.sh does (scripts/show-window.sh), once with
# no display and once on a display of the test's own, and ends it as Ctrl-C in
# its terminal would (SIGINT to its process group) once the window is up. It
# must end the window first (exit status 130, no complaint about a lost X
# server), leave no process behind (X server, simulated unit, a session bus
# started for it) and say nothing alarming about a missing XDG_RUNTIME_DIR.
# The session has no bus and no XDG_RUNTIME_DIR, as for root on a console.
# Usage: test_show_window.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

readonly source_dir=$1 build_dir=$2
readonly skip=77
for tool in Xvfb xauth xwininfo mcookie setsid; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not here (scripts/deps.sh installs it)"
    exit $skip
  fi
done

work=$(mktemp -d)
own_server=
cleanup() {
  if [ -n "$own_server" ]; then kill "$own_server" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $row: $*" >&2
  failures=$((failures + 1))
}

# Processes started with this mark in their environment, and what they are.
marked() {
  local mark=$1 process
  for process in /proc/[0-9]*; do
    if grep -qsz "^VANTREL_TEST_MARK=$mark\$" "$process/environ" 2>/dev/null; then
      echo "${process#/proc/} $(tr '\0' ' ' <"$process/cmdline" 2>/dev/null)"
    fi
  done
}

# Polls for a known event, bounded only by a limit a hang would reach.
until_true() {
  local tries=1200
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

window_mapped() {
  xwininfo -display "$DISPLAY_SEEN" -name "Vantrel Mixer" >/dev/null 2>&1
}

server_display() { grep -o 'display :[0-9]*' "$work/err" | head -n1 | cut -d' ' -f2; }
server_named() { [ -n "$(server_display)" ]; }

for row in "no display" "a display"; do
  mark="$$-${row// /-}"
  rm -f "$work/out" "$work/err"
  environment=(env -C "$source_dir" -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR
               VANTREL_TEST_MARK="$mark")
  if [ "$row" = "a display" ]; then
    auth=$work/Xauthority
    : >"$auth"
    cookie=$(mcookie)
    xauth -q -f "$auth" add :0 . "$cookie"
    mkfifo "$work/number"
    Xvfb -displayfd 3 -auth "$auth" -nolisten tcp -screen 0 1024x768x24 3>"$work/number" 2>/dev/null </dev/null &
    own_server=$!
    read -r number <"$work/number"
    rm -f "$work/number"
    xauth -q -f "$auth" add ":$number" . "$cookie"
    environment+=(DISPLAY=":$number" XAUTHORITY="$auth")
  fi

  # The script is a process group of its own, as a terminal's foreground job is.
  "${environment[@]}" setsid bash scripts/show-window.sh "$build_dir" >"$work/out" 2>"$work/err" &
  script=$!

  if [ "$row" = "no display" ]; then
    until_true server_named || fail "no line naming the virtual X server"
    DISPLAY_SEEN=$(server_display)
    xvfb_line=$(marked "$mark" | grep ' Xvfb ' || true)
    export XAUTHORITY=$(sed -n 's/.* -auth \([^ ]*\) .*/\1/p' <<<"$xvfb_line")
  else
    DISPLAY_SEEN=:$number
    export XAUTHORITY=$auth
  fi
  until_true window_mapped || fail "the window did not come up"

  kill -INT -- "-$script"
  status=0
  wait "$script" || status=$?
  [ "$status" -eq 130 ] || fail "exit status $status, not 130"
  grep -q 'vantrel-sim: serving port 2' "$work/out" || fail "no simulated unit served port 2"
  if grep -q 'X11 connection\|XDG_RUNTIME_DIR' "$work/err"; then fail "it said: $(cat "$work/err")"; fi
  # A bus started through dbus-launch (where dbus-x11 is installed) would be one of them.
  left=$(marked "$mark")
  if [ -n "$left" ]; then
    fail "left running: $left"
    kill $(cut -d' ' -f1 <<<"$left") 2>/dev/null || true
  fi

  if [ -n "$own_server" ]; then
    kill "$own_server"
    wait "$own_server" 2>/dev/null || true
    own_server=
  fi
done

[ "$failures" -eq 0 ]
