#!/usr/bin/env bash
# The real velmora program under Xvfb with Qt's portal theme and the test's own portal (a private
# session bus and fake_portal.py, started and stopped here): the program's 参照 calls the
# portal with the programs' MIME types, the program's folder, the Japanese title and the
# dialog's window; the program chosen there is the one that OK starts.
# Usage: whole_program_portal_test.sh VELMORA RECORDER
set -euo pipefail
velmora="$1"
recorder="$2"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in xvfb-run xdotool openbox dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "left out: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null ||
  { echo "left out: python3-dbus and python3-gi are not installed"; exit 77; }
ls /usr/lib/*/qt6/plugins/platformthemes/libqxdgdesktopportal.so >/dev/null 2>&1 ||
  { echo "left out: qt6-xdgdesktopportal-platformtheme is not installed"; exit 77; }
fail() { echo "$@"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$velmora" "$work/velmora"
mkdir -m 700 "$work/runtime" "$work/bus" "$work/bin" "$work/files"
cp "$recorder" "$work/bin/chosen-tool"
: > "$work/files/a.txt"
printf '{"code": 0, "uris": ["file://%s/bin/chosen-tool"], "filter": 0}\n' "$work" \
  > "$work/control.json"

cat > "$work/session.sh" <<'SESSION'
set -euo pipefail
work="$1"; recorder="$2"; here="$3"
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
dbus-daemon --session --nofork --print-address=1 --address="unix:dir=$work/bus" \
  > "$work/address" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/address")"
/usr/bin/python3 "$here/fake_portal.py" "$work/calls.jsonl" "$work/control.json" &
pids+=($!)
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.portal.Desktop 2>/dev/null |
    grep -q 'boolean true' && break
  sleep 0.1
done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1
VELMORA_RECORD="$work/argv" QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=xdgdesktopportal \
  XDG_RUNTIME_DIR="$work/runtime" "$work/velmora" "$recorder %1" &
velmora_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1)
xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5
# The program box, then its 参照 (next in the tab order).
xdotool key --clearmodifiers alt+p Tab space
for _ in $(seq 100); do [ -s "$work/calls.jsonl" ] && break; sleep 0.1; done
sleep 1  # the portal answers, the box takes the program
xdotool key --clearmodifiers alt+f
xdotool type --delay 10 "$work/files/a.txt"
xdotool key --clearmodifiers Return
for _ in $(seq 100); do [ -e "$work/argv" ] && break; sleep 0.1; done
for _ in $(seq 50); do kill -0 "$velmora_pid" 2>/dev/null || break; sleep 0.1; done
kill "$velmora_pid" 2>/dev/null || true
SESSION

xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" "$work" "$recorder" "$here"

[ -s "$work/calls.jsonl" ] || fail "the portal was not called"
/usr/bin/python3 - "$work" "$(dirname "$recorder")" <<'CHECK'
import json, sys
work, folder = sys.argv[1], sys.argv[2]
call = json.loads(open(work + "/calls.jsonl").read().splitlines()[0])
options = call["options"]
problems = []
if call["title"] != "起動するプログラム":
    problems.append("title %r" % call["title"])
if not call["parent"].startswith("x11:"):
    problems.append("parent %r" % call["parent"])
names = [f[0] for f in options["filters"]]
if names != ["プログラム", "すべてのファイル (*)"]:
    problems.append("filters %r" % names)
types = [c[1] for c in options["filters"][0][1] if c[0] == 1]
if "application/x-executable" not in types or "application/x-shellscript" not in types:
    problems.append("program types %r" % types)
if options["filters"][1][1] != [[0, "*"]]:
    problems.append("all files %r" % options["filters"][1][1])
if options["current_filter"][0] != "プログラム":
    problems.append("current filter %r" % options["current_filter"])
if bytes(options["current_folder"]) != folder.encode() + b"\0":
    problems.append("folder %r" % bytes(options["current_folder"]))
if problems:
    print("the portal was asked otherwise:", "; ".join(problems))
    sys.exit(1)
CHECK
[ -e "$work/argv" ] || fail "the program chosen in the portal was not started"
expected="$(printf '%s\0%s\0' "$work/bin/chosen-tool" "$work/files/a.txt" | od -An -c)"
actual="$(od -An -c < "$work/argv")"
[ "$actual" = "$expected" ] || fail "argv differs: expected $expected, got $actual"
echo "1 passed, 0 failed"
