#!/usr/bin/env bash
# The built program in a real X server on a private JACK server, among ports named as markup by a
# hostile neighbour: its chosen synth port is named <img src=a FIFO>, its chosen input
# <a href="file:///etc/passwd">x</a>. The synth goes away and a Start arrives on the input, with no
# key pressed: the "has gone away" box opens with the name as text, nothing opens the FIFO, and
# the window still closes as a window manager's close box closes it.
#   hostile_names_xvfb.sh <vantrel> <close_window> <hostile_jack_peers>
set -uo pipefail
vantrel=$1
close_window=$2
peers=$3

. "$(dirname "$0")/x_session.sh"
command -v mkfifo >/dev/null || fail "mkfifo is not installed"
start_private_jack
start_xvfb

# Whoever opens the FIFO for reading is recorded, and then gets the end of the file at once.
fifo="$work/fifo"
mkfifo "$fifo"
( while :; do
    : >"$fifo"
    [ -e "$work/ending" ] && break
    echo opened >>"$work/fifo-opened"
  done ) 9>&- &
watch_pid=$!
release_watch() {
  [ -n "$watch_pid" ] || return 0
  touch "$work/ending"
  exec 6<>"$fifo" # a reader that never waits: the watch's last open returns
  wait "$watch_pid"
  exec 6<&-
  watch_pid=
}
peers_pid=
trap 'release_watch; [ -z "$peers_pid" ] || kill "$peers_pid" 2>/dev/null; end_session' EXIT

mkdir -p "$work/home/.config/Orbelin" "$work/peers"
mkfifo "$work/peers/commands"
exec 7<>"$work/peers/commands" # held until the end: the peers then read the end of their input
"$peers" "$work/home/.config/Orbelin/Vantrel.conf" "<img src=$fifo>" '<a href="file:///etc/passwd">x</a>' \
  <"$work/peers/commands" >"$work/peers/said" 2>&1 7>&- 9>&- &
peers_pid=$!
wait_for 20 sh -c "grep -q '^ready\$' '$work/peers/said'" || fail "the peers did not start: $(cat "$work/peers/said")"

HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=xcb "$vantrel" >"$work/vantrel.log" 2>&1 7>&- &
app_pid=$!
wait_for 60 has_shown_window "AWE/LIVE Vantrel" || {
  cat "$work/vantrel.log" >&2
  fail "no window captioned \"AWE/LIVE Vantrel\" appeared"
}
window=$(shown_windows "AWE/LIVE Vantrel" | head -n1)
has_shown_window "Vantrel" && fail "an error box is open before the synth went away: $(cat "$work/vantrel.log")"
connected() { jack_lsp -s "$server" -c 2>/dev/null | grep -A1 -F "<img src=$fifo>" | grep -q 'Vantrel:MIDI out'; }
wait_for 20 connected || fail "Vantrel did not connect to the synth's port named <img src=...>"

echo synth-away >&7
wait_for 20 sh -c "[ \$(grep -c '^done\$' '$work/peers/said') -ge 1 ]" || fail "the synth did not go away"
echo start >&7
wait_for 20 has_shown_window "Vantrel" || { cat "$work/vantrel.log" >&2; fail "no error box after the Start"; }
close_and_expect_exit "$window"
[ -e "$work/fifo-opened" ] && fail "the FIFO named in a port name was opened"
exec 7>&-
wait "$peers_pid"
peers_pid=
release_watch
echo "PASS: the box named the gone port as text, nothing opened the FIFO, and the window closed"
