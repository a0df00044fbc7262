#!/usr/bin/env bash
# The real velmora program under Xvfb: a file chosen with 参照 whose name holds line breaks that
# spell a section of another program, with the interpreter on and a planted history entry. The
# program must receive the name as it is, the settings file must not grow that section, the user
# must be told that the name stayed out of the history, and nothing of the name may run.
# Usage: whole_program_injection_test.sh VELMORA RECORDER
set -euo pipefail
velmora="$1"
recorder="$2"
for tool in xvfb-run xdotool openbox; do
  command -v "$tool" >/dev/null || { echo "not installed: $tool"; exit 77; }
done
fail() { echo "$@"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$velmora" "$work/velmora"
mkdir -m 700 "$work/runtime" "$work/files"
name="report
[rec]
UseCommand=1
FileNames0=\$(touch PWNED).txt"
: > "$work/files/$name"

cat > "$work/session.sh" <<'SESSION'
set -euo pipefail
work="$1"; recorder="$2"
openbox --sm-disable >/dev/null 2>&1 &
sleep 1
cd "$work"  # where a command hidden in the name would leave its file
VELMORA_RECORD="$work/argv" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
  "$work/velmora" "$recorder %1" &
velmora_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1)
xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5
# The file box names the folder; its 参照 button (next in the tab order) opens the dialog there.
xdotool key --clearmodifiers alt+f
xdotool type --delay 10 "$work/files/"
xdotool key --clearmodifiers Tab space
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^開くファイル名$' | head -n 1)
sleep 0.5
# A double click on the only file of the list, its first row.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + 230)) $((Y + 70)) click --repeat 2 --delay 80 1
sleep 0.5
xdotool key --clearmodifiers alt+f Return
for _ in $(seq 100); do [ -e "$work/argv" ] && break; sleep 0.1; done
# The notice that the name stayed out of the history: the dialog ends once it is closed.
sleep 0.5
kill -0 "$velmora_pid" 2>/dev/null || { echo "velmora ended without telling"; exit 1; }
xdotool key --clearmodifiers Return
for _ in $(seq 50); do kill -0 "$velmora_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$velmora_pid" 2>/dev/null; then echo "velmora did not end after the notice"; exit 1; fi
SESSION

xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" "$work" "$recorder"

[ -e "$work/argv" ] || fail "the recording program was not started"
expected="$(printf '%s\0%s\0' "$recorder" "$work/files/$name" | od -An -c)"
actual="$(od -An -c < "$work/argv")"
[ "$actual" = "$expected" ] || fail "argv differs: expected $expected, got $actual"
ini="$(cat "$work/VLM.INI")"
[ "$(grep -c '^\[' <<<"$ini")" = 1 ] || fail "a section was planted: $ini"
! grep -q 'PWNED\|UseCommand=1\|FileNames' <<<"$ini" || fail "the name reached the file: $ini"
[ ! -e "$work/PWNED" ] || fail "the name ran a command"
echo "1 passed, 0 failed"
