#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into build-fuzz/
# and runs them side by side for FUZZ_SECONDS each (default 60), every one on
# a copy of its seed corpus from tests/fuzz/corpus/, so the repository is never
# written. Exits non-zero on any crash, leak, time-out or out-of-memory; the
# input that caused it is left in build-fuzz/fuzz-run/<target>/artifacts/;
# replay it with build-fuzz/tests/fuzz/fuzz_<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-60}
build_dir=build-fuzz
targets=(frame_receiver port_number csv_reader)

cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON -DVANTREL_WERROR=ON >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

declare -A pids
for target in "${targets[@]}"; do
  work=$build_dir/fuzz-run/$target
  rm -rf "$work"
  mkdir -p "$work/artifacts"
  cp -r "tests/fuzz/corpus/$target" "$work/corpus"
  "$build_dir/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1 &
  pids[$target]=$!
done

status=0
printf '%-16s %-7s %12s %8s %8s %8s %16s\n' target result runs seconds cov ft corpus
for target in "${targets[@]}"; do
  log=$build_dir/fuzz-run/$target/log
  result=ok
  if ! wait "${pids[$target]}"; then
    result=FAILED
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
  # The last status line, e.g. "#123 DONE cov: 102 ft: 175 corp: 8/364b ...".
  last=$(grep -E '^#[0-9]+.* cov: ' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<<"$last")
  printf '%-16s %-7s %12s %8s %8s %8s %16s\n' "$target" "$result" "${runs:--}" "${took:--}" "${cov:--}" "${ft:--}" "${corpus:--}"
  if [ "$result" = FAILED ]; then
    grep -m1 -E 'disagree|conversion:|runtime error|ERROR:' "$log" >&2 || true
    grep -E 'Test unit written to' "$log" >&2 || true
    echo "  full log: $log" >&2
  fi
done
exit "$status"
