#!/usr/bin/env bash
# Installs the build tree under a temporary prefix and checks that velmora-winstate lands in the
# libexec folder, not on PATH, and that a program in the installed bin folder starts that one.
#   install_test.sh CMAKE BUILD_DIR LOCATOR BINDIR LIBEXECDIR
set -euo pipefail
cmake=$1 build=$2 locator=$3 bindir=$4 libexecdir=$5

prefix=$(mktemp -d /tmp/velmora-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
chmod 0755 "$prefix"

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/$libexecdir/velmora-winstate" ] || fail "no $libexecdir/velmora-winstate"
[ ! -e "$prefix/$bindir/velmora-winstate" ] || fail "velmora-winstate is on PATH ($bindir)"
if grep -q '^VELMORA_BUILD_QT:BOOL=ON' "$build/CMakeCache.txt"; then
  [ -x "$prefix/$bindir/velmora" ] || fail "no $bindir/velmora"
fi

# The stand-in for velmora, put where velmora is installed, finds the installed watcher and
# starts it (no X server there: it ends with 12).
cp "$locator" "$prefix/$bindir/velmora-locator"
output=$(DISPLAY=:64999 "$prefix/$bindir/velmora-locator" --launch 3)
expected="path $prefix/$libexecdir/velmora-winstate
started 12"
[ "$output" = "$expected" ] || fail "the installed program found: $output"
echo "installed: $bindir/velmora, $libexecdir/velmora-winstate; found from $bindir"
