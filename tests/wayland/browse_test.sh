#!/usr/bin/env bash
# Under a headless sway, 参照 of the native dialog opens Qt's own chooser as a window of
# velmora's that sway floats over the dialog (a desktop chooser, given no parent there, would be
# a window of another program, tiled beside it), with the programs filter.
# Usage: browse_test.sh VELMORA
set -euo pipefail
velmora="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/compositor.sh"
for tool in wtype swaymsg python3; do
  command -v "$tool" >/dev/null || left_out "$tool is not installed (the browse run)"
done
work="$(mktemp -d)"
cleanup() { stop_compositor; rm -rf "$work"; }
trap cleanup EXIT
start_sway "$work"
trap cleanup EXIT
cp "$velmora" "$work/velmora"
# The desktop's chooser asked for, as a desktop's settings would.
LANG=ja_JP.UTF-8 QT_QPA_PLATFORMTHEME=gtk3 QT_QPA_PLATFORM=wayland "$work/velmora" 'true %1' \
  > "$work/velmora.log" 2>&1 &
pid=$!
wait_for_sway_window velmora || { echo "no Velmora window"; exit 1; }
wtype -s 500 -k Tab -s 200 -k space   # to 参照 beside the program box, and press it
# Every window of the tree: app id, title, floating or tiled; polled until the chooser is there
# (up to 10 s: a slow build, or a loaded machine, takes longer to make it).
list_windows() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node, floating):
    if node.get("app_id") is not None or node.get("window") is not None:
        print(node.get("app_id"), "|", node.get("name"), "|", "floating" if floating else "tiled")
    for child in node.get("nodes", []): walk(child, floating)
    for child in node.get("floating_nodes", []): walk(child, True)
walk(json.load(sys.stdin), False)'
}
for _ in $(seq 100); do
  windows="$(list_windows)"
  [ "$(wc -l <<<"$windows")" -ge 2 ] && break
  sleep 0.1
done
sleep 0.5
windows="$(list_windows)"
kill "$pid" 2>/dev/null || true
echo "$windows"
failed=0
if grep -qx 'velmora | 起動するプログラム | floating' <<<"$windows" &&
   [ "$(wc -l <<<"$windows")" -eq 2 ]; then
  echo "ok: the chooser is velmora's own window, floating over the dialog"
else
  echo "FAILED: the chooser is not velmora's own floating window"; failed=1
fi
echo "$((1 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
