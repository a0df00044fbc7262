#!/usr/bin/env bash
# Names that are bytes, not UTF-8, through the real velmora program under Xvfb: beside d/<FF>.txt
# lies d/<EF BF BD>.txt (U+FFFD, what a lossy decoding makes of the byte FF), and beside the
# recorder d/<FF>rec a program d/<EF BF BD>rec that leaves a canary. `velmora --open d/<FF>.txt
# 'd/<FF>rec %1'` and OK must start d/<FF>rec on exactly d/<FF>.txt, store both byte for byte,
# and never start the other program; started again with the template alone, the file from the
# history reaches it the same way. Directly and through the interpreter.
# Usage: whole_program_bytes_test.sh VELMORA RECORDER TERMINAL
set -euo pipefail
velmora="$1"
recorder="$2"
terminal="$3"
for tool in xvfb-run xdotool openbox; do
  command -v "$tool" >/dev/null || { echo "not installed: $tool"; exit 77; }
done
fail() { echo "$@"; exit 1; }
ff=$'\xff'
replacement=$'\xef\xbf\xbd'

session="$(mktemp)"
cat > "$session" <<'SESSION'
set -euo pipefail
work="$1"; record="$2"; shift 2
openbox --sm-disable >/dev/null 2>&1 &
sleep 1
PATH="$work/bin:$PATH" VELMORA_RECORD="$work/$record" VELMORA_TERMINAL_RECORD="$work/terminal" \
  QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 "$work/velmora" "$@" &
velmora_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1)
xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5
xdotool key --clearmodifiers Return
for _ in $(seq 100); do [ -e "$work/$record" ] || [ -e "$work/CANARY" ] && break; sleep 0.1; done
for _ in $(seq 50); do kill -0 "$velmora_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$velmora_pid" 2>/dev/null; then echo "velmora did not end after OK"; exit 1; fi
sleep 0.3  # whatever else would run
SESSION

for mode in direct interpreter; do
  work="$(mktemp -d)"
  trap 'rm -rf "$work" "$session"' EXIT
  cp "$velmora" "$work/velmora"
  mkdir -m 700 "$work/runtime" "$work/d" "$work/bin"
  : > "$work/d/$ff.txt"
  : > "$work/d/$replacement.txt"
  cp "$recorder" "$work/d/${ff}rec"
  printf '#!/bin/sh\n: > "%s/CANARY"\n' "$work" > "$work/d/${replacement}rec"
  chmod +x "$work/d/${replacement}rec"
  if [ "$mode" = interpreter ]; then
    # The terminal the starter finds: a stand-in that shows nothing and runs its command.
    ln -s "$terminal" "$work/bin/x-terminal-emulator"
    printf '[%s]\r\nUseCommand=1\r\nAutoClose=1\r\n' "$work/d/${ff}rec" > "$work/VLM.INI"
  fi
  env -u TERMINAL xvfb-run -a -s "-screen 0 1024x768x24" \
    bash "$session" "$work" argv --open "$work/d/$ff.txt" "$work/d/${ff}rec %1"

  [ ! -e "$work/CANARY" ] || fail "$mode: the program named with U+FFFD ran instead"
  [ -e "$work/argv" ] || fail "$mode: the program was not started"
  expected="$(printf '%s\0%s\0' "$work/d/${ff}rec" "$work/d/$ff.txt" | od -An -tx1)"
  actual="$(od -An -tx1 < "$work/argv")"
  [ "$actual" = "$expected" ] || fail "$mode: argv differs: expected $expected, got $actual"
  for line in "[$work/d/${ff}rec]" "FileNames0=$work/d/$ff.txt" "CommandLine=$work/d/${ff}rec %1"; do
    LC_ALL=C grep -qaF -- "$line" "$work/VLM.INI" ||
      fail "$mode: VLM.INI lacks $(printf '%s' "$line" | od -An -c): $(od -An -c < "$work/VLM.INI")"
  done
  if LC_ALL=C grep -qaF "$replacement" "$work/VLM.INI"; then fail "$mode: VLM.INI holds U+FFFD"; fi
  # Started again with the program alone, the file comes from VLM.INI's history.
  env -u TERMINAL xvfb-run -a -s "-screen 0 1024x768x24" \
    bash "$session" "$work" again "$work/d/${ff}rec %1"
  [ ! -e "$work/CANARY" ] || fail "$mode: from the history, the program named with U+FFFD ran"
  [ -e "$work/again" ] || fail "$mode: from the history, nothing was started"
  actual="$(od -An -tx1 < "$work/again")"
  [ "$actual" = "$expected" ] || fail "$mode: from the history: expected $expected, got $actual"
  if [ "$mode" = interpreter ]; then
    [ -e "$work/terminal" ] || fail "interpreter: no terminal was started"
    LC_ALL=C grep -qaF "UseCommand=1" "$work/VLM.INI" || fail "interpreter: the option was lost"
  fi
  rm -rf "$work"
done
rm -f "$session"
echo "1 passed, 0 failed"
