// Host-time cost of a frame's occlusion masks: 8 enemies with their covers
// tracked over a camera-scrolled frame, and 64 mask slots made by the tile
// rule (the worst case: no sprite mask to copy).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "picture/mask_cache.h"
#include "picture/occlusion.h"

namespace {

// Times the making of occlusion masks on one synthetic frame, built once and reused by each pass.
// The snapshot's tile map, lines, objects and sprite table are filled to fit together, then one
// cache is prepared from it and asked for eight grid cells per tracked object. The counts left in
// the cache are checked after the loop, so a run that missed the full load ends as an error.
void masked_snapshot(FrameSnapshot* s) {
  std::memset(s, 0, sizeof *s);
  s->width = 336;
  s->height = kFrameLines;
  s->frame = 2;
  uint32_t seed = 7;
  for (int i = 0; i < 64 * 32; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Mostly classified tiles of every depth, some unclassified and solid.
    s->vram[i] = static_cast<uint16_t>(((seed >> 28) == 15 ? 0xE000 : 0) | (0x300 + ((seed >> 16) % 300)));
  }
  for (int l = 0; l < kFrameLines; ++l) {
    s->lines[l] = {1, 0xC0, 0, 336, static_cast<uint16_t>(40), static_cast<uint16_t>((l + 13) & 255), 0x10,
                   static_cast<uint16_t>(l)};
  }
  ObjectSnapshot& o = s->objects.snapshot;
  s->objects.mode = 1;
  // The same base and count as the tile numbers put into VRAM above, which run from 0x300 to
  // 0x42B.
  o.map_word_a = 0x300;
  o.map_word_b = 300;
  for (int k = 0; k < 256; ++k) {
    o.map_a[k] = static_cast<uint8_t>(k & 0x17);
    for (int r = 0; r < 8; ++r) o.map_b[k * 8 + r] = static_cast<uint8_t>(k * 31 + r * 7);
  }
  for (uint8_t& e : o.enemy_object) e = 0xFF;
  for (uint8_t& e : o.sat_object) e = 0xFF;
  for (int e = 0; e < 8; ++e) {
    // Each pair takes neighbouring objects: for e = 2 they are 4 and 5, the enemy at (102, 80) and
    // its cover at (98, 88).
    const int enemy = e * 2, cover = e * 2 + 1;
    o.present[enemy] = o.present[cover] = 1;
    o.x[enemy] = static_cast<uint16_t>(30 + e * 36);
    o.y[enemy] = static_cast<uint16_t>(60 + e * 10);
    o.x[cover] = static_cast<uint16_t>(30 + e * 36 - 4);
    o.y[cover] = static_cast<uint16_t>(60 + e * 10 + 8);
    o.flags[cover] = 0x22;
    o.anim[cover] = 70;
    o.enemy_object[e] = static_cast<uint8_t>(enemy);
    o.enemy_d[e] = static_cast<uint8_t>(cover);
    o.enemy_e[e] = 0xFF;
    for (int j = 0; j < 2; ++j) {
      // Two of every four entries are filled, so e = 7 ends at entry 29; the others keep 0xFF in
      // sat_object.
      const int index = e * 4 + j;
      o.sat_object[index] = static_cast<uint8_t>(j == 0 ? cover : enemy);
      s->sat[index * 4 + 0] = static_cast<uint16_t>(64 + 60 + e * 10);
      s->sat[index * 4 + 1] = static_cast<uint16_t>(32 + 30 + e * 36);
      s->sat[index * 4 + 2] = static_cast<uint16_t>(0x100 + index * 4);
      s->sat[index * 4 + 3] = 0x1000;
    }
  }
  o.sat_used = 32;
}

void BM_OcclusionFrame(benchmark::State& state) {
  FrameSnapshot* s = static_cast<FrameSnapshot*>(std::calloc(1, sizeof(FrameSnapshot)));
  MaskCache* c = static_cast<MaskCache*>(std::calloc(1, sizeof(MaskCache)));
  masked_snapshot(s);
  uint8_t lines[kFrameLines];
  std::memset(lines, 1, sizeof lines);
  for (auto _ : state) {
    // The snapshot stays at frame 2, so the cache is put back to 1 or it could already stand at
    // that frame.
    c->frame = s->frame - 1;
    occlusion_prepare_frame(c, s, lines, 1, 0, true);
    for (int32_t k = 0; k < c->tracked_count; ++k) {
      const TrackedObject& t = c->tracked[k];
      // Four columns by two rows, 8 apart: n = 5 asks at (+8, +8).
      for (int32_t n = 0; n < 8; ++n) occlusion_find_or_add(c, s, k, t.grid_x + 8 * (n & 3), t.grid_y + 8 * (n >> 2));
    }
    benchmark::DoNotOptimize(c->slots[63].rows[20]);
  }
  if (c->tracked_count != 8 || c->slot_count != 64 || c->computed == 0) state.SkipWithError("not 8 objects and 64 slots");
  std::free(s);
  std::free(c);
}
BENCHMARK(BM_OcclusionFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
