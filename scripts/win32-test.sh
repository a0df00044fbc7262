#!/usr/bin/env bash
# Sets up wine (a fresh prefix, ANSI code page 932, an X server for the dialogs) and runs the
# presets win32-x64 and win32-x86: configure, build, and ctest, which starts every test program
# under wine through the toolchain's emulator. 32-bit runs where wine32 works.
# Usage: scripts/win32-test.sh [--no-install] [--arch x64|x86|both] [--jobs N]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
install=1
arch=both
jobs=8
while [ $# -gt 0 ]; do
  case "$1" in
    --no-install) install=0 ;;
    --arch) arch="$2"; shift ;;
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

# Each architecture: configure, build and test through its preset.
t3=$(now)
failed=0
summary=()
cd "$root"
for a in "${arches[@]}"; do
  log "building and testing $a (preset win32-$a)"
  log_file="$work/win32-$a.log"
  if cmake --preset "win32-$a" >"$log_file" 2>&1 &&
     cmake --build --preset "win32-$a" -j "$jobs" >>"$log_file" 2>&1; then
    set +e
    ctest --preset "win32-$a" -j "$jobs" >"$work/ctest-$a.log" 2>&1
    rc=$?
    set -e
    grep -E "tests passed|Test +#|FAILED|Failed" "$work/ctest-$a.log" | tail -n 40
    if [ $rc -ne 0 ]; then
      failed=1
      summary+=("$a: FAILED")
      grep -B5 -A40 "\*\*\*Failed\|Required regular expression not found" "$work/ctest-$a.log" | head -150 || true
    else
      summary+=("$a: $(grep -E 'tests passed' "$work/ctest-$a.log")")
    fi
  else
    failed=1
    summary+=("$a: build FAILED")
    tail -n 50 "$log_file"
  fi
done
t_run=$(( $(now) - t3 ))

printf '%s\n' "${summary[@]}"
log "times: install ${t_install}s, prefix ${t_prefix}s, build and tests ${t_run}s"
exit $failed
