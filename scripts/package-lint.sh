#!/usr/bin/env bash
# Builds the Debian package from a configured build tree and checks it with lintian: no error and
# no warning may remain. Usage: scripts/package-lint.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
command -v lintian >/dev/null || { echo "not installed: lintian"; exit 77; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
deb="$(ls "$out"/*.deb)"
report="$(lintian --fail-on none "$deb" 2>&1 | grep -v '^running with root privileges' || true)"
if grep -qE '^[EW]: ' <<<"$report"; then
  echo "lintian found errors or warnings in $(basename "$deb"):"
  echo "$report"
  exit 1
fi
echo "$(basename "$deb"): lintian reports no error and no warning"
[ -z "$report" ] || echo "$report"
