#!/usr/bin/env bash
# The real velmora program under Xvfb: start it with a recording program's template, type a
# file name with xdotool, press Enter; the recorder must get exactly its arguments and VLM.INI
# must hold the history; the window must carry the icon at every size. With "compose" the name
# is typed with a dead key and a compose sequence, and in the middle of each the window is sent
# a synthetic key that types nothing (the launcher's own keyboard warm-up sends one, which on a
# loaded machine can arrive after the user's first keys). Usage:
# whole_program_test.sh VELMORA RECORDER [compose INERT-KEY-SENDER]
set -euo pipefail
velmora="$1"
recorder="$2"
mode="${3:-plain}"
inert="${4:-}"
file='a b.txt'
[ "$mode" = compose ] && file='aéœ.txt'  # a, dead acute + e, compose + o + e
for tool in xvfb-run xdotool openbox xprop setxkbmap; do
  command -v "$tool" >/dev/null || { echo "not installed: $tool"; exit 77; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A copy of the program in a folder of its own: VLM.INI goes beside it.
cp "$velmora" "$work/velmora"
mkdir -m 700 "$work/runtime"

cat > "$work/session.sh" <<'SESSION'
set -euo pipefail
work="$1"; recorder="$2"; mode="$3"; inert="$4"
openbox --sm-disable >/dev/null 2>&1 &
# A keyboard map with a dead acute (on the apostrophe) and a compose key (right Alt), so that
# xdotool finds those keys. Else it maps each to a spare key code just before its press and
# takes it back after, and a program that reads the changed map only after the second change (a
# loaded machine) gets a key without a symbol: the dead acute was lost. The server must keep the
# map: without -noreset it starts afresh whenever its last client has gone, which setxkbmap
# was when openbox had not connected yet.
if [ "$mode" = compose ]; then
  setxkbmap -layout us -variant intl -option compose:ralt
  setxkbmap -query | grep -q '^variant: *intl' || { echo "the keyboard map was not taken"; exit 1; }
fi
sleep 1  # openbox takes map requests shortly after it starts
VELMORA_RECORD="$work/argv" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
  "$work/velmora" "$recorder -x %1" &
velmora_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1)
# The icon is set once the dialog is on the screen: 16, 32, 64 and 128 pixels square. Another
# may be there before it (a loaded machine once showed a lone 48-pixel one first): up to 10 s for
# the whole set.
icons=""
has_all_sizes() {
  local size
  for size in 16 32 64 128; do grep -qF "Icon ($size x $size)" <<<"$icons" || return 1; done
}
for _ in $(seq 100); do
  icons="$(xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u |
    tr '\n' ' ')"
  has_all_sizes && break
  sleep 0.1
done
for size in 16 32 64 128; do
  grep -qF "Icon ($size x $size)" <<<"$icons" || { echo "no $size-pixel icon: '$icons'"; exit 1; }
done
xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window"
# The keys go where the server's focus is: wait for it to be the dialog's (the window manager
# sets it on a loaded machine when it comes to it).
for _ in $(seq 100); do [ "$(xdotool getwindowfocus)" = "$window" ] && break; sleep 0.1; done
[ "$(xdotool getwindowfocus)" = "$window" ] ||
  { echo "the dialog did not get the keyboard focus"; exit 1; }
xdotool key --clearmodifiers alt+f        # the file box's access key
if [ "$mode" = compose ]; then
  xdotool type --delay 20 'a'
  xdotool key --delay 20 dead_acute
  "$inert" "$window"
  xdotool key --delay 20 e Multi_key o
  "$inert" "$window"
  xdotool key --delay 20 e
  xdotool type --delay 20 '.txt'
else
  xdotool type --delay 20 'a b.txt'
fi
xdotool key --clearmodifiers Return
for _ in $(seq 100); do [ -e "$work/argv" ] && break; sleep 0.1; done
for _ in $(seq 50); do kill -0 "$velmora_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$velmora_pid" 2>/dev/null; then echo "velmora did not end after OK"; exit 1; fi
SESSION

xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  bash "$work/session.sh" "$work" "$recorder" "$mode" "$inert"

[ -e "$work/argv" ] || { echo "the recording program was not started"; exit 1; }
expected="$(printf '%s\0%s\0%s\0' "$recorder" "-x" "$file" | od -An -c)"
actual="$(od -An -c < "$work/argv")"
if [ "$actual" != "$expected" ]; then
  echo "argv differs:"; echo "expected: $expected"; echo "actual:   $actual"; exit 1
fi
# The launcher's own accessibility switch stays with it.
grep -qx 'a11y=<unset>' "$work/argv.info" ||
  { echo "the started program inherited the launcher's switch:"; cat "$work/argv.info"; exit 1; }
ini="$(cat "$work/VLM.INI")"
for line in "[$recorder]" "FileNames0=$file" "MaxRecentFiles=0" "WindowSize=0"; do
  grep -qF -- "$line" <<<"$ini" || { echo "VLM.INI lacks '$line':"; echo "$ini"; exit 1; }
done
echo "1 passed, 0 failed"
