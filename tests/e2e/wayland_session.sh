# SPDX-License-Identifier: GPL-3.0-or-later
# What the tests of the built program under a Wayland compositor share; they source it. Besides
# what session.sh gives, it gives them `start_weston`, `start_sway` and `shown_toplevel`.

. "$(dirname "${BASH_SOURCE[0]}")/session.sh"

# Starts weston's headless backend in a runtime folder of its own and names its socket in
# WAYLAND_DISPLAY. DISPLAY is unset, so that no program falls back to X11. Weston logs every
# protocol message it exchanges: shown_toplevel reads the log.
start_weston() {
  command -v weston >/dev/null || fail "weston is not installed"
  export XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=vantrel-test
  unset DISPLAY
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 --idle-time=0 \
    --socket="$WAYLAND_DISPLAY" --logger-scopes=log,proto --log="$work/weston.log" >"$work/weston.out" 2>&1 &
  server_pid=$!
  wait_for 20 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" \
    || fail "weston did not start: $(cat "$work/weston.out" "$work/weston.log" 2>/dev/null | tail -n 20)"
}

# Starts sway's headless backend, with no input devices and a configuration of its own, and names
# its socket in WAYLAND_DISPLAY, by its full path, and its control socket in SWAYSOCK. Sway refuses
# to run as root: as root it runs as nobody, in a runtime folder of that user's inside $work.
start_sway() {
  command -v sway >/dev/null || fail "sway is not installed"
  local runtime=$work/sway-runtime as_user=()
  mkdir -p -m 700 "$runtime"
  printf '%s\n' "xwayland disable" >"$work/sway.conf"
  if [ "$(id -u)" -eq 0 ]; then
    chmod 711 "$work"
    chmod 644 "$work/sway.conf"
    chown nobody:nogroup "$runtime"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  unset DISPLAY
  HOME=$runtime XDG_RUNTIME_DIR=$runtime WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_user[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
  server_pid=$!
  wait_for 20 sh -c "ls '$runtime'/wayland-* '$runtime'/sway-ipc.* >/dev/null 2>&1" \
    || fail "sway did not start: $(tail -n 20 "$work/sway.log")"
  local socket
  for socket in "$runtime"/wayland-*; do
    [ -S "$socket" ] && export WAYLAND_DISPLAY=$socket
  done
  export SWAYSOCK=$(ls "$runtime"/sway-ipc.*)
  wait_for 20 swaymsg -t get_version >/dev/null 2>&1 || fail "sway does not answer: $(tail -n 20 "$work/sway.log")"
}

# Succeeds once weston has put a window titled $1 on its output: in weston's words, a client set
# that title on an xdg_toplevel, and weston told the client that the toplevel's surface entered
# an output (which it does once the surface has content and is placed).
shown_toplevel() {
  awk -v title="$1" '
    # [time][proto] client 0x... rq|ev object@id.request(arguments)
    { client = $4; body = $0; sub(/^[^]]*\]\[proto\] client [^ ]+ (rq|ev) /, "", body) }
    body ~ /^xdg_wm_base@[0-9]+\.get_xdg_surface\(/ {
      match(body, /xdg_surface@[0-9]+/); s = substr(body, RSTART, RLENGTH)
      match(body, /wl_surface@[0-9]+/); surface_of[client " " s] = substr(body, RSTART, RLENGTH)
    }
    body ~ /^xdg_surface@[0-9]+\.get_toplevel\(/ {
      split(body, part, "."); match(body, /xdg_toplevel@[0-9]+/)
      toplevel_surface[client " " substr(body, RSTART, RLENGTH)] = surface_of[client " " part[1]]
    }
    index(body, ".set_title(\"" title "\")") && body ~ /^xdg_toplevel@/ {
      split(body, part, "."); titled[client " " toplevel_surface[client " " part[1]]] = 1
    }
    body ~ /^wl_surface@[0-9]+\.enter\(wl_output@/ {
      split(body, part, "."); if ((client " " part[1]) in titled) found = 1
    }
    END { exit !found }' "$work/weston.log"
}
