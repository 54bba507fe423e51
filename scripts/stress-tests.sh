#!/usr/bin/env bash
# Runs the ctest suite of a build N times (default 20) pinned to two cores,
# 0 and 1, while a parallel build of the project loops on the same two cores,
# and prints how many runs each test failed. A test that fails here will fail
# on a small, busy CI machine.
#
# Usage: scripts/stress-tests.sh [N] [ctest arguments...]
#   e.g. scripts/stress-tests.sh 5 -R test_fault_matrix
#   VANTREL_BUILD_DIR  the build to test (default build; build it first)
# Each failing run's output is kept in <build>/stress-logs/run-<i>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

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
load_pid=
cleanup() {
  # The load runs in a process group of its own: end it and its compilers,
  # and let them go before their directory does.
  if [ -n "$load_pid" ]; then
    kill -TERM -- "-$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
    while kill -0 -- "-$load_pid" 2>/dev/null; do sleep 0.1; done
  fi
  rm -rf "$load_dir"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# The load: a scratch build of this source tree, rebuilt from clean again and again.
setsid taskset -c "$cores" bash -c '
  cmake -S "$1" -B "$2" >/dev/null 2>&1
  while :; do cmake --build "$2" --clean-first -j"$3" >/dev/null 2>&1 || sleep 1; done
' load "$PWD" "$load_dir" "$load_jobs" &
load_pid=$!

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
echo "Failures per test in $runs runs on cores $cores under a parallel build:"
for test in "${!failures[@]}"; do printf '  %-28s %d\n' "$test" "${failures[$test]}"; done | sort
echo "$failed_runs of $runs runs failed"
[ "$failed_runs" -eq 0 ]
