#!/bin/sh
# Builds mervox2 and runs it in a fresh copy of the demo game folder, then
# removes the copy (KEEP=1 keeps it, and says where it is).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
echo "demo: building mervox2 in $root/build ..."
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target mervox2 >/dev/null
game=$(mktemp -d)
if [ "${KEEP:-0}" = 1 ]; then
  trap 'echo; echo "demo: the game folder is kept: $game (remove it with: rm -r $game)"' EXIT
else
  trap 'rm -rf "$game"; echo; echo "demo: removed the game folder $game (KEEP=1 keeps it)"' EXIT
fi
cp -r "$root/examples/galmere/." "$game"
cat <<TEXT
demo: a copy of examples/galmere is in $game.
demo: flight/DEMO.EXE holds the high sensitivity routine twice, so mervox2
demo: asks twice. Type a digit and Enter: 1 original, 2 dampened, 3 bypass;
demo: 4 (Do nothing) leaves that copy of the routine as it is.
TEXT
cd "$game"
"$root/build/mervox2"
