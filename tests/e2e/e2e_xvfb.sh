#!/usr/bin/env bash
# The built program in a real X server: starts Xvfb and a private JACK server, runs vantrel with
# a home of its own, checks its window, closes it the way a window manager's close box does and
# checks that it exited cleanly and saved the chosen ports.
#   e2e_xvfb.sh <vantrel> <close_window>
set -uo pipefail
vantrel=$1
close_window=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in Xvfb xwininfo jackd jack_lsp flock; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

work=$(mktemp -d)
xvfb_pid= jackd_pid= app_pid=
cleanup() {
  for pid in $app_pid $jackd_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Polls a command every 0.1 s until it succeeds or `seconds` have passed.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# The program is the JACK client "Vantrel" on whatever server it finds. libjack names a client's
# socket after the client alone, so two runs at once would break each other, even on different
# servers: one run at a time on this machine.
exec 9>"${TMPDIR:-/tmp}/vantrel-e2e-$(id -u).lock"
flock -w 300 9 || fail "another run held the lock for 5 minutes"

# Xvfb picks a free display and writes its number.
Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp 8>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

server="vantrel-e2e-$$"
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 128 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
export JACK_DEFAULT_SERVER=$server
# JACK even where an ALSA sequencer is there too.
export VANTREL_MIDI=jack
wait_for 20 jack_lsp -s "$server" >/dev/null 2>&1 || fail "jackd did not start: $(cat "$work/jackd.log")"

mkdir -p "$work/home/.config"
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=xcb \
  "$vantrel" >"$work/vantrel.log" 2>&1 &
app_pid=$!

# The ids of the shown top-level windows captioned $1 (Qt keeps unmapped ones of its own too).
shown_windows() {
  local id
  for id in $(xwininfo -root -children 2>/dev/null | grep -F " \"$1\": " | awk '{print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
  done
}
has_shown_window() { [ -n "$(shown_windows "$1")" ]; }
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

"$close_window" "$window" || fail "could not send WM_DELETE_WINDOW"
wait_for 30 sh -c "! kill -0 $app_pid 2>/dev/null" || fail "vantrel is still running 30 s after the close request"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || { cat "$work/vantrel.log" >&2; fail "vantrel exited with status $status"; }

conf="$work/home/.config/Orbelin/Vantrel.conf"
[ -f "$conf" ] || fail "no settings file at ~/.config/Orbelin/Vantrel.conf"
grep -q '^Input-Device=' "$conf" || fail "no Input-Device in the settings: $(cat "$conf")"
grep -q '^Output-Device=' "$conf" || fail "no Output-Device in the settings: $(cat "$conf")"
echo "PASS: closed with status 0, settings saved:"
cat "$conf"
