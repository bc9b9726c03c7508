# SPDX-License-Identifier: GPL-3.0-or-later
# What the tests of the built program under a display server share; x_session.sh and
# wayland_session.sh source it. It gives them `fail`, `wait_for`, `start_private_jack`,
# `start_without_midi_service` and a work folder `$work`. At exit it ends the processes named by
# $app_pid, $jackd_pid and $server_pid (the display server), in that order, and removes the folder.
# A test may source both x_session.sh and wayland_session.sh: this part is set up once.
[ -z "${vantrel_session:-}" ] || return 0
vantrel_session=1

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
server_pid= jackd_pid= app_pid=
end_session() {
  for pid in $app_pid $jackd_pid $server_pid; do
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

# Starts $vantrel on the Qt platform $1 with a home of its own and JACK asked for, on a server that
# does not exist: no MIDI service, and no server started for it. It logs to $work/vantrel.log.
start_without_midi_service() {
  mkdir -p "$work/home/.config"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=$1 VANTREL_MIDI=jack \
    JACK_DEFAULT_SERVER="vantrel-none-$$" JACK_NO_START_SERVER=1 "$vantrel" >"$work/vantrel.log" 2>&1 &
  app_pid=$!
}
