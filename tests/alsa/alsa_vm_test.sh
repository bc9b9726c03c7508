#!/usr/bin/env bash
# The runner of the ALSA tests: the command sees a sequencer and the work folder, its output and
# exit status come back; a command that overruns the time limit is stopped, with what the
# machine's console said.
#   alsa_vm_test.sh CACHE
set -uo pipefail
cache=$1
runner=$(dirname "$0")/alsa-vm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
out=$("$runner" --work "$work" --cache "$cache" -- \
  bash -c 'test -c /dev/snd/seq && grep -q "Midi Through" /proc/asound/seq/clients && echo seen >"$PWD/mark"; echo "out $PWD"; exit 7' 2>&1) \
  || status=$?
[ "$status" -eq 7 ] || fail "the command's exit status came back as $status: $out"
[ "$out" = "out $work" ] || fail "the command printed '$out', not 'out $work'"
[ "$(cat "$work/mark" 2>/dev/null)" = seen ] || fail "the command saw no sequencer with Midi Through, or could not write to $work"
[ -z "$(ls -A "$work" | grep -v '^mark$')" ] || fail "the runner left $(ls -A "$work") in the work folder"

status=0
out=$("$runner" --work "$work" --cache "$cache" --timeout 5 -- sleep 600 2>&1) || status=$?
[ "$status" -eq 125 ] || fail "a command over the time limit gave status $status: $out"
grep -q 'had not finished after 5 s' <<<"$out" && grep -q 'SeaBIOS\|Linux\|qemu' <<<"$out" \
  || fail "a command over the time limit did not show the console: $out"
echo "PASS"
