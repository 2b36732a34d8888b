// Host-time cost of the frame renderer and the capture: a 336 x 242 frame
// with 64 sprites and a VRAM write on every line drawn again as captured,
// and one capture of a complete log.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "picture/render.h"
#include "picture/snapshot.h"

namespace {

// Every line shown with background and sprites, a 64 x 32 map scrolled by
// the line, 64 sprites of mixed sizes spread over the frame, and one BAT
// write before every line.
void busy_snapshot(FrameSnapshot* s) {
  std::memset(s, 0, sizeof *s);
  s->width = 336;
  s->height = kFrameLines;
  s->frame = 1;
  uint32_t seed = 1;
  for (uint16_t& w : s->vram) {
    seed = seed * 1664525u + 1013904223u;
    w = static_cast<uint16_t>(seed >> 16);
  }
  for (int i = 0; i < 64 * 32; ++i) s->vram[i] = static_cast<uint16_t>((i & 15) << 12 | (0x200 + (i & 511)));
  for (int i = 0; i < 512; ++i) s->palette[i] = static_cast<uint16_t>(i * 37 & 0x1FF);
  for (int l = 0; l < kFrameLines; ++l) {
    s->lines[l] = {1, 0xC0, 0, 336, static_cast<uint16_t>(l * 3), static_cast<uint16_t>(l + 5), 0x10,
                   static_cast<uint16_t>(l)};
    s->writes[l] = {static_cast<uint16_t>((l * 67) & 0x7FF), static_cast<uint16_t>(l * 0x9E37), static_cast<uint16_t>(l)};
  }
  s->write_count = kFrameLines;
  for (int i = 0; i < 64; ++i) {
    s->sat[i * 4 + 0] = static_cast<uint16_t>(64 + (i * 53) % 230);
    s->sat[i * 4 + 1] = static_cast<uint16_t>(32 + (i * 97) % 330);
    s->sat[i * 4 + 2] = static_cast<uint16_t>(0x100 + i * 4);
    s->sat[i * 4 + 3] = static_cast<uint16_t>((i & 1 ? 0x0180 : 0x1000) | (i & 15) | (i & 4 ? 0x0800 : 0));
  }
}

void BM_RenderAsCaptured(benchmark::State& state) {
  FrameSnapshot* s = static_cast<FrameSnapshot*>(std::calloc(1, sizeof(FrameSnapshot)));
  RenderContext* ctx = static_cast<RenderContext*>(std::calloc(1, sizeof(RenderContext)));
  std::vector<uint32_t> out(2048 * 968);
  busy_snapshot(s);
  render_context_init(ctx, out.data(), 2048, 968);
  for (auto _ : state) {
    render_as_captured(ctx, s, out.data());
    benchmark::DoNotOptimize(out[1000]);
  }
  std::free(s);
  std::free(ctx);
}
BENCHMARK(BM_RenderAsCaptured)->Unit(benchmark::kMillisecond);

void BM_SnapshotCapture(benchmark::State& state) {
  FrameSnapshot* s = static_cast<FrameSnapshot*>(std::calloc(1, sizeof(FrameSnapshot)));
  VceState* vce = static_cast<VceState*>(std::calloc(1, sizeof(VceState)));
  VdcFrameLog* log = vdc_frame_log_create();
  vce->width = 336;
  vce->height = kFrameLines;
  log->write_count = kFrameLines;
  for (auto _ : state) {
    log->last_line = kFrameLines - 1;  // complete again
    snapshot_capture(s, log, vce, 1);
    benchmark::DoNotOptimize(s->image[1000]);
  }
  vdc_frame_log_destroy(log);
  std::free(vce);
  std::free(s);
}
BENCHMARK(BM_SnapshotCapture)->Unit(benchmark::kMillisecond);

}  // namespace
