# Headless compositors for the Wayland tests, started and stopped by pid. Source it, then call
# start_sway WORK [xwayland] or start_weston WORK; stop_compositor runs on exit. Each leaves
# WAYLAND_DISPLAY and XDG_RUNTIME_DIR (and SWAYSOCK for sway) set for the clients. Where a
# compositor cannot be started, one line says what is left out and the test ends with 77.

compositor_pid=""
compositor_log=""

stop_compositor() {
  [ -n "$compositor_pid" ] || return 0
  kill "$compositor_pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$compositor_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$compositor_pid" 2>/dev/null || true
  compositor_pid=""
}

left_out() {
  echo "left out: $*"
  exit 77
}

# The folder the compositor keeps its sockets in, owned by the user it runs as.
runtime_folder() {
  local work="$1" owner="$2"
  mkdir -p "$work/runtime"
  chmod 700 "$work/runtime"
  [ -n "$owner" ] && chmod o+x "$work"  # the compositor's user reaches its folder
  [ -n "$owner" ] && chown "$owner" "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
}

wait_for_socket() {
  local name="$1" what="$2"
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$name" ] && return 0
    kill -0 "$compositor_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "--- $what's log:"; tail -n 20 "$compositor_log"
  stop_compositor
  left_out "$what did not start within 10 s (the tests under it did not run)"
}

# sway with the headless back end; as root it refuses to start, so it runs as nobody then (a
# client of any user may connect to its socket).
start_sway() {
  local work="$1" xwayland="${2:-}"
  command -v sway >/dev/null || left_out "sway is not installed (scripts/install-deps.sh wayland)"
  local owner="" run=()
  if [ "$(id -u)" -eq 0 ]; then
    owner=nobody
    run=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  runtime_folder "$work" "$owner"
  local config="$XDG_RUNTIME_DIR/sway.config"
  {
    echo "output HEADLESS-1 resolution 1280x800"
    if [ "$xwayland" = xwayland ]; then echo "xwayland enable"; else echo "xwayland disable"; fi
    # Windows open where they can be seen, each in front.
    echo "focus_on_window_activation focus"
  } > "$config"
  [ -n "$owner" ] && chown "$owner" "$config"
  compositor_log="$work/sway.log"
  trap stop_compositor EXIT
  env -u WAYLAND_DISPLAY -u DISPLAY HOME="$XDG_RUNTIME_DIR" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${run[@]}" sway -c "$config" \
    > "$compositor_log" 2>&1 &
  compositor_pid=$!
  wait_for_socket wayland-1 sway
  export WAYLAND_DISPLAY=wayland-1
  SWAYSOCK="$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n 1)"
  export SWAYSOCK
  unset DISPLAY
  # The display of sway's Xwayland (started on the first X client), as its programs see it.
  if [ "$xwayland" = xwayland ]; then
    swaymsg exec "printenv DISPLAY > $XDG_RUNTIME_DIR/display" >/dev/null
    for _ in $(seq 50); do [ -s "$XDG_RUNTIME_DIR/display" ] && break; sleep 0.1; done
    sway_x_display="$(cat "$XDG_RUNTIME_DIR/display" 2>/dev/null || true)"
    [ -n "$sway_x_display" ] || left_out "sway's Xwayland display is not known"
  fi
}

# weston with its headless back end, which draws no decorations of its own: clients draw theirs.
start_weston() {
  local work="$1"
  command -v weston >/dev/null || left_out "weston is not installed (scripts/install-deps.sh wayland)"
  runtime_folder "$work" ""
  compositor_log="$work/weston.log"
  trap stop_compositor EXIT
  env -u WAYLAND_DISPLAY -u DISPLAY weston --backend=headless-backend.so --width=1280 \
    --height=800 --socket=wayland-1 --idle-time=0 > "$compositor_log" 2>&1 &
  compositor_pid=$!
  wait_for_socket wayland-1 weston
  export WAYLAND_DISPLAY=wayland-1
  unset DISPLAY
}

# Waits (up to 30 s: a loaded machine starts programs slowly) for a toplevel of this app id
# under sway.
wait_for_sway_window() {
  local app="$1"
  for _ in $(seq 300); do
    swaymsg -t get_tree 2>/dev/null | grep -q "\"app_id\": \"$app\"" && return 0
    sleep 0.1
  done
  return 1
}

# Ends when the process has ended within the given tenths of a second; fails otherwise.
ended_within() {
  local pid="$1" tenths="$2"
  for _ in $(seq "$tenths"); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  ! kill -0 "$pid" 2>/dev/null
}

# Prints the threads of a process that did not come up (when gdb is there), to show where it is.
show_threads() {
  command -v gdb >/dev/null || return 0
  timeout 60 gdb -q -batch -p "$1" -ex "thread apply all bt 12" 2>/dev/null | grep -E '^(Thread|#)' || true
}
