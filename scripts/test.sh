#!/usr/bin/env bash
# Installs what is needed and runs every check a change must pass, headless:
#   0. the C++ files laid out as .clang-format says (scripts/format.sh);
#   1. the build with warnings as errors, and every test;
#   2. each fuzz target for a bounded time (FUZZ_SECONDS, default 60);
#   3. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Set VANTREL_QUICK=1 to stop after the build and tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== Layout of the C++ files"
scripts/format.sh --check

echo "== Build and tests"
VANTREL_BUILD_DIR=build scripts/build.sh -DVANTREL_WERROR=ON
(cd build && ctest --output-on-failure -j"$jobs")

[ "${VANTREL_QUICK:-0}" = 1 ] && exit 0

echo "== Fuzzing"
scripts/fuzz.sh

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
VANTREL_BUILD_DIR=build-asan scripts/build.sh -DVANTREL_WERROR=ON -DVANTREL_SANITIZE=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")
