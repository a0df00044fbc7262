#!/bin/sh
# Builds the profile-store fuzzer (the fuzz preset: clang's libFuzzer with the sanitizers) and
# runs it:
#   fuzz/run.sh [SECONDS]              fuzz for SECONDS (default 60) on inputs up to 16 KiB
#   fuzz/run.sh --large[=MB] [SECONDS] fuzz files of megabytes: inputs up to MB MiB (default 8,
#                                      at most 16), seeds of megabytes among them
#   fuzz/run.sh 0 FILE                 run one input again (VELMORA_FUZZ_TRACE=1 prints every call)
# Length control is off (-len_control=0), so long inputs are tried from the start, and value
# profiles guide the mutations towards the comparisons of the parser. The seeds are realistic
# settings files made by fuzz/make-seeds.py at each run (Japanese in code page 932 and UTF-8,
# UTF-16LE with its mark, CRLF, LF and CR, long lines, many sections), with the ones in
# fuzz/corpus. Needs clang, libclang-rt-14-dev and python3. Only the store is instrumented for
# coverage; cIni and the code pages, whose loops over 32,767-byte buffers would dominate the
# time, get the sanitizers alone (src/platform/posix/store/CMakeLists.txt).
set -eu
large=0
megabytes=8
case "${1:-}" in
  --large) large=1; shift ;;
  --large=*) large=1; megabytes="${1#--large=}"; shift ;;
esac
case "$megabytes" in
  ''|*[!0-9]*) echo "fuzz/run.sh: --large=MB takes a number of MiB" >&2; exit 2 ;;
esac
if [ "$megabytes" -lt 1 ] || [ "$megabytes" -gt 16 ]; then
  echo "fuzz/run.sh: --large=MB takes 1 to 16 MiB (the fuzzer's files end at 16 MiB)" >&2
  exit 2
fi
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${VELMORA_JOBS:-$(nproc)}" >/dev/null
out="$root/build/fuzz"
cd "$out"
if [ $# -gt 1 ]; then exec ./fuzz/store_fuzzer "$2"; fi
# New inputs go to build/fuzz/corpus (build/fuzz/corpus-large for the large run, which grows by
# about a gigabyte in a quarter of an hour: remove it to start afresh); the seeds stay as they
# are.
if [ "$large" = 1 ]; then
  corpus="$out/corpus-large"
  seeds="$out/seeds-large"
  python3 "$root/fuzz/make-seeds.py" --large "$seeds" >/dev/null
  maxLen=$((megabytes * 1048576))
  limits="-timeout=120 -rss_limit_mb=8192 -malloc_limit_mb=8192"
else
  corpus="$out/corpus"
  seeds="$out/seeds"
  python3 "$root/fuzz/make-seeds.py" "$seeds" >/dev/null
  maxLen=16384
  limits="-timeout=10 -rss_limit_mb=4096"
fi
mkdir -p "$corpus"
# shellcheck disable=SC2086
exec ./fuzz/store_fuzzer -max_total_time="$seconds" -max_len="$maxLen" -len_control=0 \
  -use_value_profile=1 $limits -print_final_stats=1 "$corpus" "$seeds" "$root/fuzz/corpus"
