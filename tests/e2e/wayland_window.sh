#!/usr/bin/env bash
# The built program on Wayland itself, not through XWayland: under weston's headless backend, with
# Qt's Wayland platform plugin, it shows its window.
#   wayland_window.sh <vantrel>
set -uo pipefail
vantrel=$1

. "$(dirname "$0")/wayland_session.sh"
start_weston

start_without_midi_service wayland

wait_for 60 shown_toplevel "AWE/LIVE Vantrel" || {
  cat "$work/vantrel.log" >&2
  kill -0 "$app_pid" 2>/dev/null || fail "vantrel quit before showing its window"
  fail "weston shows no window titled \"AWE/LIVE Vantrel\""
}
kill -0 "$app_pid" 2>/dev/null || fail "vantrel quit after showing its window: $(cat "$work/vantrel.log")"
echo "PASS: weston shows the window \"AWE/LIVE Vantrel\" on $WAYLAND_DISPLAY"
