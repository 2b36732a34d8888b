// Host-time cost of one prepared frame of the enemy HP bars and reward
// popups: enh_update over 48 enemy slots making 24 overlays (16 bars and 8
// two-line popups), then all of them blended at 4x into a Fill-sized image.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "frontend/menufont.h"
#include "picture/enh_update.h"

namespace {

void BM_EnhUpdateAndBlend4x(benchmark::State& st) {
  enh_set_glyph_source(menufont_find_glyph);
  auto s = std::make_unique<FrameSnapshot>();
  std::memset(s.get(), 0, sizeof *s);
  for (int n = 14; n < 240; ++n) {
    s->lines[n].shown = 1;
    s->lines[n].display_line = static_cast<uint16_t>(n + 50);
  }
  s->objects.mode = kObjectStateDisplayed;
  ObjectSnapshot& o = s->objects.snapshot;
  o.hero = kNoObject;
  o.sat_used = 64;
  // A 32 x 32 cell at pattern $100, opaque.
  for (int i = 0; i < 4 * 64; ++i) s->vram[64 * 0x100 + i] = 0x7FFE;
  for (int j = 0; j < 64; ++j) {
    o.present[j] = 1;
    o.sat_object[j] = static_cast<uint8_t>(j);
    const uint16_t entry[4] = {static_cast<uint16_t>(64 + 30 + (j % 6) * 20), static_cast<uint16_t>(32 + 24 + (j / 6) * 26),
                               0x100 << 1, 0x1100};
    std::memcpy(&s->sat[j * 4], entry, sizeof entry);
  }
  for (int slot = 0; slot < kEnemySlotCount; ++slot) {
    o.enemy_object[slot] = static_cast<uint8_t>(slot);
    o.enemy_max_hp[slot] = 200;
    o.enemy_hp[slot] = slot < 16 ? 200 : 0;
  }
  auto e = std::make_unique<EnhancementState>();
  enh_clear(e.get(), 1, kPopupLarge);
  std::vector<uint32_t> image(336 * 4 * 242 * 4, 0xFF000000u);
  const int32_t clip[4] = {0, 0, 336 * 4, 242 * 4};
  int64_t overlays = 0;
  int32_t frame = 0;
  for (auto _ : st) {
    ++frame;
    ++o.seq;
    // The first 16 enemies lose a point a frame, and every frame rewards 8.
    for (int slot = 0; slot < 16; ++slot) o.enemy_hp[slot] = static_cast<uint8_t>(199 - frame % 150);
    s->reward_count = kRewardEventMax;
    for (int i = 0; i < kRewardEventMax; ++i) {
      s->rewards[i] = RewardEvent{static_cast<uint8_t>(16 + i), static_cast<uint8_t>(16 + i), 1234, 567};
    }
    enh_update(e.get(), s.get());
    enh_blend_overlays(e.get(), nullptr, nullptr, image.data(), 336 * 4, 4, 0, 0, clip, kOverlayMaskAll);
    overlays += e->overlays.count;
    benchmark::DoNotOptimize(image.data());
  }
  st.counters["overlays"] = benchmark::Counter(static_cast<double>(overlays), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EnhUpdateAndBlend4x)->Unit(benchmark::kMicrosecond);

}  // namespace
