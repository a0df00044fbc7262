#!/bin/sh
# Builds the profile-store fuzzer with clang's libFuzzer and runs it:
#   fuzz/run.sh [SECONDS]    fuzz for SECONDS (default 60); findings land in build/fuzz/
#   fuzz/run.sh 0 FILE       run one input again (VELMORA_FUZZ_TRACE=1 prints every call)
# Needs clang and libclang-rt-14-dev. Only the store is instrumented for coverage; cIni and the
# code pages, whose loops over 32,767-byte buffers would dominate the time, get the sanitizers
# alone.
set -eu
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/fuzz"
mkdir -p "$out/corpus" "$out/objects"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
build() {  # build FLAGS SOURCE...
  flags="$1"
  shift
  for source in "$@"; do
    object="$out/objects/$(basename "$source" .cpp).o"
    # shellcheck disable=SC2086
    clang++ -std=c++20 -O1 -g $sanitizers $flags -I"$root/src" -I"$root/tests" -c "$source" \
      -o "$object"
  done
}
build "-fsanitize=fuzzer-no-link" \
  "$root/fuzz/store_fuzzer.cpp" \
  "$root"/src/platform/posix/Ini*.cpp \
  "$root"/src/platform/posix/Profile*.cpp \
  "$root/src/platform/posix/StoreFiles.cpp" \
  "$root/src/platform/posix/PosixProfileStore.cpp"
build "" \
  "$root/src/platform/posix/IconvCodePage.cpp" \
  "$root/src/platform/posix/Utf8.cpp" \
  "$root/src/settings/cIni.cpp" \
  "$root/tests/fakes/FakeCodePage.cpp"
# shellcheck disable=SC2086
clang++ $sanitizers -fsanitize=fuzzer "$out"/objects/*.o -o "$out/store_fuzzer"
cd "$out"
if [ $# -gt 1 ]; then exec ./store_fuzzer "$2"; fi
# New inputs go to build/fuzz/corpus; the seeds in fuzz/corpus stay as they are.
exec ./store_fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 corpus "$root/fuzz/corpus"
