#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
  # Another package manager (unattended upgrades on a fresh desktop) may hold apt's or dpkg's
  # lock: wait for it, up to a bound, rather than fail at once. apt-get waits for dpkg's lock
  # itself; the lists' lock is tried again here.
  lock_wait=${VANTREL_APT_LOCK_WAIT:-900}
  apt_get() {
    local deadline=$((SECONDS + lock_wait)) said="" out
    while ! out=$($sudo apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>&1); do
      if ! grep -q "Could not get lock" <<<"$out" || [ $SECONDS -ge $deadline ]; then
        printf '%s\n' "$out" >&2
        grep -q "Could not get lock" <<<"$out" \
          && echo "setup.sh: another package manager still holds its lock after $lock_wait s; let it finish" \
                  "(or set VANTREL_APT_LOCK_WAIT to wait longer), then run this again." >&2
        return 1
      fi
      [ -n "$said" ] || echo "Waiting for another package manager to finish (at most $lock_wait s)..."
      said=1
      sleep 5
    done
  }
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=$testing >/dev/null
cmake --build "$build" -j"$(nproc)"
