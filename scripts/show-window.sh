#!/usr/bin/env bash
# Starts the window built in BUILD_DIR (default build/), with a simulated unit
# serving port 2 (the port the window starts with) until the window closes,
# unless port 2 is mapped to real hardware. With no display it starts a
# virtual X server of its own (Xvfb) for the window. Ctrl-C ends the window
# first (exit status 130), then the X server and the simulated unit; the exit
# status is the window's.
set -euo pipefail
build_dir=${1:-build}
bin=$build_dir/app/vantrel-mixer
sim=$build_dir/tools/vantrel-sim

work=$(mktemp -d)
sim_started=
xvfb_pid=
cleanup() {
  if [ -n "$sim_started" ]; then "$sim" --port 2 --stop || true; fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --background returns once the port is served, so the window finds it at once.
if served=$("$sim" --port 2 --background 2>&1); then
  sim_started=1
  echo "$served: press Start in the window to see its readings."
else
  echo "No simulated unit started: $served" >&2
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # In a session of its own, so that Ctrl-C reaches only the window, which
  # then ends with its X server still there.
  export XAUTHORITY=$work/Xauthority
  cookie=$(mcookie)
  : >"$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie" # the server takes every cookie in the file
  mkfifo -m 0600 "$work/display"
  setsid Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1024x768x24 \
    3>"$work/display" 2>"$work/xvfb.log" </dev/null &
  xvfb_pid=$!
  number=
  read -r number <"$work/display" || true
  if [ -z "$number" ]; then
    echo "The virtual X server (Xvfb) did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
  export DISPLAY=:$number
  echo "No display found: the window is on a virtual X server (Xvfb), display $DISPLAY. Stop it with Ctrl-C." >&2
fi

# A stop signal to this script (Ctrl-C, which the window also gets from the
# terminal, or a kill) is passed to the window, which ends as its close box
# would; the X server and the simulated unit go after it.
"$bin" &
window=$!
for signal in HUP INT TERM; do
  trap "kill -s $signal $window 2>/dev/null || true" "$signal"
done
while :; do
  status=0
  wait "$window" || status=$?
  # A signal taken interrupts the wait; the window may still be ending.
  kill -0 "$window" 2>/dev/null || break
done
exit "$status"
