#!/usr/bin/env bash
# The real velmora as a native Wayland window under a headless sway, typed at with wtype: the
# Return that picks an entry in the open drop-down starts nothing; the next Return presses OK and
# starts the picked file. Then a typed text that is a whole entry starts at the first Return.
# Usage: dropdown_return_test.sh VELMORA RECORDER
set -euo pipefail
velmora="$1"
recorder="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/compositor.sh"
for tool in wtype swaymsg; do
  command -v "$tool" >/dev/null || left_out "$tool is not installed (the drop-down's Return run)"
done
work="$(mktemp -d)"
cleanup() { stop_compositor; rm -rf "$work"; }
trap cleanup EXIT
start_sway "$work"
trap cleanup EXIT
cp "$velmora" "$work/velmora"

# One program with a history of two files: the file box holds the newest.
write_settings() {
  printf '[%s]\r\nFileNames0=/tmp/newest.txt\r\nFileNames1=/tmp/older.txt\r\nMaxRecentFiles=0\r\n' \
    "$recorder" > "$work/VLM.INI"
  rm -f "$work/argv"
}

start_velmora() {
  VELMORA_RECORD="$work/argv" QT_QPA_PLATFORM=wayland "$work/velmora" "$recorder %1" \
    > "$work/velmora.log" 2>&1 &
  velmora_pid=$!
  wait_for_sway_window velmora || { echo "no Velmora window"; cat "$work/velmora.log"; exit 1; }
  sleep 0.5
}

failed=0
check() {  # check NAME CONDITION...
  local name="$1"; shift
  if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failed=$((failed + 1)); fi
}
argv_is() { [ -e "$work/argv" ] && [ "$(tr '\0' '\n' < "$work/argv" | tail -n 1)" = "$1" ]; }
alive() { kill -0 "$velmora_pid" 2>/dev/null; }

native_window() { swaymsg -t get_tree | grep -A3 '"app_id": "velmora"' | grep -q '"shell": "xdg_shell"'; }

# Each wtype run is a new virtual keyboard: the client binds it before the first key, so each
# run waits a little first and keeps the keyboard while the dialog reacts.
write_settings
start_velmora
check "the dialog is a native Wayland window (xdg-shell)" native_window
# The file box's access key, F4 opens its drop-down, Esc closes it; again, Down to the older
# file, Return picks it.
wtype -s 500 -M alt f -m alt -s 400 -k F4 -s 600 -k Escape -s 1000
check "Esc that closed the drop-down left the dialog open" alive
wtype -s 500 -k F4 -s 600 -k Down -s 300 -k Return -s 1500
check "the Return that picked in the drop-down left the dialog open" alive
check "and started nothing" test ! -e "$work/argv"
wtype -s 500 -k Return -s 300
for _ in $(seq 50); do [ -e "$work/argv" ] && break; sleep 0.1; done
check "the next Return started the picked file" argv_is /tmp/older.txt
check "and Velmora ended" ended_within "$velmora_pid" 30

# Part of the entries typed: the matches' popup; Down and Return pick there and start nothing.
write_settings
start_velmora
wtype -s 500 -M alt f -m alt -s 300 -M ctrl a -m ctrl -s 200 -k BackSpace -s 200 \
  -d 30 /tmp/ -s 600 -k Down -s 200 -k Down -s 200 -k Return -s 1500
check "the Return that picked in the matches' popup left the dialog open" alive
check "and started nothing" test ! -e "$work/argv"
wtype -s 500 -k Return -s 300
for _ in $(seq 50); do [ -e "$work/argv" ] && break; sleep 0.1; done
check "the next Return started the picked file" argv_is /tmp/older.txt
check "and Velmora ended" ended_within "$velmora_pid" 30

# The whole text of an entry typed: nothing else to choose, so the first Return starts it.
write_settings
start_velmora
wtype -s 500 -M alt f -m alt -s 300 -M ctrl a -m ctrl -s 200 -k BackSpace -s 200 \
  -d 30 /tmp/older.txt -s 600 -k Return -s 300
for _ in $(seq 50); do [ -e "$work/argv" ] && break; sleep 0.1; done
check "a typed whole entry started at the first Return" argv_is /tmp/older.txt
check "and Velmora ended" ended_within "$velmora_pid" 30
alive && kill "$velmora_pid"

echo "$((12 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
