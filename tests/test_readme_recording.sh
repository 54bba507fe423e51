#!/usr/bin/env bash
# Runs the README's recording example exactly as written, RUNS times in a row
# (default 20), pinned to two cores beside two busy loops on the same cores,
# as a user on a small busy machine would. Every run must record rows: the
# example may not depend on how quickly the simulated unit comes up.
# Writes only into its own temporary folder; the port is served in a runtime
# directory of its own.
# Usage: test_readme_recording.sh SOURCE_DIR BUILD_DIR [RUNS]
set -euo pipefail

readonly source_dir=$1 build_dir=$2 runs=${3:-20}
readonly marker='<!-- tests/test_readme_recording.sh runs the next block as written. -->'

# The fenced block after the marker.
block=$(awk -v marker="$marker" '
  $0 == marker { found = 1; next }
  found && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }
' "$source_dir/README.md")
if [ -z "$block" ]; then
  echo "FAIL: no block after the marker in README.md" >&2
  exit 1
fi

work=$(mktemp -d)
busy=()
cleanup() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The README's paths are written from the root of a clone.
ln -s "$(cd "$build_dir" && pwd)" "$work/build"
mkdir -m 0700 "$work/runtime" "$work/tmp"
export XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp

# The first two cores this process may use.
cores=()
IFS=, read -ra spans <<<"$(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status)"
for span in "${spans[@]}"; do
  for ((core = ${span%-*}; core <= ${span#*-} && ${#cores[@]} < 2; core++)); do cores+=("$core"); done
done
pin=(taskset -c "$(IFS=,; echo "${cores[*]}")")

for _ in 1 2; do
  "${pin[@]}" bash -c 'while :; do :; done' &
  busy+=($!)
done

failures=0
for ((run = 1; run <= runs; run++)); do
  rm -rf "${TMPDIR:?}"/*
  # Into a file: a unit the example left running must not hold the test up.
  if ! (cd "$work" && "${pin[@]}" timeout 60 bash -e -c "$block") >"$work/output" 2>&1; then
    echo "FAIL: run $run: the example failed:" >&2
    cat "$work/output" >&2
    failures=$((failures + 1))
    "$build_dir/tools/vantrel-sim" --port 3 --stop 2>/dev/null || true
    continue
  fi
  output=$(cat "$work/output")
  files=("$TMPDIR"/*/imu.csv)
  csv=${files[0]}
  problem=
  if [ ! -f "$csv" ]; then
    problem="no imu.csv in the example's folder"
  elif ! head -n1 "$csv" | grep -q '^# first frame at '; then
    problem="the first line is not the preamble comment"
  elif [ "$(sed -n 2p "$csv")" != 'Time (s),Count,Mag X,Mag Y,MagZ,Acc X,Acc Y,Acc Z,Roll,Pitch,Yaw' ]; then
    problem="the second line is not the header"
  elif [ "$(wc -l <"$csv")" -lt 50 ]; then
    problem="fewer than 48 rows in 2 s at 150 frames a second"
  elif tail -n +2 "$csv" | grep -q '#'; then
    # pandas.read_csv(path, comment='#') would cut such a line short.
    problem="a '#' after the first line"
  elif compgen -G "$XDG_RUNTIME_DIR/vantrel-mixer/com3*" >/dev/null; then
    problem="port 3 is still registered after --stop"
  fi
  if [ -n "$problem" ]; then
    echo "FAIL: run $run: $problem" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
done

echo "$failures of $runs runs failed"
[ "$failures" -eq 0 ]
