#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
jack_log=""
stop_jack() {
  if [ -n "$jack_pid" ]; then
    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
  fi
  rm -f "$jack_log"
}
jack_running() { [ "$(JACK_NO_START_SERVER=1 jack_wait -c 2>/dev/null)" = running ]; }

if [ ! -w /dev/snd/seq ] && ! jack_running; then
  export JACK_DEFAULT_SERVER=vantrel-$(id -u)
  echo "No ALSA sequencer and no JACK server here: starting a private JACK server \"$JACK_DEFAULT_SERVER\""
  echo "with the dummy driver. Connect synths to Vantrel with JACK_DEFAULT_SERVER=$JACK_DEFAULT_SERVER."
  jack_log=$(mktemp)
  trap stop_jack EXIT
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$jack_log" 2>&1 &
  jack_pid=$!
  # Up to 10 s for the server to answer; a jackd that has already quit will not.
  for _ in $(seq 100); do
    jack_running && break
    kill -0 "$jack_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! jack_running; then
    {
      echo "The private JACK server \"$JACK_DEFAULT_SERVER\" did not start. jackd said:"
      # Its banner says nothing about the failure.
      tr -d '\000' <"$jack_log" | grep -v -e '^jackdmp ' -e '^Copyright ' -e 'ABSOLUTELY NO WARRANTY' \
        -e '^This is free software' -e '^under certain conditions' | sed 's/^/    /' || true
      echo "Without a MIDI service Vantrel could not send, so it was not started. Start a JACK server"
      echo "yourself (for instance with qjackctl) or load the ALSA sequencer (sudo modprobe snd-seq),"
      echo "then run $0 again."
    } >&2
    exit 1
  fi
fi

# The program's exit status is this script's.
status=0
"$here/build/vantrel" || status=$?
exit "$status"
