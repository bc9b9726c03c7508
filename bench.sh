#!/usr/bin/env bash
# Installs what is missing, builds Vantrel and its benchmarks, and prints every figure beside its
# target. Timing figures depend on the machine: run it on a quiet one.
#   bash bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/build}
if ! "$here/scripts/setup.sh" "$build" xvfb xauth; then
  # The benchmarks need only the program and themselves, not every test.
  echo "The full build failed; building what the benchmarks need."
  cmake --build "$build" -j"$(nproc)" --target vantrel send_bench input_bench bare_window startup_probe startup_bench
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

# The send path through JACK, on a private server with the dummy driver.
if command -v jackd >/dev/null; then
  export JACK_DEFAULT_SERVER=vantrel-bench-$$
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >"$scratch/jackd.log" 2>&1 &
  jack_pid=$!
  if JACK_NO_START_SERVER=1 jack_wait -w -t 10 >/dev/null 2>&1; then
    QT_QPA_PLATFORM=offscreen "$bench/send_bench" --jack 2>/dev/null
  else
    echo "send (JACK): the private JACK server did not start; see below"
    cat "$scratch/jackd.log"
  fi
  kill "$jack_pid" 2>/dev/null || true
  wait "$jack_pid" 2>/dev/null || true
  jack_pid=""
  unset JACK_DEFAULT_SERVER
fi
echo

QT_QPA_PLATFORM=offscreen "$bench/input_bench"
echo

QT_QPA_PLATFORM=offscreen "$build/startup_bench" offscreen "$build/vantrel" "$bench/bare_window" "$bench/libstartup_probe.so"
if command -v xvfb-run >/dev/null; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/startup_bench" Xvfb "$build/vantrel" "$bench/bare_window" "$bench/libstartup_probe.so"
fi
