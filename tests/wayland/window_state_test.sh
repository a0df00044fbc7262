#!/usr/bin/env bash
# The watcher in Wayland sessions, started as velmora starts it for a program just started: under
# sway (foreign-toplevel protocol) it finds the program's first window, native (foot) and through
# Xwayland, and reports what the compositor did with the request (sway keeps neither state);
# a native program's watch starts no Xwayland. Under weston (no such protocol, no Xwayland) it
# says at once that the state cannot be applied there.
# Usage: window_state_test.sh WATCHER XCLIENT   (XCLIENT: an X11 program that opens a window)
set -euo pipefail
watcher="$1"
xclient="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/compositor.sh"
for tool in foot swaymsg Xwayland; do
  command -v "$tool" >/dev/null || left_out "$tool is not installed (the window-state runs)"
done
work="$(mktemp -d)"
cleanup() { stop_compositor; rm -rf "$work"; }
trap cleanup EXIT

failed=0
passed=0
check() {  # check NAME CONDITION...
  local name="$1"; shift
  if "$@"; then echo "ok: $name"; passed=$((passed + 1)); else echo "FAILED: $name"; failed=$((failed + 1)); fi
}
# watch SHOW TIMEOUT PROGRAM...: starts the program, then the watcher for it; the exit status.
watch() {
  local show="$1" timeout="$2"; shift 2
  "$@" >/dev/null 2>&1 &
  local program=$!
  local code=0
  "$watcher" --pid "$program" --startup-id "" --show "$show" --timeout-ms "$timeout" || code=$?
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  echo "$code"
}
# This sway's own Xwayland only: other tests may run an Xwayland of their own meanwhile.
# pgrep's 1 is "none"; any other failure (no compositor to ask of) fails the check that asked.
no_xwayland() {
  local rc=0
  [ -n "$compositor_pid" ] || { echo "no compositor to look under for its Xwayland" >&2; return 2; }
  pgrep -P "$compositor_pid" -x Xwayland >/dev/null || rc=$?
  [ "$rc" -eq 1 ] && return 0
  [ "$rc" -eq 0 ] || echo "pgrep failed ($rc) under $compositor_pid" >&2
  return 1
}

start_sway "$work" xwayland
trap cleanup EXIT
# The launcher's own deadline (10 s): a cold foot in a fresh sway on a loaded machine took more
# than the 5 s this gave it.
for show in 3 6; do
  code="$(watch "$show" 10000 foot -e sleep 30)"
  check "native foot, state $show: found, and reported as not taken up (exit $code)" test "$code" = 13
done
check "the native watches started no Xwayland" no_xwayland
# Xwayland admits the clients of sway's user only.
as_sway=()
[ "$(id -u)" -eq 0 ] && as_sway=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
cp "$xclient" "$work/x11_test_window"  # where sway's user may run it, under its own name
chmod 755 "$work/x11_test_window"
code="$(watch 3 8000 "${as_sway[@]}" env DISPLAY="$sway_x_display" "$work/x11_test_window")"
check "Xwayland program, maximized: found, and reported as not taken up (exit $code)" test "$code" = 13
# The X11 way on the same Xwayland (a session without the protocol would take it): sway's
# window manager for X11 ignores a minimize, and the watcher says so rather than success. (A
# maximize it marks in _NET_WM_STATE, which is all an X11 watcher can see.)
cp "$watcher" "$work/velmora-winstate"
chmod 755 "$work/velmora-winstate"
for show in 6; do
  "${as_sway[@]}" env DISPLAY="$sway_x_display" "$work/x11_test_window" >/dev/null 2>&1 &
  program=$!
  code=0
  "${as_sway[@]}" env -u WAYLAND_DISPLAY DISPLAY="$sway_x_display" "$work/velmora-winstate" \
    --pid "$program" --startup-id "" --show "$show" --timeout-ms 8000 || code=$?
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  check "X11 watch, state $show that the window manager ignores: not taken up (exit $code)" \
    test "$code" = 13
done
# A program that opens no window: no other window is taken for it.
foot -e sleep 30 >/dev/null 2>&1 &
other=$!
sleep 1
code="$(watch 3 1500 sleep 5)"
check "a program without a window: no other window is taken (exit $code)" test "$code" = 11
kill "$other" 2>/dev/null || true
# sway's Xwayland ends with it: waited for by its pid (once sway is gone it is no child of it).
sway_xwayland="$(pgrep -P "$compositor_pid" -x Xwayland || true)"
stop_compositor
for pid in $sway_xwayland; do
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
done

if command -v weston >/dev/null; then
  rm -rf "$work/runtime"
  start_weston "$work"
  trap cleanup EXIT
  # Another session's Xwayland (a process of that name that is no child of this compositor)
  # is not this session's.
  cp "$(command -v sleep)" "$work/Xwayland"
  "$work/Xwayland" 30 &
  other_xwayland=$!
  code="$(DISPLAY=:64999 watch 3 1500 foot -e sleep 30)"
  kill "$other_xwayland" 2>/dev/null || true
  check "weston, no protocol, no Xwayland: not applicable here (exit $code)" test "$code" = 14
  check "and no Xwayland was started for it" no_xwayland
else
  echo "left out: weston is not installed (the session without the protocol)"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
