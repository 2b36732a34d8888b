// Visual equipment's hero cell: a cache hit (the stored cell through the
// palette levels) against a miss (composition), and decoding one cell, the
// cost a hit should not pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "console/vdc.h"
#include "game/equip.h"
#include "tests/support/equip_fixture.h"

namespace {

struct EquipBench {
  std::unique_ptr<EquipFixture> fx = std::make_unique<EquipFixture>();
  std::unique_ptr<EquipmentCache> cache = std::make_unique<EquipmentCache>();
  std::vector<uint16_t> vram = std::vector<uint16_t>(kVramWords, 0x5A5A);
  HeroPaletteFade fades[2] = {};
  const uint16_t sat[4] = {0, 0, 0x200, 0x1000 | 14};
  EquipBench() {
    equip_fixture_make(fx.get());
    equip_cache_reset(cache.get(), &fx->data);
    for (auto& f : fades) {
      f.kind = kHeroFadeReference;
      for (int v = 0; v < 8; ++v) f.levels[v] = static_cast<uint8_t>(v);
    }
  }
};

void BM_EquipHeroCellHit(benchmark::State& state) {
  EquipBench b;
  const HeroEquipment e = {0, kNoEquipment, 0, 1};
  for (auto _ : state) {
    benchmark::DoNotOptimize(equip_hero_cell(b.cache.get(), &e, b.fades, b.vram.data(), b.sat, 16));
  }
}
BENCHMARK(BM_EquipHeroCellHit);

void BM_EquipHeroCellMiss(benchmark::State& state) {
  EquipBench b;
  HeroEquipment e = {0, kNoEquipment, 0, 1};
  uint8_t shield = 0;
  for (auto _ : state) {
    // A new shield byte every call: a new key, so every call composes.
    e.shield = shield;
    shield = static_cast<uint8_t>((shield + 1) % 5);
    benchmark::DoNotOptimize(equip_hero_cell(b.cache.get(), &e, b.fades, b.vram.data(), b.sat, 16));
  }
}
BENCHMARK(BM_EquipHeroCellMiss);

void BM_EquipDecodeCell(benchmark::State& state) {
  EquipBench b;
  uint8_t out[kHeroCellPixels];
  for (auto _ : state) {
    equip_decode_cell(b.vram.data(), b.sat, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_EquipDecodeCell);

}  // namespace
