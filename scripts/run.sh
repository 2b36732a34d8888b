#!/usr/bin/env bash
# Builds Quillrun (installing what is missing) and runs it with the given
# arguments. Without arguments it runs the demo disc the build makes, so a
# first run shows the system working before the game's disc is at hand.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLRUN_TESTS=OFF -DQUILLRUN_BENCH=OFF >/dev/null
cmake --build "$top/build-release" --target quillrun quillrun_demo_disc
if [ $# -eq 0 ]; then
  set -- "$top/build-release/demo/demo.cue"
fi
exec "$top/build-release/quillrun" "$@"
