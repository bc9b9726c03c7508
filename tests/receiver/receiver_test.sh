#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The receiver the sound tests play into: spessasynth_core at the version package-lock.json
# pins, installed into the build tree, with TimGM6mb. Checks that it hears AWE NRPNs the way
# Vantrel sends them and forgets them at the resets a sequencer sends, so that a sound test's
# figure means what it claims.
#   receiver_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2

for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (test.sh installs it)"; exit 1; }
done
[ -r /usr/share/sounds/sf2/TimGM6mb.sf2 ] || { echo "FAIL: TimGM6mb.sf2 is missing (timgm6mb-soundfont)"; exit 1; }

mkdir -p "$build_dir"
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$source_dir/receiver.mjs" "$source_dir/render.mjs" \
   "$source_dir/generators.mjs" "$source_dir/envelope.mjs" "$build_dir/"
(cd "$build_dir" && npm ci --no-audit --no-fund --loglevel=error) || { echo "FAIL: npm ci could not install the receiver"; exit 1; }

# Controller changes on channel 1, as Vantrel sends them: "NRPN init" then a value group.
init='B0 63 7F'
filter() { # the value group of parameter 21, "Initial filter", for $1 in 0..127
  printf 'B0 62 15\nB0 06 %02X\nB0 26 %02X\n' $(((8192 + $1) >> 7)) $(((8192 + $1) & 127))
}
gm_on='F0 7E 7F 09 01 F7'
gs_reset='F0 41 10 42 12 40 00 7F 00 41 F7'
xg_on='F0 43 10 4C 00 00 7E 00 F7'
system_reset='FF'
reset_controllers='B0 79 00'

render() { printf '%s\n' "$@" | node "$build_dir/render.mjs"; }

plain=$(render '# nothing before the note')
echo "no NRPN: $plain Hz"
# Darker than half the plain figure, or within 5 % of it, or brighter than it (the font's own
# filter sits below the cutoff of value 127).
judge() {
  case $1 in
    dark) [ "$2" -lt $((plain / 2)) ] ;;
    plain) [ $((($2 - plain) * ($2 - plain) * 400)) -le $((plain * plain)) ] ;;
    open) [ "$2" -gt "$plain" ] ;;
  esac
}

failures=0
check() { # NAME EXPECTED MESSAGE-LINES...
  local name=$1 expected=$2
  shift 2
  local figure
  figure=$(render "$@") || { echo "FAIL: $name: the receiver did not render"; failures=$((failures + 1)); return; }
  if judge "$expected" "$figure"; then
    echo "ok: $name: $figure Hz ($expected)"
  else
    echo "FAIL: $name: $figure Hz, not $expected beside $plain Hz"
    failures=$((failures + 1))
  fi
}

check "filter 0" dark "$init" "$(filter 0)"
check "filter 127" open "$init" "$(filter 127)"
check "filter 0 while the note sounds" dark note "$init" "$(filter 0)"
check "filter 0 on channel 2 only" plain "B1 63 7F" "$(filter 0 | sed 's/^B0/B1/')"
check "filter 0 without the init" plain "$(filter 0)"
# The data LSB carries the value: a group cut after its MSB is not the value sent.
check "filter 127 with its data MSB only" dark "$init" "$(filter 127 | head -n 2)"
for reset in gm_on gs_reset xg_on system_reset; do
  check "filter 0, $reset" plain "$init" "$(filter 0)" "${!reset}"
  check "filter 0, $reset, filter 0 again" dark "$init" "$(filter 0)" "${!reset}" "$init" "$(filter 0)"
  # A reset also forgets the init: the values alone do nothing.
  check "filter 0, $reset, the value group alone" plain "$init" "$(filter 0)" "${!reset}" "$(filter 0)"
done
# Reset All Controllers leaves what NRPNs set (MIDI's recommended practice).
check "filter 0, reset_controllers" dark "$init" "$(filter 0)" "$reset_controllers"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
