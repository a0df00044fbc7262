#!/usr/bin/env bash
# The real velmora as a screen reader sees it: a session bus and an accessibility bus under
# Xvfb, the bus switched off while velmora starts and switched on afterwards (a screen reader
# started later), then the tree of the dialog, the window-state box's choice and the warning box
# checked over AT-SPI. With "late-bus" the accessibility bus itself starts only after velmora
# is on the screen, its switch off, and is switched on later still.
# Usage: atspi_test.sh VELMORA [late-bus]
set -euo pipefail
velmora="$1"
mode="${2:-early-bus}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher
for tool in xvfb-run dbus-run-session dbus-send xdotool "$launcher"; do
  command -v "$tool" >/dev/null || { echo "not installed: $tool"; exit 77; }
done
# Debian's own Python, which has the GObject bindings (another python3 may come first on PATH).
python=""
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
    python="$candidate"
    break
  fi
done
[ -n "$python" ] || { echo "not installed: python3-gi, gir1.2-atspi-2.0"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$velmora" "$work/velmora"
mkdir -m 700 "$work/runtime" "$work/home"

cat > "$work/session.sh" <<'SESSION'
set -euo pipefail
work="$1"; python="$2"; tree="$3"; launcher="$4"; mode="$5"
status() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status "string:$1" "variant:boolean:$2" \
    >/dev/null
}
start_bus() {
  "$launcher" --launch-immediately >/dev/null 2>&1 &
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.05
  done
  # No screen reader yet: the bus is off.
  status IsEnabled false
  status ScreenReaderEnabled false
}
[ "$mode" = late-bus ] || start_bus

HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$work/velmora" "" &
velmora_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1)
if [ "$mode" = late-bus ]; then
  start_bus
  sleep 1  # the bus switched off for a while, as a session's bus is before a reader starts
fi

# A screen reader starts and switches the bus on.
status IsEnabled true
status ScreenReaderEnabled true
result=0
"$python" "$tree" controls || result=1

# The window-state box (empty with no program loaded) reads each choice the user makes.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --window "$window" alt+s Down
"$python" "$tree" choice 通常 || result=1
xdotool key --window "$window" Down
"$python" "$tree" choice 最小化 || result=1

# OK without a program: the warning box.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --window "$window" Return
"$python" "$tree" alert || result=1
xdotool key Return
sleep 0.3
xdotool key Escape
for _ in $(seq 50); do kill -0 "$velmora_pid" 2>/dev/null || break; sleep 0.1; done
kill "$velmora_pid" 2>/dev/null || true
exit $result
SESSION

if xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- \
  bash "$work/session.sh" "$work" "$python" "$here/atspi_tree.py" "$launcher" "$mode" \
  2> >(grep -v -E 'fd limit|Activat|SpiRegistry|QStandardPaths' >&2); then
  echo "1 passed, 0 failed"
else
  echo "0 passed, 1 failed"
  exit 1
fi
