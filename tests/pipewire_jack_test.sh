#!/usr/bin/env bash
# Vantrel's JACK on PipeWire, as on a Debian desktop with pipewire-jack and no jackd: in a headless
# PipeWire session of its own, the program reaches PipeWire's graph without pw-jack, asked for
# JACK and by itself; where PipeWire's JACK library is not installed, its error names the package.
#   pipewire_jack_test.sh <vantrel>
set -uo pipefail
vantrel=$1
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
failures=0
command -v pipewire >/dev/null || { echo "FAIL: pipewire is not installed" >&2; exit 1; }

# In the sanitizer build: what PipeWire's own libraries keep is not the program's.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/e2e/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d)
pipewire_pid=
trap '[ -z "$pipewire_pid" ] || { kill "$pipewire_pid"; wait "$pipewire_pid"; } 2>/dev/null; rm -rf "$work"' EXIT
# A session of its own: PipeWire's socket in a runtime folder of the test's, and no jackd under the
# server name JACK is given.
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home JACK_DEFAULT_SERVER=vantrel-none-$$ JACK_NO_START_SERVER=1
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR VANTREL_MIDI DISPLAY WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
pipewire >"$work/pipewire.log" 2>&1 &
pipewire_pid=$!
for _ in $(seq 200); do
  [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/pipewire-0" ] || { cat "$work/pipewire.log" >&2; echo "FAIL: PipeWire did not start" >&2; exit 1; }

service_of() { # OPTION...: the MIDI service that vantrel --list-ports names
  "$vantrel" "$@" --list-ports 2>"$work/stderr" | sed -n 's/^MIDI service: //p'
}
answer=$(service_of --midi jack)
[ "$answer" = JACK ] || fail "--midi jack on PipeWire gave '$answer': $(cat "$work/stderr")"
if [ -e /dev/snd/seq ]; then
  echo "This machine has an ALSA sequencer: the choice without --midi is not checked."
else
  answer=$(service_of)
  [ "$answer" = JACK ] || fail "without --midi, on PipeWire and no sequencer, it gave '$answer': $(cat "$work/stderr")"
fi

# PipeWire's JACK library hidden, as where pipewire-jack is not installed; this needs a mount
# namespace of its own.
libc=$(ldd "$vantrel" | awk '$1 ~ /^libc\.so/ { print $3 }')
library_dir=$(dirname "$libc")/pipewire-0.3/jack
if unshare --mount true 2>/dev/null; then
  unshare --mount sh -c 'mount -t tmpfs none "$1" && shift && exec "$@" --midi jack --list-ports' sh \
    "$library_dir" "$vantrel" >"$work/listing" 2>&1
  grep -q "install the package pipewire-jack" "$work/listing" \
    || fail "without PipeWire's JACK library the error does not name pipewire-jack: $(cat "$work/listing")"
else
  echo "No mount namespace here: the case of a missing pipewire-jack is not checked."
fi

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
