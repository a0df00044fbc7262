#!/bin/sh
# Builds the profile-store fuzzer (the fuzz preset: clang's libFuzzer with the sanitizers) and
# runs it:
#   fuzz/run.sh [SECONDS]    fuzz for SECONDS (default 60); findings land in build/fuzz/
#   fuzz/run.sh 0 FILE       run one input again (VELMORA_FUZZ_TRACE=1 prints every call)
# Needs clang and libclang-rt-14-dev. Only the store is instrumented for coverage; cIni and the
# code pages, whose loops over 32,767-byte buffers would dominate the time, get the sanitizers
# alone (src/platform/posix/store/CMakeLists.txt).
set -eu
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null
out="$root/build/fuzz"
mkdir -p "$out/corpus"
cd "$out"
if [ $# -gt 1 ]; then exec ./fuzz/store_fuzzer "$2"; fi
# New inputs go to build/fuzz/corpus; the seeds in fuzz/corpus stay as they are.
exec ./fuzz/store_fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 corpus "$root/fuzz/corpus"
