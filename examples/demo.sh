#!/bin/sh
# Builds mervox2 and runs it in a fresh copy of the demo game folder.
# Answer its menus at the keyboard (DEMO.EXE holds two instances).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target mervox2 >/dev/null
game=$(mktemp -d)
cp -r "$root/examples/galmere/." "$game"
echo "demo game folder: $game"
cd "$game"
"$root/build/mervox2"
