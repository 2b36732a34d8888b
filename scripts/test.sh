#!/usr/bin/env bash
# Builds and runs every test: the plain build, then the suite again under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, a short benchmark run, and the plain suite last so that the
# output ends with CTest's summary.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$top/scripts/setup.sh"
export SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy

configure() { # dir, extra cmake arguments
  local dir=$1; shift
  cmake -S "$top" -B "$top/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$top/$dir" -j "$jobs"
}

# The plain tree is built as the product ships (Release), so that warnings
# only the optimiser raises fail here too.
configure build -DCMAKE_BUILD_TYPE=Release
configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLRUN_SANITIZE=address,undefined -DQUILLRUN_BENCH=OFF
# Tests that measure wall-clock behaviour (label "wallclock") run after the
# rest, a few at a time, so that they never share the machine with the heavy
# lockstep and determinism runs.
run_ctest() { # dir, extra ctest arguments
  local dir=$1; shift
  ctest --test-dir "$dir" -LE wallclock -j "$jobs" --output-on-failure --timeout 600 "$@"
  ctest --test-dir "$dir" -L wallclock -j 3 --output-on-failure --timeout 600 "$@"
}

echo "== Tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$top/build-asan"

# Only the test programs that hold threaded tests are built for ThreadSanitizer.
threaded=()
for exe in "$top"/build/tests/*_tests; do
  [ -x "$exe" ] || continue
  list=$("$exe" --gtest_list_tests)
  if grep -q 'Threaded' <<<"$list"; then threaded+=("$(basename "$exe")"); fi
done
if [ ${#threaded[@]} -gt 0 ]; then
  cmake -S "$top" -B "$top/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLRUN_SANITIZE=thread -DQUILLRUN_BENCH=OFF >/dev/null
  # Some threaded tests run the program itself as a child.
  cmake --build "$top/build-tsan" -j "$jobs" --target quillrun "${threaded[@]}"
  echo "== Threaded tests under ThreadSanitizer"
  # The audio-hiccup test needs the game to outrun real time, and the
  # menu-over-picture run needs the window to show the frame the menu opened
  # on in a second run; neither holds under ThreadSanitizer's slowdown, so they
  # run in the other two builds. The GPU smooth-motion runs draw with Mesa's
  # software OpenGL, which is not built for ThreadSanitizer (its own locking
  # shows as races) and takes seconds an image under it; they too run in the
  # other two builds.
  # As in the other builds, the wall-clock ones run after the rest, a few at a time.
  tsan_skip="AudioHiccupOverflowsTheQueue|MenuOverThePictureInTheScreenDumps|MotionGpuXvfb"
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$top/build-tsan" -R Threaded -E "$tsan_skip" \
    -LE wallclock -j "$jobs" --output-on-failure --timeout 900
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$top/build-tsan" -R Threaded -E "$tsan_skip" \
    -L wallclock -j 3 --output-on-failure --timeout 900
fi

echo "== Headless runs agree across builds"
for tree in build build-asan; do
  "$top/$tree/quillrun_headless" --rom "$top/build/programs/busy.bin" --frames 600 --every 100 > "$top/$tree/headless_digest.txt"
done
if ! cmp -s "$top/build/headless_digest.txt" "$top/build-asan/headless_digest.txt"; then
  echo "the plain and the sanitizer build disagree on the busy program's digests:"
  diff "$top/build/headless_digest.txt" "$top/build-asan/headless_digest.txt" || true
  exit 1
fi
tail -n 1 "$top/build/headless_digest.txt"

echo "== Benchmarks (short run)"
for b in "$top"/build/bench/*_bench; do
  [ -x "$b" ] || continue
  "$b" --benchmark_min_time=0.05 2>&1 | grep -v '^\*\*\*' || { echo "benchmark $b failed"; exit 1; }
done

echo "== Tests"
# The wall-clock tests first, on their own; the summary of the rest of the
# plain suite comes last.
ctest --test-dir "$top/build" -L wallclock -j 3 --output-on-failure --timeout 600
ctest --test-dir "$top/build" -LE wallclock -j "$jobs" --output-on-failure --timeout 600
