// Host-time cost of a frame of typical video work: display on, a VRAM upload
// through the data port, one VRAM-to-VRAM DMA, and the rest of the frame run
// the way the console's video sync runs it (at its next video event).
#include <benchmark/benchmark.h>

#include "tests/console/vdc_rig_test.h"

static int64_t next_video_event(VideoRig& rig) {
  const int32_t c = rig.vce().clocks_per_pixel;
  const int32_t pos = rig.vce().line_clock;
  const int64_t k = vdc_bulk_dots(&rig.vdc());
  const int64_t to_event = (k + 1) * c - pos % c;
  const int64_t to_line_end = kLineClocks - pos;
  return to_event < to_line_end ? to_event : to_line_end;
}

static void run_to_frame_end(VideoRig& rig) {
  while (!rig.run(next_video_event(rig))) {
  }
}

static void BM_VideoFrame(benchmark::State& state) {
  VideoRig rig;
  rig.typical_timing();
  rig.set_reg(kVdcCr, 0x00C8);
  rig.set_reg(kVdcDcr, 0x0002);
  for (int i = 0; i < 512; ++i) rig.vce().palette[i] = static_cast<uint16_t>(i);
  run_to_frame_end(rig);
  uint16_t seed = 1;
  for (auto _ : state) {
    // Upload 1,024 words in vertical blanking, ST1/ST2 pairs 12 clocks apart.
    rig.set_reg(kVdcMawr, 0x4000);
    rig.select(kVdcVwr);
    for (int i = 0; i < 1024; ++i) {
      seed = static_cast<uint16_t>(seed * 75 + 74);
      vdc_write(&rig.vdc(), 2, static_cast<uint8_t>(seed));
      rig.run(12);
      vdc_write(&rig.vdc(), 3, static_cast<uint8_t>(seed >> 8));
      rig.run(12);
    }
    rig.set_reg(kVdcSour, 0x4000);
    rig.set_reg(kVdcDesr, 0x6000);
    rig.set_reg(kVdcLenr, 0x03FF);
    (void)vdc_read(&rig.vdc(), 0);
    run_to_frame_end(rig);
    benchmark::DoNotOptimize(rig.vce().argb_frame[1000]);
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoFrame)->Unit(benchmark::kMicrosecond);
