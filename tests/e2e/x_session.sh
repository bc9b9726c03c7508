# What the tests of the built program in a real X server share; they source it. Besides what
# session.sh gives, it gives them `start_xvfb`, `shown_windows` and `close_and_expect_exit`.

. "$(dirname "${BASH_SOURCE[0]}")/session.sh"
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# Starts Xvfb on a display it picks itself and names it in DISPLAY.
start_xvfb() {
  Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp 8>"$work/display" 2>"$work/xvfb.log" &
  server_pid=$!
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
