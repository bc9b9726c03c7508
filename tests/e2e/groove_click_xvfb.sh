#!/usr/bin/env bash
# The built program in a real X server with no MIDI service, so that every send fails: a press on
# the slider's groove, the button held, opens one error box and no more; a box closed brings no
# next one; and the main window closes the way a window manager's close box (or Alt+F4) closes
# it while an error box and the About box are open.
#   groove_click_xvfb.sh <vantrel> <close_window> <press_mouse>
set -uo pipefail
vantrel=$1
close_window=$2
press_mouse=$3

. "$(dirname "$0")/x_session.sh"
start_xvfb

start_without_midi_service xcb

boxes() { shown_windows "Vantrel" | wc -l; }
has_box() { [ "$(boxes)" -ge 1 ]; }
wait_for 60 has_shown_window "AWE/LIVE Vantrel" || {
  cat "$work/vantrel.log" >&2
  fail "no window captioned \"AWE/LIVE Vantrel\" appeared"
}
window=$(shown_windows "AWE/LIVE Vantrel" | head -n1)
[ "$(boxes)" -eq 0 ] || fail "an error box is open before any send"

# The groove below the handle: the slider stands at 80,99 in the strip at 8,112, 45 x 190.
groove_x=$((8 + 80 + 22))
groove_y=$((112 + 99 + 180))

# The page repeat starts 500 ms after a press and steps every 50 ms; 1.5 s covers it many times.
"$press_mouse" press "$window" $groove_x $groove_y || fail "could not press the mouse"
wait_for 20 has_box || fail "no error box after a failing slider step"
sleep 1.5
[ "$(boxes)" -eq 1 ] || fail "$(boxes) error boxes are open"
box=$(shown_windows "Vantrel" | head -n1)
"$close_window" "$box" || fail "could not close the error box"
wait_for 20 sh -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" || fail "the error box did not close"
sleep 1.5
[ "$(boxes)" -eq 0 ] || fail "another error box came after the first was closed (the slider pages on)"
"$press_mouse" release "$window" $groove_x $groove_y || fail "could not release the mouse"

# Again, and the About box too ("About..." stands at 96,80, 75 x 25): the main window closes
# while both are open.
"$press_mouse" press "$window" $groove_x $groove_y || fail "could not press the mouse"
wait_for 20 has_box || fail "no error box after the second press"
"$press_mouse" release "$window" $groove_x $groove_y || fail "could not release the mouse"
"$press_mouse" press "$window" 133 92 && "$press_mouse" release "$window" 133 92 || fail "could not click About..."
wait_for 20 has_shown_window "About AWE/LIVE Vantrel" || fail "the About box did not open"
close_and_expect_exit "$window"
echo "PASS: one box per press, none after it closed, and the window closed with the error box and the About box open"
