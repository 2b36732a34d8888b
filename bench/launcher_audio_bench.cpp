// The launcher's sound: the tune renders far faster than it plays (the loop
// renders 735 frames per step), and the hidden console's frame rate, which
// sets how long a first launch records its effects.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "frontend/launcher_audio.h"

static void BM_LauncherRenderAudio(benchmark::State& st) {
  static LauncherAudio audio;
  launcher_audio_reset(&audio, 1.0f, 1.0f);
  static int16_t out[2 * 735];
  for (auto _ : st) {
    launcher_render_audio(&audio, out, 735);
    benchmark::DoNotOptimize(out[0]);
  }
  // Frames per second; real time is 44,100.
  st.counters["frames_per_s"] = benchmark::Counter(735.0 * st.iterations(), benchmark::Counter::kIsRate);
  launcher_audio_reset(&audio, 0, 0);
}
BENCHMARK(BM_LauncherRenderAudio);

// The hidden console's set-up and mix on the demo disc: console frames per
// second.
static void BM_HiddenConsoleFrames(benchmark::State& st) {
  Console* c = (Console*)calloc(1, sizeof(Console));
  if (console_setup(c, nullptr, QUILLRUN_DEMO_DIR "/demo.cue") != 0) {
    st.SkipWithError("the demo disc did not load");
    free(c);
    return;
  }
  console_reset(c);
  c->mix = MixSettings{1, 0.0f, 0.678f, 0.0f, 0.0f, 1, 0};
  for (auto _ : st) benchmark::DoNotOptimize(console_run_frame(c));
  st.counters["frames_per_s"] = benchmark::Counter((double)st.iterations(), benchmark::Counter::kIsRate);
  console_teardown(c);
  free(c);
}
BENCHMARK(BM_HiddenConsoleFrames)->Unit(benchmark::kMillisecond);
