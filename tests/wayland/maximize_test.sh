#!/usr/bin/env bash
# Under weston, whose headless back end leaves the title bar to the client (Qt draws one with a
# maximize button on every window), the dialog maximized as that button does it lives on at the
# screen's size, and comes back to its own size when restored. Without the guard weston ends
# the client (shown, not required).
# Usage: maximize_test.sh MAXIMIZE_PROBE
set -euo pipefail
probe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/compositor.sh"
work="$(mktemp -d)"
cleanup() { stop_compositor; rm -rf "$work"; }
trap cleanup EXIT
start_weston "$work"
trap cleanup EXIT

failed=0
result="$(QT_QPA_PLATFORM=wayland timeout 20 "$probe" 2>"$work/probe.log")" && code=0 || code=$?
expected="$(printf 'maximized 1 wider 1\nmaximized 0 size-kept 1 fixed 1')"
if [ "$code" -eq 0 ] && [ "$result" = "$expected" ]; then
  echo "ok: the dialog lived on maximized, and came back to its own, fixed size"
else
  echo "FAILED: the maximized dialog: exit $code, '$result'"; cat "$work/probe.log"
  failed=1
fi
unguarded="$(QT_QPA_PLATFORM=wayland timeout 20 "$probe" --unguarded 2>"$work/bare.log")" &&
  code=0 || code=$?
echo "without the guard: exit $code, '${unguarded//$'\n'/; }' $(grep -m1 -io 'protocol error.*' "$work/bare.log" || true)"
echo "$((1 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
