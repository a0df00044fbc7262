#!/usr/bin/env bash
# The real velmora program's command-line forms: --help and --version (-h, -v) print and end
# without a window, any other first argument with a dash is an error with the usage; the desktop
# entry hands a file over with --open; under Xvfb, after two programs were used, `velmora --open
# FILE` shows the last one with FILE, and OK starts it with FILE; `--open -- -n.txt` as well; a
# template given as several arguments gives the program exactly those arguments.
# Usage: whole_program_open_test.sh VELMORA RECORDER DESKTOP_ENTRY
set -euo pipefail
velmora="$1"
recorder="$2"
desktop="$3"
for tool in xvfb-run xdotool openbox desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "not installed: $tool"; exit 77; }
done
fail() { echo "$@"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$velmora" "$work/velmora"
mkdir -m 700 "$work/runtime"

# No display is needed, and none is opened.
out="$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=C "$work/velmora" --version)" || fail "--version failed"
[[ "$out" =~ ^velmora\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $out"
out="$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=C "$work/velmora" --help)" || fail "--help failed"
grep -q -- "--open" <<<"$out" || fail "--help printed: $out"
out="$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=ja_JP.UTF-8 "$work/velmora" --help)"
grep -q "使い方" <<<"$out" || fail "Japanese --help printed: $out"
for short in -h:--help -v:--version; do
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=C "$work/velmora" "${short%%:*}")" ||
    fail "${short%%:*} failed"
  [ "$out" = "$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=C "$work/velmora" "${short#*:}")" ] ||
    fail "${short%%:*} printed: $out"
done
# Any other first argument with a dash is an error: status 2, the option and the usage on the
# error stream, in Japanese under a Japanese locale; nothing on the output, no window.
for option in --bogus -x -; do
  for lang in C ja_JP.UTF-8; do
    status=0
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=$lang "$work/velmora" "$option" '%1' \
      2>"$work/stderr")" || status=$?
    [ "$status" = 2 ] || fail "$option under $lang ended with $status"
    [ -z "$out" ] || fail "$option under $lang printed on the output: $out"
    grep -qF -- "$option" "$work/stderr" || fail "$option under $lang: $(cat "$work/stderr")"
    if [ "$lang" = C ]; then word="unknown option"; else word="不明なオプション"; fi
    grep -qF -- "$word" "$work/stderr" || fail "$option under $lang: $(cat "$work/stderr")"
    grep -qF -- "--open" "$work/stderr" || fail "$option under $lang shows no usage"
  done
done
[ ! -e "$work/VLM.INI" ] || fail "an option error wrote VLM.INI"
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
grep -qx 'Exec=velmora --open %f' "$desktop" || fail "the desktop entry does not hand a file over"

# Two programs used before: the recorder with two templates; the second is the last one used.
printf '[other]\r\nCommandLine=other %%1\r\nFileNames0=o.txt\r\n[%s]\r\nCommandLine=%s -n %%1\r\nFileNames0=old.txt\r\n' \
  "$recorder" "$recorder" > "$work/VLM.INI"

cat > "$work/session.sh" <<'SESSION'
set -euo pipefail
work="$1"; recorder="$2"
openbox --sm-disable >/dev/null 2>&1 &
sleep 1
VELMORA_RECORD="$work/argv" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
  "$work/velmora" --open "$work/new file.txt" &
velmora_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1)
xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5
xdotool key --clearmodifiers Return
for _ in $(seq 100); do [ -e "$work/argv" ] && break; sleep 0.1; done
for _ in $(seq 50); do kill -0 "$velmora_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$velmora_pid" 2>/dev/null; then echo "velmora did not end after OK"; exit 1; fi
# "--" after --open ends the options: a file whose name begins with a dash.
cd "$work"
VELMORA_RECORD="$work/argv2" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
  "$work/velmora" --open -- -n.txt &
velmora_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1)
xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5
xdotool key --clearmodifiers Return
for _ in $(seq 100); do [ -e "$work/argv2" ] && break; sleep 0.1; done
for _ in $(seq 50); do kill -0 "$velmora_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$velmora_pid" 2>/dev/null; then echo "velmora did not end after OK"; exit 1; fi
# A template given as several arguments: each reaches the program as it was given.
VELMORA_RECORD="$work/argv3" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
  "$work/velmora" --open "$work/j k.txt" "$recorder" 'say "hi there"' 'C:\my dir\' '' %1 &
velmora_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1)
xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5
xdotool key --clearmodifiers Return
for _ in $(seq 100); do [ -e "$work/argv3" ] && break; sleep 0.1; done
for _ in $(seq 50); do kill -0 "$velmora_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$velmora_pid" 2>/dev/null; then echo "velmora did not end after OK"; exit 1; fi
SESSION

xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" "$work" "$recorder"

[ -e "$work/argv" ] || fail "the last program was not started"
expected="$(printf '%s\0%s\0%s\0' "$recorder" "-n" "$work/new file.txt" | od -An -c)"
actual="$(od -An -c < "$work/argv")"
[ "$actual" = "$expected" ] || fail "argv differs: expected $expected, got $actual"
# Each later start of the same template put its file on top; the template of other arguments
# has a section of its own, named by the whole template.
joined="$recorder"' "say \"hi there\"" "C:\my dir\\" "" %1'
# The lines of one section (the name through the environment: awk -v would read its backslashes).
section() { name="[$1]" awk '{ sub(/\r$/, "") } /^\[/ { inside = ($0 == ENVIRON["name"]); next } inside' \
  "$work/VLM.INI"; }
for line in "FileNames0=-n.txt" "FileNames1=$work/new file.txt" "FileNames2=old.txt"; do
  section "$recorder" | grep -qxF "$line" || fail "not stored: $line: $(cat "$work/VLM.INI")"
done
section "$joined" | grep -qxF "FileNames0=$work/j k.txt" ||
  fail "the joined template's file is not in its section: $(cat "$work/VLM.INI")"
[ -e "$work/argv2" ] || fail "--open -- FILE started nothing"
expected="$(printf '%s\0%s\0%s\0' "$recorder" "-n" "-n.txt" | od -An -c)"
actual="$(od -An -c < "$work/argv2")"
[ "$actual" = "$expected" ] || fail "--open -- FILE: expected $expected, got $actual"
[ -e "$work/argv3" ] || fail "the joined template started nothing"
expected="$(printf '%s\0%s\0%s\0\0%s\0' "$recorder" 'say "hi there"' 'C:\my dir\' "$work/j k.txt" |
  od -An -c)"
actual="$(od -An -c < "$work/argv3")"
[ "$actual" = "$expected" ] || fail "joined template: expected $expected, got $actual"
echo "1 passed, 0 failed"
