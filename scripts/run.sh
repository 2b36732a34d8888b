#!/usr/bin/env bash
# Builds Quillrun (installing what is missing) and runs it with the given
# arguments. When no game is among them it runs the demo disc the build
# makes, so a first run shows the system working before the game's disc is at
# hand (options alone, such as --frames 60, still play the demo disc).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLRUN_TESTS=OFF -DQUILLRUN_BENCH=OFF >/dev/null
cmake --build "$top/build-release" --target quillrun quillrun_demo_disc
# A word that is neither an option nor one of an option's values names the
# game. How many values each option takes comes from the program's option
# table, so the two never disagree.
declare -A takes=()
while read -r name count; do takes[$name]=$count; done < <(grep -o '{"--[a-z-]*", [0-9]' "$top/frontend/options.cpp" | tr -d '{",')
game=0
i=1
while [ $i -le $# ]; do
  word=${!i}
  if [ -n "${takes[$word]+set}" ]; then
    i=$((i + 1 + takes[$word]))
  elif [[ $word == --* ]]; then
    i=$((i + 1))
  else
    game=1
    break
  fi
done
if [ $game -eq 0 ]; then
  set -- "$@" "$top/build-release/demo/demo.cue"
fi
exec "$top/build-release/quillrun" "$@"
