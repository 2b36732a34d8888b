// The periodic write of a recorded session runs inside a game frame every
// 3,600 frames: header, statistics and body of a long session built and
// written (without the disk sync, as the periodic write does).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "frontend/session_file.h"
#include "frontend/session_recorder.h"

namespace {

// Times the saving of a long session in two ways: the complete write to a file in a temporary
// folder, and the formatting of the body in memory alone. Both fill their log before the clock
// starts and reuse one log for all passes, so adding entries is not measured.
void BM_SessionWrite(benchmark::State& state) {
  char folder[] = "/tmp/quillrun_session_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::unique_ptr<SessionRecorder> recorder(new SessionRecorder());
  std::snprintf(recorder->path, sizeof(recorder->path), "%s/session.txt", folder);
  std::snprintf(recorder->header, sizeof(recorder->header), "# Session recorded by the benchmark\n");
  const int32_t changes = static_cast<int32_t>(state.range(0));
  const int32_t events = static_cast<int32_t>(state.range(1));
  // With 50,000 changes the last falls at 349,993, just under the 350,000 passed to the write.
  for (int32_t i = 0; i < changes; ++i) session_add_change(&recorder->log, i * 7, static_cast<uint8_t>(i * 37));
  for (int32_t i = 0; i < events; ++i) {
    const int32_t values[2] = {i, 735};
    session_add_event(&recorder->log, "menu", i * 350, values, 2);
  }
  for (auto _ : state) {
    if (session_write(recorder.get(), 350000, 0) != 0) {
      state.SkipWithError("the session could not be written");
      break;
    }
  }
  // Read before the recorder's buffers are freed.
  state.counters["bytes"] = static_cast<double>(recorder->text.length);
  session_recorder_free(recorder.get());
  // The file goes first, because rmdir removes only an empty folder.
  std::remove(recorder->path);
  rmdir(folder);
}
BENCHMARK(BM_SessionWrite)->Args({50000, 1000})->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
void BM_SessionFormat(benchmark::State& state) {
  SessionLog log{};
  for (int32_t i = 0; i < 50000; ++i) session_add_change(&log, i * 7, static_cast<uint8_t>(i * 37));
  SessionText text{};
  for (auto _ : state) {
    // One text buffer serves every pass, emptied first so that each starts without the last body.
    session_text_clear(&text);
    session_format_body(&log, &text);
  }
  session_text_free(&text);
  session_log_free(&log);
}
BENCHMARK(BM_SessionFormat)->Unit(benchmark::kMillisecond);
}
