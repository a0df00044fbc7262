#!/usr/bin/env bash
# Cross-builds the core and the Win32 back end with MinGW-w64 and runs their test programs under
# wine (64-bit, and 32-bit where wine32 works) in a fresh prefix, with ANSI code page 932.
# Usage: scripts/win32-test.sh [--no-install] [--arch x64|x86|both] [--build-root DIR] [--jobs N]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
install=1
arch=both
build_root="$root/build"
jobs=8
while [ $# -gt 0 ]; do
  case "$1" in
    --no-install) install=0 ;;
    --arch) arch="$2"; shift ;;
    --build-root) build_root="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

log() { echo "win32-test: $*"; }
now() { date +%s; }

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Packages: the cross compilers, wine, an X server for the dialogs, GoogleTest's sources, and
# the Japanese locale that gives wine the code page 932.
install_packages() {
  local wanted=()
  for pkg in cmake make g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64 wine wine64 xvfb \
             googletest locales; do
    installed "$pkg" || wanted+=("$pkg")
  done
  local want32=0
  if ! installed wine32:i386; then want32=1; fi
  if [ ${#wanted[@]} -eq 0 ] && [ $want32 -eq 0 ]; then return 0; fi
  if [ $want32 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  log "installing: ${wanted[*]} $([ $want32 -eq 1 ] && echo wine32:i386)"
  $sudo apt-get update -qq
  if [ ${#wanted[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      "${wanted[@]}" >/dev/null
  fi
  if [ $want32 -eq 1 ]; then
    # Without it the 64-bit tests still run; the 32-bit ones are then left out.
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      wine32:i386 >/dev/null || log "wine32:i386 could not be installed"
  fi
}

ensure_locale() {
  if locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then return 0; fi
  $sudo sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
}

t0=$(now)
if [ $install -eq 1 ]; then
  install_packages
  ensure_locale
fi
t_install=$(( $(now) - t0 ))

case "$arch" in
  x64) arches=(x64) ;;
  x86) arches=(x86) ;;
  both) arches=(x64 x86) ;;
  *) echo "unknown architecture: $arch" >&2; exit 2 ;;
esac

# Build.
t1=$(now)
mkdir -p "$build_root"
for a in "${arches[@]}"; do
  toolchain="$root/cmake/toolchains/mingw-w64-$([ "$a" = x64 ] && echo x86_64 || echo i686).cmake"
  build="$build_root/win32-$a"
  log "building $a in $build"
  cmake -S "$root/cmake/win32" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WERROR=ON >"$build_root/win32-$a-configure.log" 2>&1 ||
    { cat "$build_root/win32-$a-configure.log"; exit 1; }
  cmake --build "$build" -j "$jobs" >"$build_root/win32-$a-build.log" 2>&1 ||
    { tail -50 "$build_root/win32-$a-build.log"; exit 1; }
done
t_build=$(( $(now) - t1 ))

# A prefix, an X server and a wineserver of our own, all gone at the end.
t2=$(now)
work="$(mktemp -d /tmp/velmora-wine-XXXXXX)"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=ja_JP.UTF-8
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { log "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
wineserver -w
t_prefix=$(( $(now) - t2 ))

# Run every test program; a pass needs exit code 0 and gtest's PASSED line with a count above 0
# (a 32-bit program that wine cannot run may still exit 0 having run nothing).
t3=$(now)
failed=0
summary=()
for a in "${arches[@]}"; do
  build="$build_root/win32-$a"
  while read -r program; do
    [ -n "$program" ] || continue
    out="$work/$a-$program.log"
    set +e
    (cd "$build" && timeout 900 wine "./$program.exe") >"$out" 2>&1
    rc=$?
    set -e
    passed="$(grep -E '^\[  PASSED  \] [0-9]+ test' "$out" | grep -oE '[0-9]+' | head -n1 || true)"
    if [ $rc -eq 0 ] && [ -n "$passed" ] && [ "$passed" -gt 0 ] && ! grep -q '^\[  FAILED  \]' "$out"; then
      summary+=("$a $program: $passed passed")
    else
      failed=1
      summary+=("$a $program: FAILED (exit $rc, passed ${passed:-none})")
      grep -E '^\[  FAILED  \]|Failure|error' "$out" | head -40 || true
      tail -n 20 "$out"
    fi
  done <"$build/test-programs.txt"
done
t_run=$(( $(now) - t3 ))

printf '%s\n' "${summary[@]}"
log "times: install ${t_install}s, build ${t_build}s, prefix ${t_prefix}s, tests ${t_run}s"
exit $failed
