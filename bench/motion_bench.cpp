// Host-time cost of smooth motion on the CPU: the tracking of one prepared
// frame (with its copy of the previous frame's VRAM) and the in-between
// image at f = 0.5 of a 336 x 242 (and a 512 x 242) frame with 64 sprites
// while the camera moves; and the GPU path's layers of the same frame with
// the game windows' planes, built once per prepared frame (the bar: under
// 3 ms on one core).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "picture/motion_gpu_layers.h"
#include "picture/motion_image.h"
#include "picture/motion_tracker.h"
#include "bench/busy_frame.h"
#include "picture/render.h"
#include "tests/frontend/motion_gpu_frames.h"

namespace {

// Every line scrolls with the camera on a 64 x 32 map; 64 objects, each
// with its own sprite of mixed size, move with the camera.
void camera_snapshot(FrameSnapshot* s, int32_t width, int32_t frame, int32_t cam_x) {
  busy_frame(s, width, frame);
  s->redraw_identical = 1;
  const int32_t cam_y = 40;
  for (int l = 0; l < kFrameLines; ++l) {
    s->lines[l] = {1, 0xC0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(cam_x & 511),
                   static_cast<uint16_t>((cam_y + l - 27) & 255), 0x10, static_cast<uint16_t>(l)};
  }
  ObjectSnapshot& o = s->objects.snapshot;
  s->objects.mode = 1;
  o.seq = frame;
  o.camera_x = static_cast<uint16_t>(cam_x);
  o.camera_y = cam_y;
  o.hero = kNoObject;
  o.sat_used = 64;
  for (int i = 0; i < 64; ++i) {
    o.present[i] = 1;
    o.x[i] = static_cast<uint16_t>((i * 97) % 330);
    o.y[i] = static_cast<uint16_t>((i * 53) % 230);
    o.remap[i] = static_cast<uint8_t>(i & 1 ? i : kNoObject);
    o.sat_object[i] = static_cast<uint8_t>(i);
    s->sat[i * 4 + 0] = static_cast<uint16_t>(64 + o.y[i]);
    s->sat[i * 4 + 1] = static_cast<uint16_t>(32 + o.x[i]);
    s->sat[i * 4 + 2] = static_cast<uint16_t>(0x100 + i * 4);
    s->sat[i * 4 + 3] = static_cast<uint16_t>((i & 1 ? 0x0180 : 0x1000) | (i & 15) | (i & 4 ? 0x0800 : 0));
  }
  for (uint8_t& e : o.enemy_object) e = kNoObject;
}

struct MotionFixture {
  FrameSnapshot* a = static_cast<FrameSnapshot*>(std::calloc(1, sizeof(FrameSnapshot)));
  FrameSnapshot* b = static_cast<FrameSnapshot*>(std::calloc(1, sizeof(FrameSnapshot)));
  MotionTracker* t = static_cast<MotionTracker*>(std::calloc(1, sizeof(MotionTracker)));
  RenderContext* ctx = static_cast<RenderContext*>(std::calloc(1, sizeof(RenderContext)));
  std::vector<uint32_t> out = std::vector<uint32_t>(2048 * 968);
  explicit MotionFixture(int32_t width) {
    camera_snapshot(a, width, 1, 100);
    camera_snapshot(b, width, 2, 106);
    render_context_init(ctx, out.data(), 2048, 968);
    render_as_captured(ctx, b, b->image);
    motion_tracker_reset(t);
    motion_track(t, nullptr, a);
    motion_track(t, a, b);
  }
  ~MotionFixture() {
    std::free(a);
    std::free(b);
    std::free(t);
    std::free(ctx);
  }
};

void motion_image(benchmark::State& state, int32_t width) {
  MotionFixture m(width);
  for (auto _ : state) benchmark::DoNotOptimize(motion_render_image(m.t, m.ctx, m.b, 0.5)[1000]);
}

void BM_MotionImage(benchmark::State& state) { motion_image(state, 336); }
BENCHMARK(BM_MotionImage)->Unit(benchmark::kMillisecond);

void BM_MotionImageWide512(benchmark::State& state) { motion_image(state, 512); }
BENCHMARK(BM_MotionImageWide512)->Unit(benchmark::kMillisecond);

void BM_MotionTrack(benchmark::State& state) {
  MotionFixture m(336);
  FrameSnapshot* frames[2] = {m.a, m.b};
  int next = 0;
  for (auto _ : state) {
    // The two frames by turns: every call tracks a camera move of 6 and
    // copies the previous frame's VRAM for the edge columns.
    FrameSnapshot* s = frames[next];
    s->objects.snapshot.seq = m.t->current.seq + 1;
    motion_track(m.t, frames[next ^ 1], s);
    benchmark::DoNotOptimize(m.t->current.acc_x);
    next ^= 1;
  }
}
BENCHMARK(BM_MotionTrack)->Unit(benchmark::kMillisecond);

void BM_MotionGpuBuildLayers(benchmark::State& state) {
  MotionFixture m(336);
  // An open window over a quarter of the map, and half the sprites its own.
  gpu_frames::open_window(m.b, 4, 6, 20, 8);
  for (int i = 0; i < 64; i += 2) gpu_frames::window_sprite(m.b, i);
  GpuMotionLayers* layers = static_cast<GpuMotionLayers*>(std::calloc(1, sizeof(GpuMotionLayers)));
  for (auto _ : state) {
    motion_gpu_build_layers(layers, true, m.t, m.ctx, m.b, true);
    benchmark::DoNotOptimize(layers->header.built);
  }
  if (layers->header.built != 1 || layers->header.window_planes != 1) state.SkipWithError("the layers were not built");
  std::free(layers);
}
BENCHMARK(BM_MotionGpuBuildLayers)->Unit(benchmark::kMillisecond);

}  // namespace
