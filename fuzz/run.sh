#!/bin/sh
# Builds the profile-store fuzzer (the fuzz preset: clang's libFuzzer with the sanitizers) and
# runs it: fuzz/run.sh [seconds] (default 60). Needs clang and libclang-rt-14-dev. New inputs and
# findings land in build/fuzz/.
set -eu
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null
out="$root/build/fuzz"
mkdir -p "$out/corpus"
cd "$out"
# New inputs go to build/fuzz/corpus; the seeds in fuzz/corpus stay as they are.
exec ./fuzz/store_fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 corpus "$root/fuzz/corpus"
