#!/usr/bin/env bash
# Installs what is missing, builds Vantrel and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh" --program "$here/build"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Vantrel is built ($here/build/vantrel) but cannot start: there is no graphical desktop" >&2
  echo "(neither DISPLAY nor WAYLAND_DISPLAY is set). Run it from a desktop session, or under a" >&2
  echo "virtual X server: xvfb-run $here/build/vantrel" >&2
  exit 1
fi

# Vantrel needs a MIDI service: the ALSA sequencer, or a JACK server. With neither, start a
# private JACK server with the dummy driver so that the program has ports to offer.
jack_pid=""
if [ ! -w /dev/snd/seq ] && ! JACK_NO_START_SERVER=1 jack_wait -c 2>/dev/null | grep -qx running; then
  export JACK_DEFAULT_SERVER=vantrel-$(id -u)
  echo "No ALSA sequencer and no JACK server here: starting a private JACK server \"$JACK_DEFAULT_SERVER\""
  echo "with the dummy driver. Connect synths to Vantrel with JACK_DEFAULT_SERVER=$JACK_DEFAULT_SERVER."
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >/dev/null 2>&1 &
  jack_pid=$!
  trap 'kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null' EXIT
  JACK_NO_START_SERVER=1 jack_wait -w -t 10 >/dev/null 2>&1 || true
fi
"$here/build/vantrel"
