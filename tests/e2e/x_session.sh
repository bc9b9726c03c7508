# What the tests of the built program in a real X server share; they source it. It gives them
# `fail`, `wait_for`, `shown_windows`, a work folder `$work`, `start_private_jack`, `start_xvfb`
# and `close_and_expect_exit`. At exit it ends the processes named by $app_pid, $jackd_pid and
# $xvfb_pid, in that order, and removes the folder.

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

work=$(mktemp -d)
xvfb_pid= jackd_pid= app_pid=
end_session() {
  for pid in $app_pid $jackd_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap end_session EXIT

# A leak of libdbus's own when no session bus runs is not the program's.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Polls a command every 0.1 s until it succeeds or `seconds` have passed.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Starts a private JACK server named in $server and JACK_DEFAULT_SERVER, and has the program use
# JACK even where an ALSA sequencer is there too. The program is the JACK client "Vantrel" on
# whatever server it finds; libjack names a client's socket after the client alone, so two runs
# at once would break each other, even on different servers: one run at a time on this machine,
# under a lock held on descriptor 9 until the test ends.
start_private_jack() {
  local tool
  for tool in jackd jack_lsp flock; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
  done
  exec 9>"${TMPDIR:-/tmp}/vantrel-e2e-$(id -u).lock"
  flock -w 300 9 || fail "another run held the lock for 5 minutes"

  server="vantrel-e2e-$$"
  jackd --no-realtime -n "$server" -d dummy -r 48000 -p 128 >"$work/jackd.log" 2>&1 &
  jackd_pid=$!
  export JACK_DEFAULT_SERVER=$server VANTREL_MIDI=jack
  wait_for 20 jack_lsp -s "$server" >/dev/null 2>&1 || fail "jackd did not start: $(cat "$work/jackd.log")"
}

# Starts Xvfb on a display it picks itself and names it in DISPLAY.
start_xvfb() {
  Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp 8>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# The ids of the shown top-level windows captioned $1 (Qt keeps unmapped ones of its own too).
shown_windows() {
  local id
  for id in $(xwininfo -root -children 2>/dev/null | grep -F " \"$1\": " | awk '{print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
  done
}
has_shown_window() { [ -n "$(shown_windows "$1")" ]; }

# Asks the program's window $1 to close as a window manager's close box (or Alt+F4) does, with
# the tool $close_window, and expects the program ($app_pid) to exit with status 0.
close_and_expect_exit() {
  "$close_window" "$1" || fail "could not send WM_DELETE_WINDOW"
  wait_for 30 sh -c "! kill -0 $app_pid 2>/dev/null" || fail "vantrel is still running 30 s after the close request"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -eq 0 ] || { cat "$work/vantrel.log" >&2; fail "vantrel exited with status $status"; }
}
