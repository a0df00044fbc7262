#!/usr/bin/env bash
# Times Velmora's start-up (to its first mapped and first painted window) beside rofi, dmenu and
# a plain Qt Widgets dialog of the same controls, and its OK-to-exec beside the plain dialog's and
# a bare posix_spawn, all in one private Xvfb; the same through a resident velmora (velmora
# --server, started once), and that server's idle memory; prints tables of medians and their
# ratios, and last one line per target: the ratio measured and whether it is met.
#
#   bench/startup.sh [RUNS]        (default 20 runs; VELMORA_BENCH_DIR: parent of the temp folder)
#
# VELMORA_BENCH_VARIANTS="NAME=BINARY ..." adds other builds of velmora to the same interleaved
# runs (each in a folder of its own with the same VLM.INI, with the velmora-dialog.so found beside
# BINARY, and a resident server of its own), to compare techniques side by side.
set -euo pipefail

runs="${1:-20}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tools="$repo/build/startup-bench"

# --- Packages -------------------------------------------------------------------------------
# rofi, dmenu (suckless-tools), Xvfb and XTEST's headers are the bench-run group.
"$repo/scripts/install-deps.sh" build qt bench-run

# --- Builds ---------------------------------------------------------------------------------
(cd "$repo" && cmake --preset release >/dev/null && cmake --build --preset release -j4 >/dev/null)
cmake -S "$repo/bench/startup" -B "$tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tools" -j4 >/dev/null

# --- Private display and folders ------------------------------------------------------------
work="$(mktemp -d "${VELMORA_BENCH_DIR:-${TMPDIR:-/tmp}}/velmora-startup.XXXXXX")"
xvfb_pid=""
server_pid=""
variant_servers=()
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  for pid in "${variant_servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/runtime" "$work/home" "$work/app" "$work/results"
chmod 700 "$work/runtime"
# -br: a black root, so that an unpainted window (background None) is one colour.
# -noreset: without it the server resets whenever its last client leaves, which is after every
# measurement; its keyboard is then new at each run's first key, the client is sent a keyboard
# change and fetches the whole keymap again before it sees the key. That is no part of what a
# user at a running desktop waits for, and it made OK-to-exec several times what it is.
Xvfb -displayfd 3 -screen 0 1280x800x24 -br -noreset -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8
# Debian's default PATH, so that rofi's run list (it scans PATH) is the same on every machine.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
unset WAYLAND_DISPLAY DESKTOP_STARTUP_ID

# A copy of the binary, so that its VLM.INI (beside it) is ours. The template names the recorder,
# whose section holds a 20-file history that the start loads. Variants get folders of their own.
cp "$repo/build/release/velmora" "$work/app/velmora"
variants=()
for variant in ${VELMORA_BENCH_VARIANTS:-}; do
  name="${variant%%=*}"
  mkdir -p "$work/app-$name" "$work/app-r-$name" "$work/runtime-$name"
  chmod 700 "$work/runtime-$name"
  # The command loads its dialog module from its build tree (RUNPATH) unless LD_LIBRARY_PATH
  # names another folder first: a variant without its own module would run this build's.
  module="$(dirname "${variant#*=}")/velmora-dialog.so"
  [ -f "$module" ] || { echo "variant $name: no $module beside its velmora" >&2; exit 1; }
  for folder in "$work/app-$name" "$work/app-r-$name"; do
    cp "${variant#*=}" "$folder/velmora"
    cp "$module" "$folder/velmora-dialog.so"
  done
  variants+=("$name")
done
# in_variant NAME COMMAND...: runs COMMAND with the variant's own dialog module (and its own
# server's folder for the resident rows).
in_variant() {
  local name="$1"
  shift
  LD_LIBRARY_PATH="$work/app-$name" XDG_RUNTIME_DIR="$work/runtime-$name" "$@"
}
# The resident velmora: a copy of its own with the same VLM.INI; its clients are that copy too
# (a server serves only the program file it runs).
mkdir -p "$work/app-resident"
cp "$repo/build/release/velmora" "$work/app-resident/velmora"
recorder="$tools/stamp_recorder"
template="$recorder %1"
stamp="$work/stamp"
# recorder_section [KEY]: the recorder's section, without the line of KEY, in the form OK leaves
# it: the last of the file, its template first, every history entry and option present (OK
# re-commits the history as it stands). A missing AutoClose (1 when missing) is the same dialog,
# but OK then writes the key and so the file.
recorder_section() {
  {
    echo "[$recorder]"
    echo "CommandLine=$template"
    for i in $(seq 0 19); do echo "FileNames$i=$work/home/documents/report-$i.txt"; done
    echo "MaxRecentFiles=20"
    echo "ShortFileName=0"
    echo "UseCommand=0"
    echo "AutoClose=1"
    echo "WindowSize=0"
  } | grep -v "^${1:-none}="
}
other_sections() {
  for program in /usr/bin/gimp /usr/bin/mousepad /usr/bin/xdg-open; do
    echo "[$program]"
    echo "FileNames0=/etc/hosts"
    echo "MaxRecentFiles=10"
  done
}
# write_ini [KEY]: the settings file of four programs, the recorder's section last (without KEY).
write_ini() {
  {
    other_sections
    recorder_section "${1:-}"
  } >"$work/app/VLM.INI"
  for name in "${variants[@]}"; do
    cp "$work/app/VLM.INI" "$work/app-$name/VLM.INI"
    cp "$work/app/VLM.INI" "$work/app-r-$name/VLM.INI"
  done
  cp "$work/app/VLM.INI" "$work/app-resident/VLM.INI"
}
write_ini

# Settings files of other sizes, to see how the start grows with the file: VELMORA_BENCH_SIZES
# lists the programs in the file (default "1 1004 10004"; empty: none). 1 is the recorder's
# section alone; above 4, the four above and programs each with a CommandLine and a history of
# 100 (10,004 programs make about 59 MB).
sizes="${VELMORA_BENCH_SIZES-1 1004 10004}"
for size in $sizes; do
  mkdir -p "$work/app-$size"
  cp "$repo/build/release/velmora" "$work/app-$size/velmora"
  if [ "$size" -le 4 ]; then
    recorder_section >"$work/app-$size/VLM.INI"
    continue
  fi
  {
    other_sections
    awk -v n=$((size - 4)) 'BEGIN {
      for (p = 0; p < n; p++) {
        printf "[/opt/programs/tool-%d/bin/tool]\r\n", p
        printf "CommandLine=\"/opt/programs/tool-%d/bin/tool\" --open %%1\r\n", p
        for (e = 0; e < 100; e++) {
          printf "FileNames%d=/home/user/documents/project-%d/file-%d.txt\r\n", e, p, e
        }
        printf "MaxRecentFiles=100\r\nShortFileName=0\r\nUseCommand=0\r\nAutoClose=1\r\nWindowSize=0\r\n"
      }
    }'
    recorder_section
  } >"$work/app-$size/VLM.INI"
done

# Each variant also starts over each of these files (rows v_NAME_SIZE), to compare builds where
# the file is large.
for name in "${variants[@]}"; do
  for size in $sizes; do
    mkdir -p "$work/app-$name-$size"
    cp "$work/app-$name/velmora" "$work/app-$name/velmora-dialog.so" "$work/app-$name-$size/"
    cp "$work/app-$size/VLM.INI" "$work/app-$name-$size/VLM.INI"
  done
done

# The server starts once, in this session (the same display, home and locale as its clients),
# and stays for every run; what it logs (a client that went away) is kept to count its work.
"$work/app-resident/velmora" --server 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 200); do
  [ -S "$XDG_RUNTIME_DIR/velmora/socket" ] && break
  sleep 0.05
done
[ -S "$XDG_RUNTIME_DIR/velmora/socket" ] || { echo "velmora --server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
# Each variant's server, in a runtime folder of its own (one socket each).
for name in "${variants[@]}"; do
  in_variant "$name" "$work/app-r-$name/velmora" --server 2>"$work/server-$name.log" &
  variant_servers+=($!)
  for _ in $(seq 200); do
    [ -S "$work/runtime-$name/velmora/socket" ] && break
    sleep 0.05
  done
  [ -S "$work/runtime-$name/velmora/socket" ] || { echo "velmora --server ($name) did not start" >&2; exit 1; }
done

document="$work/home/documents/report-0.txt"
start_velmora() { "$tools/startup_probe" -- "$work/app/velmora" "$template"; }
start_rofi() { "$tools/startup_probe" -- rofi -show run; }
start_dmenu() { "$tools/startup_probe" --stdin-line -- dmenu; }
start_bareqt() { "$tools/startup_probe" -- "$tools/bare_qt_dialog"; }
start_size() { "$tools/startup_probe" -- "$work/app-$1/velmora" "$template"; }
# Through the server: the probe starts the velmora command, the server maps and paints the
# dialog (the probe watches the whole screen), and the probe's end of the command closes it.
start_resident() { "$tools/startup_probe" -- "$work/app-resident/velmora" "$template"; }
# press_in FOLDER: OK-to-exec of the velmora in FOLDER; the line ends with rewritten=1 when OK
# replaced the VLM.INI there (a new inode or a new modification time), else rewritten=0.
press_in() {
  local ini="$1/VLM.INI" before line
  before="$(stat -c '%i %y' "$ini")"
  line="$(VELMORA_BENCH_STAMP="$stamp" "$tools/startup_probe" --press-return "$stamp" -- \
    "$1/velmora" "$template")" || return 1
  if [ "$(stat -c '%i %y' "$ini")" = "$before" ]; then
    echo "$line rewritten=0"
  else
    echo "$line rewritten=1"
  fi
}
press_velmora() { press_in "$work/app"; }
press_resident() { press_in "$work/app-resident"; }
press_velmora_write() {
  write_ini AutoClose
  press_velmora
}
press_bareqt() {
  VELMORA_BENCH_STAMP="$stamp" "$tools/startup_probe" --press-return "$stamp" -- \
    "$tools/bare_qt_dialog" "$recorder" "$document"
}
bare_spawn() { "$tools/spawn_baseline" "$stamp" "$recorder" "$document"; }
# start_variant NAME, press_variant NAME: the same as for velmora, with that build.
start_variant() { in_variant "$1" "$tools/startup_probe" -- "$work/app-$1/velmora" "$template"; }
press_variant() { in_variant "$1" press_in "$work/app-$1"; }
start_resident_variant() { in_variant "$1" "$tools/startup_probe" -- "$work/app-r-$1/velmora" "$template"; }
press_resident_variant() { in_variant "$1" press_in "$work/app-r-$1"; }
start_variant_size() { in_variant "$1" start_size "$1-$2"; }

# One measurement into results/NAME, its line marked with the round (run=N, the loop's); a
# failed one is counted, not fatal.
measure() {
  local name="$1"
  shift
  local line
  if line="$("$@" 2>>"$work/results/$name.err")"; then
    echo "run=${run:-0} $line" >>"$work/results/$name"
  else
    echo "failed" >>"$work/results/$name.failed"
  fi
  sleep 0.1
}

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
# Warm-up (not counted): file caches, font caches, rofi's first scan of PATH.
for f in start_velmora start_rofi start_dmenu start_bareqt press_velmora_write press_velmora \
  press_bareqt bare_spawn start_resident press_resident; do "$f" >/dev/null 2>&1 || true; done
for name in "${variants[@]}"; do
  start_variant "$name" >/dev/null 2>&1 || true
  press_variant "$name" >/dev/null 2>&1 || true
  start_resident_variant "$name" >/dev/null 2>&1 || true
  press_resident_variant "$name" >/dev/null 2>&1 || true
done
for size in $sizes; do start_size "$size" >/dev/null 2>&1 || true; done
for name in "${variants[@]}"; do
  for size in $sizes; do start_variant_size "$name" "$size" >/dev/null 2>&1 || true; done
done
rm -f "$work/results/"*

# Each entry: a result name and the command that measures it once.
starters=("velmora start_velmora" "rofi start_rofi" "dmenu start_dmenu" "bareqt start_bareqt"
  "resident start_resident")
for name in "${variants[@]}"; do
  starters+=("v_$name start_variant $name" "resident_$name start_resident_variant $name")
done
for size in $sizes; do starters+=("velmora_$size start_size $size"); done
for name in "${variants[@]}"; do
  for size in $sizes; do starters+=("v_${name}_$size start_variant_size $name $size"); done
done
pressers=("ok_velmora press_velmora" "ok_bareqt press_bareqt" "ok_spawn bare_spawn"
  "ok_resident press_resident")
for name in "${variants[@]}"; do
  pressers+=("okv_$name press_variant $name" "okr_$name press_resident_variant $name")
done
for run in $(seq "$runs"); do
  # The order of the starts turns each run, so that none always follows the same one.
  for k in $(seq 0 $((${#starters[@]} - 1))); do
    # shellcheck disable=SC2086
    measure ${starters[$(((run + k) % ${#starters[@]}))]}
  done
  measure ok_write press_velmora_write
  write_ini
  for k in $(seq 0 $((${#pressers[@]} - 1))); do
    # shellcheck disable=SC2086
    measure ${pressers[$(((run + k) % ${#pressers[@]}))]}
  done
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
# The server's memory between dialogs, after all of them: resident now, and its peak.
sleep 1
server_rss_kb="$(awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status" 2>/dev/null || echo 0)"
server_hwm_kb="$(awk '/^VmHWM:/ { print $2 }' "/proc/$server_pid/status" 2>/dev/null || echo 0)"
# Each first-paint run through the server ends with its client killed, which the server logs:
# fewer lines than runs (warm-up included) mean that some clients showed the dialog themselves.
served_paints="$(grep -c 'went away' "$work/server.log" || true)"

# --- Table ----------------------------------------------------------------------------------
# values NAME KEY: the KEY values of the runs of NAME, one per line.
values() {
  [ -f "$work/results/$1" ] || return 0
  tr ' ' '\n' <"$work/results/$1" | sed -n "s/^$2=//p" | grep -v none || true
}
# median NAME KEY [DIVISOR [FORMAT]]: the median of the values, each divided by DIVISOR, printed
# to one decimal for the tables; exact NAME KEY: unrounded, for the ratios.
median() {
  values "$1" "$2" | sort -g | awk -v d="${3:-1}" -v f="${4:-%.1f}" '
    { v[NR] = $1 / d }
    END {
      if (NR == 0) { print "n/a"; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf f, m
    }'
}
exact() { median "$1" "$2" 1 "%.6g"; }
spread() {
  values "$1" "$2" | sort -g | awk -v d="${3:-1}" '
    { v[NR] = $1 / d } END { if (NR) printf "%.1f-%.1f", v[1], v[NR] }'
}
count() { [ -f "$work/results/$1" ] && wc -l <"$work/results/$1" || echo 0; }
failed() { [ -f "$work/results/$1.failed" ] && wc -l <"$work/results/$1.failed" || echo 0; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
# paired A B KEY: the median over the runs of A's KEY / B's KEY in the same run (the programs of
# one run are measured within seconds of each other, so a change in the machine's load weighs
# on both sides of each ratio).
paired() {
  awk -v key="$3" '
    function value(   i, kv) {
      for (i = 1; i <= NF; i++) {
        split($i, kv, "=")
        if (kv[1] == key) return kv[2]
      }
      return "none"
    }
    function round(   i) {
      for (i = 1; i <= NF; i++) if ($i ~ /^run=/) return substr($i, 5)
      return ""
    }
    NR == FNR { v = value(); if (v != "none") a[round()] = v; next }
    { v = value(); r = round(); if (v != "none" && (r in a) && v > 0) q[++n] = a[r] / v }
    END {
      if (n == 0) { print "n/a"; exit }
      for (i = 2; i <= n; i++) { x = q[i]; for (j = i - 1; j >= 1 && q[j] > x; j--) q[j + 1] = q[j]; q[j + 1] = x }
      printf "%.6g", (n % 2) ? q[(n + 1) / 2] : (q[n / 2] + q[n / 2 + 1]) / 2
    }' "$work/results/$1" "$work/results/$2" 2>/dev/null || echo "n/a"
}
# rewrites NAME: in how many runs of NAME OK replaced the VLM.INI.
rewrites() { values "$1" rewritten | awk '{ n += $1 } END { print n + 0 }'; }

echo
echo "Start-up and OK-to-exec, $runs runs, Xvfb $DISPLAY 1280x800x24, no window manager"
echo "velmora: $(cd "$repo" && git rev-parse --short HEAD 2>/dev/null || echo '?') (Release)," \
  "Qt $(dpkg-query -W -f='${Version}' libqt6core6 2>/dev/null || echo '?')," \
  "rofi $(rofi -version 2>/dev/null | sed -n 's/^Version: //p'), dmenu $(dmenu -v 2>&1 | sed 's/^dmenu-//')"
echo "load average before: $load_before, after: $load_after ($(nproc) cores)"
for size in $sizes; do
  echo "v$size: velmora with a VLM.INI of $size programs ($(($(stat -c %s "$work/app-$size/VLM.INI") / 1000000)) MB)"
done
echo
rows=(velmora rofi dmenu bareqt resident)
label() {
  case "$1" in
    bareqt) echo "bare Qt" ;;
    v_*) echo "${1#v_}" ;;
    resident_*) echo "${1#resident_} resident" ;;
    velmora_*) echo "v${1#velmora_}" ;;
    *) echo "$1" ;;
  esac
}
for name in "${variants[@]}"; do rows+=("v_$name" "resident_$name"); done
for size in $sizes; do rows+=("velmora_$size"); done
for name in "${variants[@]}"; do
  for size in $sizes; do rows+=("v_${name}_$size"); done
done
printf "%-16s %4s %4s %19s %19s %19s\n" program runs fail "map ms" "first paint ms" "peak RSS MB"
for name in "${rows[@]}"; do
  printf "%-16s %4s %4s %19s %19s %19s\n" "$(label "$name")" "$(count "$name")" "$(failed "$name")" \
    "$(median "$name" map_ms) ($(spread "$name" map_ms))" \
    "$(median "$name" paint_ms) ($(spread "$name" paint_ms))" \
    "$(median "$name" rss_kb 1024) ($(spread "$name" rss_kb 1024))"
done
ratios() {
  printf "%-26s %19s %19s %19s\n" "$(label "$1") / $(label "$2")" \
    "$(ratio "$(exact "$1" map_ms)" "$(exact "$2" map_ms)")" \
    "$(ratio "$(exact "$1" paint_ms)" "$(exact "$2" paint_ms)")" \
    "$(ratio "$(exact "$1" rss_kb)" "$(exact "$2" rss_kb)")"
}
ratios velmora rofi
ratios velmora dmenu
ratios velmora bareqt
ratios resident rofi
ratios resident velmora
for name in "${variants[@]}"; do
  ratios "v_$name" velmora
  ratios "resident_$name" resident
done
for size in $sizes; do ratios "velmora_$size" velmora; done
for name in "${variants[@]}"; do
  for size in $sizes; do ratios "v_${name}_$size" "velmora_$size"; done
done
echo
printf "%-36s %4s %4s %20s %8s %9s\n" "OK-to-exec (Return sent -> exec)" runs fail "ms (min-max)" \
  "/ spawn" rewritten
# ok_row LABEL NAME: the OK-to-exec of NAME, and for velmora in how many runs OK wrote VLM.INI.
ok_row() {
  local written="-"
  case "$2" in ok_write | ok_velmora | ok_resident | okv_* | okr_*) written="$(rewrites "$2")" ;; esac
  printf "%-36s %4s %4s %20s %8s %9s\n" "$1" "$(count "$2")" "$(failed "$2")" \
    "$(median "$2" ok_ms) ($(spread "$2" ok_ms))" \
    "$(ratio "$(exact "$2" ok_ms)" "$(exact ok_spawn ok_ms)")" "$written"
}
ok_row "velmora, VLM.INI rewritten" ok_write
ok_row "velmora, VLM.INI left alone" ok_velmora
ok_row "velmora resident, VLM.INI left alone" ok_resident
ok_row "bare Qt dialog" ok_bareqt
for name in "${variants[@]}"; do
  ok_row "$name, VLM.INI left alone" "okv_$name"
  ok_row "$name resident, VLM.INI left alone" "okr_$name"
done
ok_row "bare posix_spawn -> exec" ok_spawn
echo
echo "resident: peak RSS above is the velmora command's own; the server's, idle after every run:" \
  "$((server_rss_kb / 1024)) MB resident ($((server_hwm_kb / 1024)) MB at its peak);" \
  "$served_paints of $(($(count resident) + 1)) first-paint clients served by it (warm-up included)"
for name in "${variants[@]}"; do
  echo "resident $name: $(grep -c 'went away' "$work/server-$name.log" || true) of" \
    "$(($(count "resident_$name") + 1)) first-paint clients served by its server"
done
for name in ok_velmora ok_resident "${variants[@]/#/okv_}" "${variants[@]/#/okr_}"; do
  if [ "$(rewrites "$name")" -gt 0 ]; then
    echo "warning: OK rewrote the VLM.INI that it should leave alone ($name): that row includes a commit"
  fi
done
if [ -n "${VELMORA_BENCH_KEEP:-}" ]; then
  mkdir -p "$VELMORA_BENCH_KEEP"
  cp "$work/results/"* "$VELMORA_BENCH_KEEP/"
  echo "raw results copied to $VELMORA_BENCH_KEEP"
fi

# --- Targets, one line each, last -----------------------------------------------------------
echo
# target WHAT A B KEY LIMIT: the paired ratio of A to B (judged against LIMIT), and beside it
# the ratio of their medians.
target() {
  awk -v p="$(paired "$2" "$3" "$4")" -v a="$(exact "$2" "$4")" -v b="$(exact "$3" "$4")" \
    -v limit="$5" -v what="$1" 'BEGIN {
    if (p == "n/a") { printf "%-40s n/a (not measured)\n", what; exit }
    printf "%-40s %.2f paired, %.2f of medians (target %.2f): %s\n", what, p,
      (b > 0) ? a / b : 0, limit, (p <= limit) ? "met" : "not met" }'
}
target "first paint cold, velmora / bare Qt" velmora bareqt paint_ms 1.1
target "first paint resident, velmora / rofi" resident rofi paint_ms 0.2
target "OK-to-exec cold, velmora / spawn" ok_velmora ok_spawn ok_ms 3
target "OK-to-exec resident, velmora / spawn" ok_resident ok_spawn ok_ms 2
for name in "${variants[@]}"; do
  target "OK-to-exec resident, $name / spawn" "okr_$name" ok_spawn ok_ms 2
done
target "first paint, 10,004 / 1 program" velmora_10004 velmora_1 paint_ms 1.3
for name in "${variants[@]}"; do
  target "first paint, 10,004 / 1 program, $name" "v_${name}_10004" "v_${name}_1" paint_ms 1.3
done
target "peak RSS cold, velmora / bare Qt" velmora bareqt rss_kb 1.2
awk -v kb="$server_rss_kb" 'BEGIN {
  printf "%-40s %.1f MB (target 40.0 MB): %s\n", "idle memory, velmora --server", kb / 1024,
    (kb > 0 && kb / 1024 <= 40) ? "met" : "not met" }'
