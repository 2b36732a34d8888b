// Host-time cost of the frame renderer and the capture: a 336 x 242 frame
// with 64 sprites and a VRAM write on every line drawn again as captured and
// at 4x with quarter-pixel positions (and 512 wide with every sub-row
// drawn), one capture of a complete log, and the torn-pixel count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/busy_frame.h"
#include "picture/render.h"
#include "picture/snapshot.h"

namespace {

// Every line shown with background and sprites, a 64 x 32 map scrolled by
// the line, 64 sprites of mixed sizes spread over the frame, and one BAT
// write before every line.
void busy_snapshot(FrameSnapshot* s, int32_t width = 336) {
  busy_frame(s, width, 1);
  for (int l = 0; l < kFrameLines; ++l) {
    s->lines[l] = {1, 0xC0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(l * 3), static_cast<uint16_t>(l + 5), 0x10,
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

// At 4x: every line's background a quarter pixel further, sprites at
// quarter-pixel positions.
void render_4x(benchmark::State& state, int32_t width, int32_t no_row_copy) {
  FrameSnapshot* s = static_cast<FrameSnapshot*>(std::calloc(1, sizeof(FrameSnapshot)));
  RenderContext* ctx = static_cast<RenderContext*>(std::calloc(1, sizeof(RenderContext)));
  std::vector<uint32_t> out(2048 * 968);
  busy_snapshot(s, width);
  render_context_init(ctx, out.data(), 2048, 968);
  ctx->no_row_copy = no_row_copy;
  static int32_t line_x[kFrameLines], row_y[kFrameLines * 4], sprite_x[64], sprite_y[64];
  for (int l = 0; l < kFrameLines; ++l) {
    line_x[l] = 4 * s->lines[l].bg_x + 3;
    for (int k = 0; k < 4; ++k) row_y[l * 4 + k] = s->lines[l].bg_y + (k >= 2 ? 1 : 0);
  }
  for (int i = 0; i < 64; ++i) {
    sprite_x[i] = 4 * (static_cast<int32_t>(s->sat[i * 4 + 1] & 0x3FF) - 32) + (i & 3);
    sprite_y[i] = 4 * (static_cast<int32_t>(s->sat[i * 4] & 0x3FF) - 64) + ((i >> 2) & 3);
  }
  for (auto _ : state) {
    render_frame(ctx, s, 2, line_x, row_y, sprite_x, sprite_y, out.data());
    benchmark::DoNotOptimize(out[1000]);
  }
  std::free(s);
  std::free(ctx);
}

void BM_RenderFrame4x(benchmark::State& state) { render_4x(state, 336, 0); }
BENCHMARK(BM_RenderFrame4x)->Unit(benchmark::kMillisecond);

void BM_RenderFrame4xWide512NoRowCopy(benchmark::State& state) { render_4x(state, 512, 1); }
BENCHMARK(BM_RenderFrame4xWide512NoRowCopy)->Unit(benchmark::kMillisecond);

void BM_TornPixels(benchmark::State& state) {
  FrameSnapshot* s = static_cast<FrameSnapshot*>(std::calloc(1, sizeof(FrameSnapshot)));
  busy_snapshot(s);
  for (int l = 0; l < kFrameLines; ++l) s->writes[l].address = static_cast<uint16_t>(l * 4 % 2048);  // BAT words
  for (auto _ : state) {
    int32_t window = 0;
    benchmark::DoNotOptimize(
        snapshot_count_torn_pixels(s->vram, s->writes, s->write_count, s->lines, nullptr, -1, &window));
  }
  std::free(s);
}
BENCHMARK(BM_TornPixels)->Unit(benchmark::kMillisecond);

}  // namespace
