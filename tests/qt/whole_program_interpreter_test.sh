#!/usr/bin/env bash
# The real velmora program under Xvfb, through the command interpreter with a template that
# quotes the placeholder ("%1"): a hostile file name pasted into the file box must reach the
# recording program as one argument, and nothing of it may run.
# Usage: whole_program_interpreter_test.sh VELMORA RECORDER TERMINAL
set -euo pipefail
velmora="$1"
recorder="$2"
terminal="$3"
for tool in xvfb-run xdotool openbox xclip; do
  command -v "$tool" >/dev/null || { echo "not installed: $tool"; exit 77; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$velmora" "$work/velmora"
mkdir -m 700 "$work/runtime" "$work/bin"
# The terminal the starter finds first: a stand-in that shows nothing and runs its command.
ln -s "$terminal" "$work/bin/x-terminal-emulator"
# The program's stored options: the interpreter on, closing at the end.
printf '[%s]\r\nUseCommand=1\r\nAutoClose=1\r\n' "$recorder" > "$work/VLM.INI"
name="report\"; touch $work/CANARY1; \"x \$(touch $work/CANARY2) \`touch $work/CANARY3\` it's.txt"
printf '%s' "$name" > "$work/name"

cat > "$work/session.sh" <<'SESSION'
set -euo pipefail
work="$1"; recorder="$2"
openbox --sm-disable >/dev/null 2>&1 &
sleep 1
xclip -selection clipboard -i < "$work/name"
PATH="$work/bin:$PATH" VELMORA_RECORD="$work/argv" QT_QPA_PLATFORM=xcb \
  XDG_RUNTIME_DIR="$work/runtime" "$work/velmora" "$recorder \"%1\"" &
velmora_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1)
xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5
xdotool key --clearmodifiers alt+f
xdotool key --clearmodifiers ctrl+a ctrl+v
sleep 0.3
xdotool key --clearmodifiers Return
for _ in $(seq 100); do [ -e "$work/argv" ] && break; sleep 0.1; done
for _ in $(seq 50); do kill -0 "$velmora_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$velmora_pid" 2>/dev/null; then echo "velmora did not end after OK"; exit 1; fi
sleep 0.5  # whatever the shell would run after the recorder
SESSION

xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" "$work" "$recorder"

[ -e "$work/argv" ] || { echo "the recording program was not started"; exit 1; }
expected="$(printf '%s\0%s\0' "$recorder" "$name" | od -An -c)"
actual="$(od -An -c < "$work/argv")"
if [ "$actual" != "$expected" ]; then
  echo "argv differs:"; echo "expected: $expected"; echo "actual:   $actual"; exit 1
fi
for canary in CANARY1 CANARY2 CANARY3; do
  [ ! -e "$work/$canary" ] || { echo "the file name ran a command ($canary)"; exit 1; }
done
echo "1 passed, 0 failed"
