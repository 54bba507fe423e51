#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors and runs every test
# headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
VANTREL_BUILD_DIR=build scripts/build.sh -DVANTREL_WERROR=ON
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
