#!/bin/sh
# Builds the profile-store fuzzer with clang's libFuzzer and runs it: fuzz/run.sh [seconds]
# (default 60). Needs clang and libclang-rt-14-dev. Findings land in build/fuzz/.
set -eu
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/fuzz"
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" -I"$root/tests" \
  "$root/fuzz/store_fuzzer.cpp" \
  "$root/src/platform/posix/IniText.cpp" \
  "$root/src/platform/posix/IniImage.cpp" \
  "$root/src/platform/posix/IniSection.cpp" \
  "$root/src/platform/posix/IniLayout.cpp" \
  "$root/src/platform/posix/IniSource.cpp" \
  "$root/src/platform/posix/ProfileBuffers.cpp" \
  "$root/src/platform/posix/ProfileFiles.cpp" \
  "$root/src/platform/posix/StoreFiles.cpp" \
  "$root/src/platform/posix/PosixProfileStore.cpp" \
  "$root/src/platform/posix/IconvCodePage.cpp" \
  "$root/src/platform/posix/Utf8.cpp" \
  "$root/src/settings/cIni.cpp" \
  "$root/tests/fakes/FakeCodePage.cpp" \
  -o "$out/store_fuzzer"
cd "$out"
# New inputs go to build/fuzz/corpus; the seeds in fuzz/corpus stay as they are.
[ $# -gt 1 ] && exec ./store_fuzzer "$2"
exec ./store_fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 corpus "$root/fuzz/corpus"
