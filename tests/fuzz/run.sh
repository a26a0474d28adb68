#!/bin/sh
# Builds the search fuzzer (the match_fuzz target of tests/CMakeLists.txt)
# with clang in a tree of its own and runs it briefly. Inputs reach 40,000
# bytes, and a lead byte repeats them in front of themselves for 60 to
# 68 KB, so that files cross the search's first read (64 KB on the host).
# Usage: tests/fuzz/run.sh [seconds] [build dir]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-20}
out=${2:-"$root/build-fuzz"}
cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER="${CLANG:-clang}" -DCMAKE_CXX_COMPILER="${CLANGXX:-clang++}" \
  -DMERVOX_FUZZ=ON -DMERVOX_DOS=OFF -DMERVOX_WINDOWS=OFF >/dev/null
cmake --build "$out" --target match_fuzz -j"$(nproc)"
mkdir -p "$out/corpus"
out=$(cd "$out" && pwd)  # the fuzzer runs from inside it
cd "$out"
exec ./tests/match_fuzz -max_total_time="$seconds" -max_len=40000 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus"
