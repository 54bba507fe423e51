#!/usr/bin/env bash
# The README's shell blocks as a user pastes them, on a small busy machine:
# pinned to two cores beside two busy loops on the same cores.
#
# First every block, in order, in one shell, from a folder that stands for
# the root of a clone: what one block leaves (a folder in $out, a recording)
# is there for the next, and each command must succeed. A command whose
# comment says Ctrl-C ends it gets a Ctrl-C once it serves its port. Only
# the blocks of the sections named in not_run below are left out, each for
# the reason given there.
#
# Then the recording example again, RUNS times in a row (default 20): every
# run must record rows, so the example may not depend on how quickly the
# simulated unit comes up.
#
# Writes only into its own temporary folder, which is also the home, the
# configuration and the runtime directory of what it runs.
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
# Ends a simulated unit that a failed block left serving a port.
stop_units_left() {
  local entry
  for entry in "$work"/runtime/vantrel-mixer/com*; do
    [[ $entry =~ /com([0-9]+)$ ]] &&
      XDG_RUNTIME_DIR=$work/runtime "$build_dir/tools/vantrel-sim" --port "${BASH_REMATCH[1]}" --stop 2>/dev/null
  done
  return 0
}
cleanup() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  stop_units_left
  rm -rf "$work"
}
trap cleanup EXIT

# The README's paths are written from the root of a clone.
ln -s "$(cd "$build_dir" && pwd)" "$work/build"
mkdir -m 0700 "$work/runtime" "$work/tmp" "$work/home"
export XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config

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

# The sections whose blocks are not run here, and why.
declare -A not_run=(
  ["(the opening)"]="installs as root, builds, and runs every test, this one among them"
  ["Installing"]="installs the package into /usr as root"
  ["Building and testing by hand"]="installs as root, builds anew the build this test runs from, and runs every test (this one among them), or benchmarks for minutes"
)

# Each ```sh block into a file of its own, named by the line it starts on;
# and a line for each: that line, then its section.
mkdir "$work/blocks"
blocks=$(awk -v dir="$work/blocks" '
  /^## / { section = substr($0, 4) }
  /^```sh$/ { file = dir "/" NR + 1; print NR + 1 "\t" (section == "" ? "(the opening)" : section); next }
  /^```/ { file = ""; next }
  file != "" { print > file }
' "$source_dir/README.md")

# The shell the blocks are pasted into, with what the test does in the
# user's place: a Ctrl-C, and where this machine has none, the adapter.
# Job control, as in a terminal: a command started in the background has
# a process group of its own, which takes Ctrl-C's SIGINT, not ignores it.
cat >"$work/paste.sh" <<'EOF'
set -eEm
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
trap 'fail "the command \"$BASH_COMMAND\" failed with status $?"' ERR
# LINE, which serves PORT until Ctrl-C: once it serves the port, Ctrl-C
# (SIGINT to its process group, as the terminal sends it) must end it as a
# stop signal does: vantrel-sim with 0, vantrel-capture with 128 + 2.
until_ctrl_c() { # PORT LINE
  local entry=$XDG_RUNTIME_DIR/vantrel-mixer/com$1 pid status=0 expected=0
  [[ $2 == *vantrel-capture* ]] && expected=130
  (
    trap - ERR # its status is looked at below
    eval "$2"
  ) &
  pid=$!
  until [ -e "$entry" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || status=$?
      fail "\"$2\" ended with status $status before it served port $1"
    fi
    sleep 0.05
  done
  kill -INT -- "-$pid"
  wait "$pid" || status=$?
  [ "$status" -eq "$expected" ] || fail "\"$2\" ended with status $status on Ctrl-C, not $expected"
}
# LINE, which needs the adapter /dev/ttyUSB0, on a machine without one: it
# must be refused for that reason alone.
without_adapter() { # LINE
  local status=0
  eval "$1" 2>"$TMPDIR/adapter-errors" || status=$?
  cat "$TMPDIR/adapter-errors" >&2
  if [ "$status" -ne 1 ] || ! grep -q '/dev/ttyUSB0 does not exist' "$TMPDIR/adapter-errors"; then
    fail "\"$1\" ended with status $status, not as a machine without /dev/ttyUSB0 refuses it"
  fi
}
EOF
while IFS=$'\t' read -r start section; do
  pasted=$work/blocks/$start
  if [ -n "${not_run[$section]:-}" ]; then
    echo "not run: README.md line $start ($section): it ${not_run[$section]}"
    continue
  fi
  if grep -qw 'pandas' "$pasted" && ! /usr/bin/python3 -c 'import pandas' 2>/dev/null; then
    echo "SKIP: README.md line $start ($section): python3-pandas is not installed (scripts/deps.sh installs it)"
    continue
  fi
  echo "echo '== README.md line $start ($section)'" >>"$work/paste.sh"
  while IFS= read -r line; do
    if [[ $line == *'Ctrl-C ends it'* ]]; then
      [[ $line =~ --share[\ =]([0-9]+) ]] || [[ $line =~ --port[\ =]([0-9]+) ]] ||
        { echo "FAIL: README.md: no port to wait for in: $line" >&2; exit 1; }
      printf 'until_ctrl_c %s %q\n' "${BASH_REMATCH[1]}" "$line"
    elif [[ $line == */dev/ttyUSB0* && ! -e /dev/ttyUSB0 ]]; then
      printf 'without_adapter %q\n' "$line"
    else
      printf '%s\n' "$line"
    fi
  done <"$pasted" >>"$work/paste.sh"
done <<<"$blocks"

pasted_in_order=passed
if ! (cd "$work" && "${pin[@]}" timeout 180 bash "$work/paste.sh") >"$work/output" 2>&1; then
  echo "FAIL: the README's blocks, pasted in order:" >&2
  cat "$work/output" >&2
  pasted_in_order=failed
  stop_units_left
elif compgen -G "$XDG_RUNTIME_DIR/vantrel-mixer/com*" >/dev/null; then
  echo "FAIL: the README's blocks left a port served: $(cd "$XDG_RUNTIME_DIR/vantrel-mixer" && echo com*)" >&2
  cat "$work/output" >&2
  pasted_in_order=failed
  stop_units_left
fi
echo "every block pasted in order: $pasted_in_order"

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

echo "$failures of $runs runs of the recording example failed"
[ "$failures" -eq 0 ] && [ "$pasted_in_order" = passed ]
