#!/bin/sh
# Builds everything and runs every test: the unit and end-to-end tests on the
# host, the same again under AddressSanitizer and UBSan, the suites inside
# DOSBox, and a short fuzzing run.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DMERVOX_SANITIZE=ON -DMERVOX_DOS=OFF -DMERVOX_WINDOWS=OFF
cmake --build "$root/build-sanitize" -j"$jobs"
ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs" -LE dosbox

if [ -x "$root/tests/fuzz/run.sh" ]; then
  "$root/tests/fuzz/run.sh"
fi
