#!/usr/bin/env bash
# The real velmora under Xvfb without a window manager: OK without a program shows the warning
# box; once Enter closes it the dialog must have the keyboard again, so that the template, the
# file and Enter typed next start the recording program. Usage:
# whole_program_reactivate_test.sh VELMORA RECORDER
set -euo pipefail
velmora="$1"
recorder="$2"
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "not installed: $tool"; exit 77; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$velmora" "$work/velmora"
mkdir -m 700 "$work/runtime"

cat > "$work/session.sh" <<'SESSION'
set -euo pipefail
work="$1"; recorder="$2"
VELMORA_RECORD="$work/argv" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
  "$work/velmora" "" &
velmora_pid=$!
timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' >/dev/null
xdotool mousemove 0 0  # away from the dialog: no keyboard focus that follows the pointer
sleep 0.5
xdotool key Return   # OK without a program: the warning box
for _ in $(seq 50); do
  [ "$(xdotool search --onlyvisible --name '^Velmora$' | wc -l)" -ge 2 ] && break
  sleep 0.1
done
sleep 0.3
xdotool key Return   # closes it
sleep 0.5
# Typed at whatever has the keyboard now, as a user would.
xdotool type --delay 20 "$recorder -x %1"
xdotool key --delay 20 alt+f
xdotool type --delay 20 'after.txt'
xdotool key Return
for _ in $(seq 50); do [ -e "$work/argv" ] && break; sleep 0.1; done
kill "$velmora_pid" 2>/dev/null || true
SESSION

xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" "$work" "$recorder"
[ -e "$work/argv" ] || { echo "the dialog did not take the keyboard back after the message box"; exit 1; }
expected="$(printf '%s\0%s\0%s\0' "$recorder" "-x" "after.txt" | od -An -c)"
actual="$(od -An -c < "$work/argv")"
if [ "$actual" != "$expected" ]; then
  echo "argv differs:"; echo "expected: $expected"; echo "actual:   $actual"; exit 1
fi
echo "1 passed, 0 failed"
