#!/usr/bin/env bash
# The built program on Wayland itself, not through XWayland: under weston's headless backend, with
# Qt's Wayland platform plugin, it shows its window.
#   wayland_window.sh <vantrel>
set -uo pipefail
vantrel=$1

. "$(dirname "$0")/wayland_session.sh"
start_weston

# JACK asked for, on a server that does not exist: no MIDI service, and no server started for it.
mkdir -p "$work/home/.config"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=wayland VANTREL_MIDI=jack \
  JACK_DEFAULT_SERVER="vantrel-none-$$" JACK_NO_START_SERVER=1 "$vantrel" >"$work/vantrel.log" 2>&1 &
app_pid=$!

wait_for 60 shown_toplevel "AWE/LIVE Vantrel" || {
  cat "$work/vantrel.log" >&2
  kill -0 "$app_pid" 2>/dev/null || fail "vantrel quit before showing its window"
  fail "weston shows no window titled \"AWE/LIVE Vantrel\""
}
kill -0 "$app_pid" 2>/dev/null || fail "vantrel quit after showing its window: $(cat "$work/vantrel.log")"
echo "PASS: weston shows the window \"AWE/LIVE Vantrel\" on $WAYLAND_DISPLAY"
