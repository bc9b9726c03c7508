#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One story played on the built program's window on one platform, by the driver loaded into the
# program (window_driver.cpp says what each story checks):
#   x11      Xvfb with the openbox window manager, the program on Qt's xcb plugin;
#   wayland  weston's headless compositor, the program on Qt's Wayland plugin;
#   sway     sway's headless compositor, the program on Qt's Wayland plugin.
# The close story starts and closes the program $VANTREL_ROUNDS times (50 on weston, 20 elsewhere)
# on a JACK server, PipeWire's where PipeWire is installed and the platform is weston, else a
# private jackd, and fails when any run does not exit with status 0 within 30 s of the close
# request. The other stories run once, without a MIDI service.
#   window_stories.sh <x11|wayland|sway> <about|focus|close> <vantrel> <window_driver.so>
set -uo pipefail
platform=$1 story=$2 vantrel=$3 driver=$4

. "$(dirname "$0")/x_session.sh"
. "$(dirname "$0")/wayland_session.sh"
[ -f "$driver" ] || fail "no driver at $driver"
keep_loaded= # libraries preloaded into the program beside the driver
session_pids=() # the window manager, PipeWire: ended after the program, before the display server
end_stories() {
  [ -z "$app_pid" ] || { kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=; }
  local pid
  for pid in "${session_pids[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  end_session
}
trap end_stories EXIT

needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
  done
}

mkdir -p "$work/home/.config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
unset DISPLAY WAYLAND_DISPLAY

case $platform in
  x11)
    needs openbox xdotool xprop
    start_xvfb
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    session_pids+=($!)
    wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' \
      || fail "openbox did not start: $(cat "$work/openbox.log")"
    export QT_QPA_PLATFORM=xcb
    ;;
  wayland | sway)
    compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null \
      || fail "Qt's Wayland plugin is not installed (qt6-wayland)"
    if [ "$platform" = sway ]; then start_sway; else start_weston; fi
    # The headless compositor has no seat: Qt's Wayland input method, which asks the seat for
    # its text input as the focus moves, is left out.
    export QT_QPA_PLATFORM=wayland QT_IM_MODULE=none
    # Qt's Wayland plugin starts EGL, and Mesa loads its DRI driver (every *_dri.so is one file),
    # whose CPU detection keeps a block in a global of its own (on AMD Zen, the L3 caches'
    # affinity masks). At exit eglTerminate unloads that driver before LeakSanitizer looks, and
    # the block would count as a leak from an unknown module: preloaded, the DRI driver stays.
    keep_loaded=$(compgen -G "/usr/lib/*/dri/swrast_dri.so" | head -n 1)
    ;;
  *) fail "no such platform: $platform" ;;
esac

# Starts the program with the driver playing the story; its output goes to $work/vantrel.log.
# The driver is preloaded into the program alone, not into a launcher before it.
launcher=()
start_program() {
  VANTREL_STORY=$story "${launcher[@]}" \
    env LD_PRELOAD="$driver${keep_loaded:+:$keep_loaded}${LD_PRELOAD:+:$LD_PRELOAD}" "$vantrel" \
    >"$work/vantrel.log" 2>&1 &
  app_pid=$!
}

# Waits for the program to play its story and exit; false when it is still running after
# `seconds`, with the program left running.
exits_within() {
  wait_for "$1" sh -c "! kill -0 $app_pid 2>/dev/null" || return 1
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  grep -q "^PASS: $story\$" "$work/vantrel.log" || { cat "$work/vantrel.log" >&2; fail "the story failed"; }
  [ "$status" -eq 0 ] || { cat "$work/vantrel.log" >&2; fail "vantrel exited with status $status"; }
}

# Where each of the program's threads waits, by the functions that have names.
show_threads() {
  command -v gdb >/dev/null && gdb -p "$app_pid" -batch -ex "thread apply all bt" 2>/dev/null \
    | grep -E '^Thread|^#' | grep -v ' ?? ()' >&2
}

if [ "$story" != close ]; then
  # No MIDI service: JACK asked for, on a server that does not exist.
  export VANTREL_MIDI=jack JACK_DEFAULT_SERVER="vantrel-none-$$" JACK_NO_START_SERVER=1
  start_program
  exits_within 120 || { cat "$work/vantrel.log" >&2; show_threads; fail "vantrel did not finish the story"; }
  echo "PASS: $story on $platform"
  exit 0
fi

# The close story on a JACK server: PipeWire's, of its own in this run's runtime folder, or a
# private jackd.
export VANTREL_MIDI=jack
if [ "$platform" = wayland ] && command -v pipewire >/dev/null && command -v pw-jack >/dev/null; then
  pipewire >"$work/pipewire.log" 2>&1 &
  session_pids+=($!)
  wait_for 20 test -S "$work/runtime/pipewire-0" || fail "pipewire did not start: $(cat "$work/pipewire.log")"
  launcher=(pw-jack)
  server="PipeWire"
else
  # jackd's libjack names a client's socket after the client alone, so two programs named
  # Vantrel at once would break each other: start_private_jack takes a lock for one run at a time.
  start_private_jack
fi

rounds=${VANTREL_ROUNDS:-$([ "$platform" = wayland ] && echo 50 || echo 20)}
hangs=0
for round in $(seq "$rounds"); do
  start_program
  if ! exits_within 60; then
    hangs=$((hangs + 1))
    echo "round $round: still running 60 s after it was started" >&2
    show_threads
    kill -9 "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=
  fi
done
[ "$hangs" -eq 0 ] || fail "$hangs of $rounds closes on $platform ($server) did not end the program"
echo "PASS: $rounds closes on $platform ($server), each ended the program with status 0"
