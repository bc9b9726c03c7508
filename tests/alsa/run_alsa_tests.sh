#!/usr/bin/env bash
# Runs each ALSA test program on a sequencer laid out as the tests expect: "Midi Through" as
# client 14 and the four ports of snd-virmidi as clients 16 to 19. Where this machine's own
# sequencer is so, they run here; elsewhere inside a small virtual machine (alsa-vm beside this
# script) with WORK as its writable folder. Fails when any of them fails.
#   run_alsa_tests.sh WORK CACHE TEST...
set -uo pipefail
work=$1 cache=$2
shift 2

laid_out_for_the_tests() {
  [ -w /dev/snd/seq ] || return 1
  local clients
  clients=$(cat /proc/asound/seq/clients 2>/dev/null) || return 1
  grep -q '^Client  14 : "Midi Through"' <<<"$clients" || return 1
  for n in 0 1 2 3; do
    grep -q "^Client  1$((n + 6)) : \"Virtual Raw MIDI 0-$n\"" <<<"$clients" || return 1
  done
}

run_each() { # TEST...
  local status=0 test
  for test in "$@"; do
    "$test" || status=1
  done
  return "$status"
}

export QT_QPA_PLATFORM=offscreen
if laid_out_for_the_tests; then
  echo "This machine's sequencer has the ports the tests expect: running them here."
  run_each "$@"
else
  "$(dirname "$0")/alsa-vm" --work "$work" --cache "$cache" --timeout 1200 -- \
    bash -c "$(declare -f run_each); run_each \"\$@\"" run_each "$@"
fi
