#!/usr/bin/env bash
# Runs the ctest suite of a build N times (default 20) pinned to two cores,
# 0 and 1, while a parallel build of the project loops on the same two cores,
# and prints how many runs each test failed. A test that fails here will fail
# on a small, busy CI machine.
#
# With --churn, other programs use pseudo-terminals and the serial layer on
# the same two cores besides, as on a developer's desktop or a shared CI
# machine: two loops that each serve a simulated unit and record from it three
# times in a row, each loop in a private runtime directory of its own, and
# pseudo-terminals opened and closed six at a time.
#
# Usage: scripts/stress-tests.sh [--churn] [N] [ctest arguments...]
#   e.g. scripts/stress-tests.sh 5 -R test_fault_matrix
#        scripts/stress-tests.sh --churn 10 -R 'test_serial_comm|test_fault_matrix'
#   VANTREL_BUILD_DIR  the build to test (default build; build it first)
# Each failing run's output is kept in <build>/stress-logs/run-<i>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

churn=false
if [ "${1:-}" = --churn ]; then
  churn=true
  shift
fi
runs=${1:-20}
[ $# -gt 0 ] && shift
build_dir=$(realpath "${VANTREL_BUILD_DIR:-build}")
readonly cores=0,1 test_jobs=2 load_jobs=3
if [ ! -f "$build_dir/CTestTestfile.cmake" ]; then
  echo "no tests in $build_dir: build it first (scripts/build.sh)" >&2
  exit 2
fi

logs=$build_dir/stress-logs
rm -rf "$logs"
mkdir -p "$logs"
load_dir=$(mktemp -d)
load_pids=()
cleanup() {
  # Each load runs in a process group of its own: end it and its children,
  # and let them go before their directory does.
  for pid in "${load_pids[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    while kill -0 -- "-$pid" 2>/dev/null; do sleep 0.1; done
  done
  rm -rf "$load_dir"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# The load: a scratch build of this source tree, rebuilt from clean again and again.
setsid taskset -c "$cores" bash -c '
  cmake -S "$1" -B "$2" >/dev/null 2>&1
  while :; do cmake --build "$2" --clean-first -j"$3" >/dev/null 2>&1 || sleep 1; done
' load "$PWD" "$load_dir" "$load_jobs" &
load_pids+=($!)

if $churn; then
  for binary in tools/vantrel-sim tools/vantrel-capture; do
    if [ ! -x "$build_dir/$binary" ]; then
      echo "no $binary in $build_dir: build it first (scripts/build.sh)" >&2
      exit 2
    fi
  done
  for loop in 1 2; do
    runtime_dir=$load_dir/runtime-$loop
    mkdir -m 0700 "$runtime_dir"
    # A unit on port 9 of the loop's own session, three short recordings
    # from it, then the unit ends; again and again.
    setsid taskset -c "$cores" env XDG_RUNTIME_DIR="$runtime_dir" bash -c '
      while :; do
        "$1/tools/vantrel-sim" --port 9 --line-rate >"$2/sim.out" 2>&1 &
        sim=$!
        until grep -qs "serving port" "$2/sim.out" || ! kill -0 "$sim" 2>/dev/null; do sleep 0.05; done
        for capture in 1 2 3; do
          "$1/tools/vantrel-capture" --port 9 --seconds 0.2 >/dev/null 2>&1 || true
        done
        kill "$sim" 2>/dev/null || true
        wait "$sim" 2>/dev/null || true
      done
    ' churn "$build_dir" "$runtime_dir" &
    load_pids+=($!)
  done
  setsid taskset -c "$cores" python3 -c '
import os, time
while True:
    terminals = [os.openpty() for _ in range(6)]
    time.sleep(0.01)
    for master, slave in terminals:
        os.close(slave)
        os.close(master)
' &
  load_pids+=($!)
fi

mapfile -t tests < <(cd "$build_dir" && ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p')
declare -A failures
for test in "${tests[@]}"; do failures[$test]=0; done
failed_runs=0

for ((run = 1; run <= runs; run++)); do
  log=$logs/run-$run.log
  rm -f "$build_dir/Testing/Temporary/LastTestsFailed.log"
  if (cd "$build_dir" && QT_QPA_PLATFORM=offscreen taskset -c "$cores" ctest -j"$test_jobs" --output-on-failure "$@") \
    >"$log" 2>&1; then
    rm "$log"
    echo "run $run/$runs: passed"
    continue
  fi
  failed_runs=$((failed_runs + 1))
  names=()
  if [ -f "$build_dir/Testing/Temporary/LastTestsFailed.log" ]; then
    while IFS=: read -r _ name; do names+=("$name"); done <"$build_dir/Testing/Temporary/LastTestsFailed.log"
  else
    names=("(ctest itself)")
  fi
  for name in "${names[@]}"; do failures[$name]=$((${failures[$name]:-0} + 1)); done
  echo "run $run/$runs: FAILED ${names[*]} (see $log)"
done

echo
load="a parallel build"
$churn && load+=" and pseudo-terminal churn"
echo "Failures per test in $runs runs on cores $cores under $load:"
for test in "${!failures[@]}"; do printf '  %-28s %d\n' "$test" "${failures[$test]}"; done | sort
echo "$failed_runs of $runs runs failed"
[ "$failed_runs" -eq 0 ]
