#!/usr/bin/env bash
# Times velmora.exe's first paint under wine beside a bare Win32 window of the same controls
# (bench/win32/bare_win32_dialog.cpp), both started in one wine prefix with a warm (persistent)
# wineserver, in one private Xvfb, timed the same way (bench/startup/startup_probe: from the
# start to the first top-level window that is no longer one colour), in interleaved rounds;
# prints medians and the median of the paired (same round) ratios.
#
#   bench/win32-paint.sh [RUNS]        (default 20 rounds; 64-bit builds)
#
# VELMORA_BENCH_VARIANTS="NAME=EXE ..." adds other builds of velmora.exe to the same rounds (each
# in a folder of its own with the same VLM.INI), to compare changes side by side.
# Wine and MinGW-w64 come with scripts/win32-test.sh (run it once without --no-install).
set -euo pipefail

runs="${1:-20}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tools="$repo/build/startup-bench"
winbuild="$repo/build/win32-bench-x64"
triple=x86_64-w64-mingw32

# --- Packages and builds --------------------------------------------------------------------
"$repo/scripts/install-deps.sh" build qt bench-run
for tool in wine "$triple-g++-posix" "$triple-windres" Xvfb; do
  command -v "$tool" >/dev/null || {
    echo "win32-paint: $tool is missing (scripts/win32-test.sh installs wine and MinGW-w64)" >&2
    exit 1
  }
done
# velmora.exe as it ships: a release build of the 64-bit preset's toolchain.
cmake -S "$repo" -B "$winbuild" --toolchain "$repo/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$winbuild" --target velmora -j4 >/dev/null
cmake -S "$repo/bench/startup" -B "$tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tools" --target startup_probe -j4 >/dev/null

work="$(mktemp -d "${VELMORA_BENCH_DIR:-${TMPDIR:-/tmp}}/velmora-win32-paint.XXXXXX")"
xvfb_pid=""
keeper_pid=""
cleanup() {
  if [ -n "$keeper_pid" ]; then exec 9>&-; kill "$keeper_pid" 2>/dev/null || true; fi
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/app" "$work/bare" "$work/results"

# The baseline, linked as velmora.exe is (static runtime, the same manifest).
(cd "$repo/bench/win32" && "$triple-windres" bare_win32_dialog.rc -O coff -o "$work/bare/bare.res")
"$triple-g++-posix" -std=c++20 -O2 -municode -mwindows -DUNICODE -D_UNICODE \
  "$repo/bench/win32/bare_win32_dialog.cpp" "$work/bare/bare.res" \
  -static -static-libgcc -static-libstdc++ -o "$work/bare/bare_win32_dialog.exe"

# --- Display, prefix, wineserver ------------------------------------------------------------
# -br: a black root, so that an unpainted window is one colour; -noreset: the server stays as it
# is between the rounds (no keyboard or resource reset after each program leaves).
Xvfb -displayfd 3 -screen 0 1280x800x24 -br -noreset -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
# The Japanese locale gives wine the ANSI code page 932 and the Japanese fonts, as for the tests.
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=ja_JP.UTF-8
wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
wineserver -w
loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader="$(command -v wine)"
# Warm, as on a desktop where a wine program already runs: one wineserver for every round, and
# a console program that waits on its input all along, so that wine's desktop process and
# services stay too (the server ends them when the last program leaves, and the next program
# would start them again).
wineserver -p
mkfifo "$work/keep"
"$loader" cmd.exe <"$work/keep" >/dev/null 2>&1 &
keeper_pid=$!
exec 9>"$work/keep"

# --- The programs and their settings --------------------------------------------------------
program='C:\windows\system32\notepad.exe'
template="$program %1"
{
  for other in 'C:\Program Files\Editor\editor.exe' 'C:\Tools\viewer.exe'; do
    printf '[%s]\r\nFileNames0=C:\\users\\me\\hosts.txt\r\nMaxRecentFiles=10\r\n' "$other"
  done
  printf '[%s]\r\nCommandLine=%s\r\n' "$program" "$template"
  for i in $(seq 0 19); do printf 'FileNames%d=C:\\users\\me\\Documents\\report-%d.txt\r\n' "$i" "$i"; done
  printf 'MaxRecentFiles=20\r\nShortFileName=0\r\nUseCommand=0\r\nAutoClose=1\r\nWindowSize=0\r\n'
} >"$work/app/VLM.INI"
cp "$winbuild/velmora.exe" "$work/app/velmora.exe"
names=(velmora)
for variant in ${VELMORA_BENCH_VARIANTS:-}; do
  name="${variant%%=*}"
  mkdir -p "$work/app-$name"
  cp "${variant#*=}" "$work/app-$name/velmora.exe"
  cp "$work/app/VLM.INI" "$work/app-$name/VLM.INI"
  names+=("$name")
done
folder_of() { if [ "$1" = velmora ]; then echo "$work/app"; else echo "$work/app-$1"; fi; }

start_bare() { "$tools/startup_probe" -- "$loader" "$work/bare/bare_win32_dialog.exe" "$program"; }
start_velmora() { "$tools/startup_probe" -- "$loader" "$(folder_of "$1")/velmora.exe" "$template"; }

measure() {
  local name="$1" line
  shift
  if line="$("$@" 2>>"$work/results/$name.err")"; then
    echo "run=$run $line" >>"$work/results/$name"
  else
    echo failed >>"$work/results/$name.failed"
  fi
  sleep 0.2
}

# Warm-up (not counted): the file cache, wine's font cache, each program's first start.
for _ in 1 2; do
  start_bare >/dev/null 2>&1 || true
  for name in "${names[@]}"; do start_velmora "$name" >/dev/null 2>&1 || true; done
done

# Interleaved: every round starts each program once, the order turning from round to round.
rows=(bare "${names[@]}")
for run in $(seq 1 "$runs"); do
  count=${#rows[@]}
  for k in $(seq 0 $((count - 1))); do
    row="${rows[$(((run + k) % count))]}"
    if [ "$row" = bare ]; then measure bare start_bare; else measure "$row" start_velmora "$row"; fi
  done
done

# --- Results --------------------------------------------------------------------------------
# value_of FILE KEY: the KEY= values of FILE's lines, each with its round: "run value".
value_of() { sed -n "s/^run=\([0-9]*\) .*\b$2=\([0-9.]*\).*/\1 \2/p" "$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "none"; else if (NR % 2) printf "%.2f\n", v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# paired A B: the median over the rounds that measured both of A's paint / B's paint.
paired() {
  join <(value_of "$work/results/$1" paint_ms | sort -k1,1) \
    <(value_of "$work/results/$2" paint_ms | sort -k1,1) |
    awk '$3 > 0 { printf "%.4f\n", $2 / $3 }' | median
}

echo "win32-paint: $runs rounds, wine $(wine --version), load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-14s %10s %10s %8s %16s\n' program map_ms paint_ms failed "paired / bare"
bare_paint="$(value_of "$work/results/bare" paint_ms | cut -d' ' -f2 | median)"
for row in "${rows[@]}"; do
  file="$work/results/$row"
  [ -s "$file" ] || { echo "$row: no measurement ($(head -n3 "$file.err" 2>/dev/null))"; continue; }
  map="$(value_of "$file" map_ms | cut -d' ' -f2 | median)"
  paint="$(value_of "$file" paint_ms | cut -d' ' -f2 | median)"
  failed=0
  [ ! -f "$file.failed" ] || failed="$(wc -l <"$file.failed")"
  ratio=1.00
  [ "$row" = bare ] || ratio="$(paired "$row" bare)"
  printf '%-14s %10s %10s %8s %16s\n' "$row" "$map" "$paint" "$failed" "$ratio"
done
for row in "${names[@]}"; do
  [ -s "$work/results/$row" ] || continue
  ratio="$(paired "$row" bare)"
  met="$(awk -v r="$ratio" 'BEGIN { print (r <= 1.2 ? "met" : "missed") }')"
  echo "target: first paint $row / bare Win32 (<= 1.2): paired $ratio, of medians $(awk -v a="$(value_of "$work/results/$row" paint_ms | cut -d' ' -f2 | median)" -v b="$bare_paint" 'BEGIN { printf "%.2f", a / b }'): $met"
done
