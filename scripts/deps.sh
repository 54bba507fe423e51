#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's packages.
# Skips apt-get when everything is already there, so it also works offline.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-serialport-dev
  fonts-liberation fonts-dejavu-core
  xvfb xauth x11-utils libxcb1-dev
  libxkbcommon-dev # else configuring says "Could NOT find XKB", which Qt's own files look for
  dpkg-dev desktop-file-utils man-db
  clang-format-14 # the version scripts/format.sh checks against: others lay code out differently
  python3
  python3-pandas # the README's pandas example, which tests/test_readme_recording.sh runs
  libfftw3-dev   # the noise analysis's spectra
  libeigen3-dev  # the calibration's ellipsoid fit
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root, or install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
