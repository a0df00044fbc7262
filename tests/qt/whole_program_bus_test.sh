#!/usr/bin/env bash
# The real velmora with no session bus, under Xvfb: it must not try to start one (libdbus's
# autolaunch runs dbus-launch, found along PATH: here a stand-in that leaves a mark), and the
# program started by OK must not inherit the address that kept it from trying.
# Usage: whole_program_bus_test.sh VELMORA
set -euo pipefail
velmora="$1"
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "not installed: $tool"; exit 77; }
done
# libdbus runs its own build's dbus-launch first and looks along PATH only when that is missing.
if [ -e /usr/bin/dbus-launch ]; then
  echo "left out: /usr/bin/dbus-launch is installed (dbus-x11), so the stand-in would not be run"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$velmora" "$work/velmora"
mkdir -m 700 "$work/runtime" "$work/home"
mkdir "$work/bin"
cat >"$work/bin/dbus-launch" <<'STANDIN'
#!/bin/sh
echo "$@" >>"$(dirname "$0")/../autolaunched"
exit 1
STANDIN
cat >"$work/bin/record-env" <<'RECORDER'
#!/bin/sh
env >"$(dirname "$0")/../environment.part"
mv "$(dirname "$0")/../environment.part" "$(dirname "$0")/../environment"
RECORDER
chmod +x "$work/bin/dbus-launch" "$work/bin/record-env"

cat >"$work/session.sh" <<'SESSION'
set -euo pipefail
work="$1"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
PATH="$work/bin:$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
  "$work/velmora" "$work/bin/record-env %1" &
velmora_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.3
xdotool key --window "$window" Return
for _ in $(seq 100); do [ -e "$work/environment" ] && break; sleep 0.1; done
for _ in $(seq 50); do kill -0 "$velmora_pid" 2>/dev/null || break; sleep 0.1; done
kill "$velmora_pid" 2>/dev/null || true
SESSION

xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" "$work"

result=0
if [ -e "$work/autolaunched" ]; then
  echo "velmora tried to start a session bus: dbus-launch $(cat "$work/autolaunched")"
  result=1
fi
if [ ! -e "$work/environment" ]; then
  echo "the recording program was not started"
  result=1
elif grep -q '^DBUS_SESSION_BUS_ADDRESS=' "$work/environment"; then
  echo "the started program inherited $(grep '^DBUS_SESSION_BUS_ADDRESS=' "$work/environment")"
  result=1
fi
if [ "$result" -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit $result
