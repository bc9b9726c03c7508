#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Vantrel and its benchmarks, and prints every figure beside its
# target. Timing figures depend on the machine: run it on a quiet one.
#   bash bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/build}
if ! "$here/scripts/setup.sh" "$build" xvfb xauth; then
  # The benchmarks need only the program and themselves, not every test.
  echo "The full build failed; building what the benchmarks need."
  cmake --build "$build" -j"$(nproc)" --target vantrel send_bench sound_bench sound_file_bench command_line_bench bare_jack_send input_bench ports_bench alsa_ports_bench jack_server_bench bare_window same_controls_window startup_probe startup_bench page_bench note_bench
fi
bench=$build/bench

scratch=$(mktemp -d)
jack_pid=""
cleanup() {
  if [ -n "$jack_pid" ]; then kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
# Settings and runtime files of the runs stay out of the user's own.
export XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p -m 700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"

echo "Vantrel benchmarks on $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo

QT_QPA_PLATFORM=offscreen "$bench/send_bench"
QT_QPA_PLATFORM=offscreen "$bench/sound_bench" 2>/dev/null # the warnings of the bogus lines
"$bench/sound_file_bench"

# Runs a command on a private JACK server with the dummy driver, started for it alone.
on_private_jack() {
  command -v jackd >/dev/null || { echo "$1: not measured: jackd is not installed"; return; }
  export JACK_DEFAULT_SERVER=vantrel-bench-$$
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >"$scratch/jackd.log" 2>&1 &
  jack_pid=$!
  if JACK_NO_START_SERVER=1 jack_wait -w -t 10 >/dev/null 2>&1; then
    "${@:2}"
  else
    echo "$1: the private JACK server did not start:"
    cat "$scratch/jackd.log"
  fi
  kill "$jack_pid" 2>/dev/null || true
  wait "$jack_pid" 2>/dev/null || true
  jack_pid=""
  unset JACK_DEFAULT_SERVER
}

# The send path through JACK.
on_private_jack "send (JACK)" env QT_QPA_PLATFORM=offscreen "$bench/send_bench" --jack
echo

# The whole kept sound given back through JACK, to a synth's port on the server.
on_private_jack "sound (JACK)" env QT_QPA_PLATFORM=offscreen "$bench/sound_bench" --jack
echo

# The test note's length at a synth's port on the server.
on_private_jack "note (JACK)" "$bench/note_bench"
echo

# `vantrel --set` from start to exit against a bare JACK client sending the same bytes.
on_private_jack "command line (JACK)" "$bench/command_line_bench" "$build/vantrel" "$bench/bare_jack_send"
echo

# The JACK service's wake-ups, its server running and gone (a private server of its own).
if command -v jackd >/dev/null; then "$bench/jack_server_bench"; else echo "JACK wake-ups: not measured: jackd is not installed"; fi
echo

QT_QPA_PLATFORM=offscreen "$bench/page_bench" 2>/dev/null # the offscreen platform's words on raise()
QT_QPA_PLATFORM=offscreen "$bench/input_bench"
QT_QPA_PLATFORM=offscreen "$bench/ports_bench"
echo

# Start-up against both anchors: with no MIDI service, on a private JACK server, and on the ALSA
# sequencer inside the virtual machine (Vantrel and the anchors all measured there, over 36
# rounds: single starts there vary by a third from one to the next).
startup() { # LABEL, then the platform in QT_QPA_PLATFORM
  "$build/startup_bench" "$1" "$build/vantrel" "$bench/bare_window" "$bench/same_controls_window" \
    "$bench/libstartup_probe.so" ${runs:+"$runs"}
}
startup_both() { # SERVICE-LABEL
  QT_QPA_PLATFORM=offscreen startup "offscreen"
  if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$(declare -f startup); bench=$bench build=$build runs=${runs:-} startup Xvfb"
  fi
}

# No service: no sequencer here and no JACK server under this name.
JACK_DEFAULT_SERVER=vantrel-bench-none-$$ startup_both
echo

VANTREL_MIDI=jack on_private_jack "start-up (JACK)" startup_both
echo

# Inside the machine with a sequencer that the ALSA tests use: the lists following a burst of
# ALSA ports, then start-up. Its writable folder is the build tree, so that the programs are
# there wherever the tree is (its own /tmp is empty).
vm_scratch=$build/startup-alsa
rm -rf "$vm_scratch"
mkdir -p -m 700 "$vm_scratch/config" "$vm_scratch/runtime"
"$here/tests/alsa/alsa-vm" --work "$build" --cache "$build/alsa-vm" -- env VANTREL_MIDI=alsa \
  XDG_CONFIG_HOME="$vm_scratch/config" XDG_RUNTIME_DIR="$vm_scratch/runtime" \
  bash -c "$(declare -f startup startup_both); QT_QPA_PLATFORM=offscreen '$bench/alsa_ports_bench'; echo
           bench=$bench build=$build runs=36 startup_both" \
  || echo "ALSA: the machine with a sequencer failed (above)"
rm -rf "$vm_scratch"
