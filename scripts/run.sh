#!/usr/bin/env bash
# Installs what is needed, builds, and starts Vantrel Mixer. Unless port 2 is
# already mapped to real hardware, a simulated unit serves port 2 (the port the
# window starts with) until the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target vantrel-mixer vantrel-sim
bin=build/app/vantrel-mixer
sim=build/tools/vantrel-sim

sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM

sim_log=$(mktemp)
"$sim" --port 2 >"$sim_log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
  grep -q 'serving' "$sim_log" && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if grep -q 'serving' "$sim_log"; then
  echo "$(grep -m1 'serving' "$sim_log"): press Start in the window to see its readings."
else
  echo "No simulated unit started:" >&2
  cat "$sim_log" >&2
  sim_pid=
fi
rm -f "$sim_log"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the window on a virtual X server (Xvfb). Stop it with Ctrl-C." >&2
  xvfb-run -a -s '-screen 0 1024x768x24' "$bin"
else
  "$bin"
fi
