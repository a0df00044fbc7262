#!/usr/bin/env bash
# The real velmora as a native Wayland window under a headless sway ends within 2 s of the key
# that ends it, every time: Esc, and OK with each window state (20 runs each), and leaves no
# watcher behind as anyone's zombie. Usage: exit_test.sh VELMORA WATCHER RECORDER [RUNS]
set -euo pipefail
velmora="$1"
watcher="$2"
recorder="$3"
runs="${4:-20}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/compositor.sh"
for tool in wtype swaymsg; do
  command -v "$tool" >/dev/null || left_out "$tool is not installed (the exit runs)"
done
work="$(mktemp -d)"
cleanup() { stop_compositor; rm -rf "$work"; }
trap cleanup EXIT
start_sway "$work"
trap cleanup EXIT
cp "$velmora" "$work/velmora"
cp "$watcher" "$work/velmora-winstate"

failed=0
passed=0
# run KEY WINDOWSIZE: one start, the key, the end timed from the moment the key was sent.
run() {
  local key="$1" size="$2"
  printf '[%s]\r\nFileNames0=/tmp/a.txt\r\nMaxRecentFiles=0\r\nWindowSize=%s\r\n' \
    "$recorder" "$size" > "$work/VLM.INI"
  rm -f "$work/argv"
  VELMORA_RECORD="$work/argv" QT_QPA_PLATFORM=wayland "$work/velmora" "$recorder %1" \
    > "$work/velmora.log" 2>&1 &
  local pid=$!
  if ! wait_for_sway_window velmora; then
    echo "no Velmora window"; cat "$work/velmora.log"; show_threads "$pid"
    kill "$pid" 2>/dev/null; return 1
  fi
  sleep 0.2
  # The keyboard is bound before the key and kept after it (each wtype is a new keyboard).
  # The 2 s count from the key itself: wtype ends 0.2 s after sending it, however long a loaded
  # machine took to start wtype and bind its keyboard.
  wtype -s 400 -k "$key" -s 200 || true
  if ! ended_within "$pid" 18; then
    echo "velmora still runs 2 s after $key (window state $size)"
    kill -9 "$pid" 2>/dev/null || true
    return 1
  fi
  wait "$pid" || true
  if [ "$key" = Return ] && [ ! -e "$work/argv" ]; then
    echo "OK started nothing"; return 1
  fi
  if [ "$key" = Escape ] && [ -e "$work/argv" ]; then
    echo "Esc started the program"; return 1
  fi
  # Whatever watcher was started belongs to no one here (it may still wait for a window that
  # the recorder never opens) and is no zombie.
  if ps -eo stat=,args= | grep -F "$work/velmora-winstate" | grep -q '^Z'; then
    echo "a watcher was left as a zombie"; return 1
  fi
  return 0
}

for c in "Escape 0" "Return 0" "Return 1" "Return 2"; do
  set -- $c
  ok=0
  for _ in $(seq "$runs"); do
    if run "$1" "$2"; then ok=$((ok + 1)); fi
  done
  if [ "$ok" -eq "$runs" ]; then
    echo "ok: $1 with window state $2 ended within 2 s, $ok of $runs"; passed=$((passed + 1))
  else
    echo "FAILED: $1 with window state $2 ended within 2 s only $ok of $runs"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
