#!/usr/bin/env bash
# The built program in a real X server: starts Xvfb and a private JACK server, runs vantrel with
# a home of its own, checks its window, closes it the way a window manager's close box does and
# checks that it exited cleanly and saved the chosen ports.
#   e2e_xvfb.sh <vantrel> <close_window>
set -uo pipefail
vantrel=$1
close_window=$2

. "$(dirname "$0")/x_session.sh"
start_private_jack
start_xvfb

mkdir -p "$work/home/.config"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=xcb \
  "$vantrel" >"$work/vantrel.log" 2>&1 &
app_pid=$!

wait_for 60 has_shown_window "AWE/LIVE Vantrel" || {
  cat "$work/vantrel.log" >&2
  fail "no window captioned \"AWE/LIVE Vantrel\" appeared"
}
window=$(shown_windows "AWE/LIVE Vantrel" | head -n1)
echo "window $window on display $DISPLAY, JACK server $server"

info=$(xwininfo -id "$window")
width=$(awk '/^ *Width:/ {print $2}' <<<"$info")
height=$(awk '/^ *Height:/ {print $2}' <<<"$info")
[ "$width x $height" = "180 x 419" ] || fail "client size is ${width}x${height}, not 180x419"

# It runs on the private JACK server with its two ports, and showed no error box (captioned
# "Vantrel").
own_ports() { jack_lsp -s "$server" 2>/dev/null | grep '^Vantrel:' | sort | paste -sd,; }
has_its_ports() { [ "$(own_ports)" = "Vantrel:MIDI in,Vantrel:MIDI out" ]; }
wait_for 20 has_its_ports \
  || fail "Vantrel's JACK ports on $server are '$(own_ports)', not 'Vantrel:MIDI in,Vantrel:MIDI out'"
if has_shown_window "Vantrel"; then
  cat "$work/vantrel.log" >&2
  fail "an error box is open"
fi

close_and_expect_exit "$window"

conf="$work/home/.config/Orbelin/Vantrel.conf"
[ -f "$conf" ] || fail "no settings file at ~/.config/Orbelin/Vantrel.conf"
grep -q '^Input-Device=' "$conf" || fail "no Input-Device in the settings: $(cat "$conf")"
grep -q '^Output-Device=' "$conf" || fail "no Output-Device in the settings: $(cat "$conf")"
echo "PASS: closed with status 0, settings saved:"
cat "$conf"
