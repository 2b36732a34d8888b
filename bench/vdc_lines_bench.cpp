// Host-time cost of the line output: one displayed line with a scrolled
// background and 16 sprites on it (evaluation, fetch, priority), with the
// frame log recording, and a whole frame of such lines.
#include <benchmark/benchmark.h>

#include "console/vdc_frame_log.h"
#include "tests/console/vdc_rig_test.h"

static void fill_fixture(VdcState& v) {
  for (int i = 0; i < 64 * 32; ++i) v.vram[i] = static_cast<uint16_t>((i & 15) << 12 | (512 + (i & 255)));
  for (int i = 512 * 16; i < 0x8000; ++i) v.vram[i] = static_cast<uint16_t>(i * 0x9E37u);
  for (int s = 0; s < 64; ++s) {
    v.sat[s * 4 + 0] = static_cast<uint16_t>(64 + (s & 15) * 14);
    v.sat[s * 4 + 1] = static_cast<uint16_t>(32 + s * 15);
    v.sat[s * 4 + 2] = static_cast<uint16_t>(0x200 + s * 2);
    v.sat[s * 4 + 3] = static_cast<uint16_t>((s & 1 ? 0x0180 : 0x1000) | (s & 15));
  }
}

static void BM_VdcLine(benchmark::State& state) {
  VideoRig rig;
  VdcState& v = rig.vdc();
  fill_fixture(v);
  for (int s = 0; s < 16; ++s) v.sat[s * 4 + 0] = 64 + 4;  // 16 sprites on line 10
  v.mwr_latched = 0x10;
  v.bg_x = 3;
  v.bg_y = 77;
  v.hdw = 31;
  v.cr_latched = 0xC0;
  for (auto _ : state) {
    v.display_line = 10;
    vdc_eval_sprites(&v);
    vdc_record_line(&v);
    benchmark::DoNotOptimize(v.line_buffer[100]);
  }
}
BENCHMARK(BM_VdcLine);

static void BM_VdcLinesFrame(benchmark::State& state) {
  VideoRig rig;
  VdcFrameLog* log = vdc_frame_log_create();
  rig.vdc().frame_log = log;
  fill_fixture(rig.vdc());
  rig.typical_timing();
  rig.set_reg(kVdcCr, 0x00C0);
  rig.set_reg(kVdcMwr, 0x10);
  for (auto _ : state) {
    vdc_frame_log_begin_frame(&rig.vdc());
    rig.run(357630);
    log->last_line = -1;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  vdc_frame_log_destroy(log);
}
BENCHMARK(BM_VdcLinesFrame)->Unit(benchmark::kMicrosecond);
