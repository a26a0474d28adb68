#!/bin/sh
# Builds everything and runs every test: the unit, end-to-end, fault,
# DOSBox, wine and distribution tests; then the host tests alone (unit,
# end-to-end on the host, fault, game port) again under AddressSanitizer and
# UBSan; and a short fuzzing run.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DMERVOX_SANITIZE=ON -DMERVOX_DOS=OFF -DMERVOX_WINDOWS=OFF
cmake --build "$root/build-sanitize" -j"$jobs"
ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs" -LE "dosbox|distribution"

if [ -x "$root/tests/fuzz/run.sh" ]; then
  "$root/tests/fuzz/run.sh"
fi
