#!/usr/bin/env bash
# Builds Quillrun (installing what is missing) and runs it with the given arguments.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLRUN_TESTS=OFF -DQUILLRUN_BENCH=OFF >/dev/null
cmake --build "$top/build" --target quillrun
exec "$top/build/quillrun" "$@"
