#!/usr/bin/env bash
# Installs what is needed, builds, and starts Vantrel Mixer with a simulated
# unit on port 2 (scripts/show-window.sh says how).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The settings scripts/test.sh builds build/ with, so either one after the
# other rebuilds only what changed.
cmake -S . -B build -DVANTREL_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)" --target vantrel-mixer vantrel-sim
exec scripts/show-window.sh build
