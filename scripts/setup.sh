#!/usr/bin/env bash
# Installs what Vantrel needs on Debian 12 (when missing), then configures and builds it.
#   scripts/setup.sh [--program] [BUILD_DIR] [extra package ...]
# --program builds what is installed (the program, its JACK module, its manual page), without
# the tests and benchmarks.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
testing=ON
if [ "${1:-}" = "--program" ]; then
  testing=OFF
  shift
fi
build=${1:-$here/build}
shift || true

packages=(cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins qt6-wayland libasound2-dev libjack-jackd2-dev jackd2 fonts-dejavu-core "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=$testing >/dev/null
cmake --build "$build" -j"$(nproc)"
