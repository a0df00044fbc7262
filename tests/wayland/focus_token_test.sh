#!/usr/bin/env bash
# Under a headless sway (xdg-activation-v1), OK pressed with Return hands the started program a
# fresh focus token in XDG_ACTIVATION_TOKEN, never the one Velmora itself was started with.
# Usage: focus_token_test.sh VELMORA
set -euo pipefail
velmora="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/compositor.sh"
command -v wtype >/dev/null || left_out "wtype is not installed (the focus-token run)"
work="$(mktemp -d)"
cleanup() { stop_compositor; rm -rf "$work"; }
trap cleanup EXIT
start_sway "$work"
trap cleanup EXIT
cp "$velmora" "$work/velmora"

# The started program writes down the token it was given (or "none").
template="/bin/sh -c \"printf '%s' \\\"\${XDG_ACTIVATION_TOKEN:-none}\\\" > $work/token\" %1"
XDG_ACTIVATION_TOKEN=velmoras-own QT_QPA_PLATFORM=wayland "$work/velmora" "$template" \
  > "$work/velmora.log" 2>&1 &
pid=$!
wait_for_sway_window velmora || { echo "no Velmora window"; cat "$work/velmora.log"; exit 1; }
wtype -s 500 -k Return -s 300
for _ in $(seq 50); do [ -s "$work/token" ] && break; sleep 0.1; done
kill "$pid" 2>/dev/null || true
token="$(cat "$work/token" 2>/dev/null || echo "(not started)")"
echo "the started program's token: $token"
failed=0
if [ -n "$token" ] && [ "$token" != none ] && [ "$token" != velmoras-own ] &&
   [ "$token" != "(not started)" ]; then
  echo "ok: the program got a fresh token from the compositor"
else
  echo "FAILED: the program got no fresh token"; failed=1
fi
echo "$((1 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
