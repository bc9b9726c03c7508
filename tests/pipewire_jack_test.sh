#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Vantrel's JACK on PipeWire, as on a Debian desktop with pipewire-jack and no jackd: in a headless
# PipeWire session of its own, the program reaches PipeWire's graph without pw-jack, asked for
# JACK and by itself; where PipeWire's JACK library is not installed, its error names the package;
# when PipeWire restarts, the JACK service names the server that shut down and comes back with it.
#   pipewire_jack_test.sh <vantrel> <jack_server_returns>
set -uo pipefail
vantrel=$1 returns=$2
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
failures=0
command -v pipewire >/dev/null || { echo "FAIL: pipewire is not installed" >&2; exit 1; }

# In the sanitizer build: what PipeWire's own libraries keep is not the program's.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/e2e/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d)
pipewire_pid= returns_pid=
trap 'for pid in $returns_pid $pipewire_pid; do kill "$pid"; wait "$pid"; done 2>/dev/null; rm -rf "$work"' EXIT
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

# PipeWire restarted under the JACK service. PipeWire's libjack calls only the plain shutdown
# callback; the next send names the server, and once PipeWire runs again the service is back.
"$returns" >"$work/returns" 2>&1 &
returns_pid=$!
printed() { # PATTERN: waits (20 s at most) until the service's side has printed it
  for _ in $(seq 200); do
    grep -q "$1" "$work/returns" && return 0
    kill -0 "$returns_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "$1" "$work/returns"
}
if ! printed '^open$'; then
  fail "the JACK service did not open on PipeWire: $(cat "$work/returns")"
else
  kill "$pipewire_pid"
  wait "$pipewire_pid" 2>/dev/null
  pipewire_pid=
  if ! printed '^gone: '; then
    fail "no error once PipeWire had stopped: $(cat "$work/returns")"
  else
    grep -qx 'gone: The JACK server "default" has shut down (.*)\. Vantrel will reconnect as soon as it is running again\.' \
      "$work/returns" || fail "the error does not name the server that shut down: $(cat "$work/returns")"
    pipewire >"$work/pipewire-again.log" 2>&1 &
    pipewire_pid=$!
  fi
fi
wait "$returns_pid"
status=$?
returns_pid=
[ "$status" -eq 0 ] && grep -qx back "$work/returns" \
  || fail "the JACK service did not come back once PipeWire ran again: $(cat "$work/returns")"

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
