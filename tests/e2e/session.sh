# What the tests of the built program under a display server share; x_session.sh and
# wayland_session.sh source it. It gives them `fail`, `wait_for`, `start_without_midi_service`
# and a work folder `$work`. At
# exit it ends the processes named by $app_pid, $jackd_pid and $server_pid (the display server),
# in that order, and removes the folder.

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

# Starts $vantrel on the Qt platform $1 with a home of its own and JACK asked for, on a server that
# does not exist: no MIDI service, and no server started for it. It logs to $work/vantrel.log.
start_without_midi_service() {
  mkdir -p "$work/home/.config"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=$1 VANTREL_MIDI=jack \
    JACK_DEFAULT_SERVER="vantrel-none-$$" JACK_NO_START_SERVER=1 "$vantrel" >"$work/vantrel.log" 2>&1 &
  app_pid=$!
}
