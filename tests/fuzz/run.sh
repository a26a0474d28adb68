#!/bin/sh
# Builds the search fuzzer with clang++ (libFuzzer, ASan, UBSan) and runs it
# briefly. Usage: tests/fuzz/run.sh [seconds] [build dir]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-20}
out=${2:-"$root/build-fuzz"}
cxx=${CLANGXX:-clang++}
mkdir -p "$out/corpus"
out=$(cd "$out" && pwd)  # the fuzzer runs from inside it
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" -I"$root/platform" -I"$root/platform/host" -I"$root/tests/unit" \
  "$root/tests/fuzz/match_fuzz.cpp" \
  "$root/engine/template_set.cpp" "$root/engine/search.cpp" \
  "$root"/platform/host/*.cpp "$root/platform/console_text.cpp" \
  -o "$out/match_fuzz"
cd "$out"
exec ./match_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus"
