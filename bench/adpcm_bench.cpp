// adpcm_advance per call, idle and while decoding, in chunks the size the
// PSG hands it (about one output sample of master clocks).
#include <benchmark/benchmark.h>

#include <memory>

#include "console/adpcm.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/disc_image.h"

namespace {

struct Rig {
  std::unique_ptr<Console> console = std::make_unique<Console>();
  std::unique_ptr<DiscImage> disc = std::make_unique<DiscImage>();
  std::unique_ptr<CdUnit> unit = std::make_unique<CdUnit>();
  Rig() {
    cdunit_prepare(unit.get(), disc.get(), console.get());
    cdunit_reset(unit.get());
    for (uint32_t i = 0; i < kAdpcmRamBytes; ++i) unit->adpcm.ram[i] = static_cast<uint8_t>(i * 37);
  }
};

void BM_AdpcmAdvanceIdle(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    adpcm_advance(&rig.unit->adpcm, 24);
    benchmark::DoNotOptimize(rig.unit->adpcm.accum);
  }
}
BENCHMARK(BM_AdpcmAdvanceIdle);

void BM_AdpcmAdvancePlaying(benchmark::State& state) {
  Rig rig;
  AdpcmUnit* a = &rig.unit->adpcm;
  adpcm_write(a, 0x180E, 15);
  adpcm_write(a, 0x180D, 0x20);  // play, no stop at the end: runs through RAM for ever
  for (auto _ : state) {
    adpcm_advance(a, 24);
    benchmark::DoNotOptimize(a->value);
  }
}
BENCHMARK(BM_AdpcmAdvancePlaying);

void BM_AdpcmOutputSample(benchmark::State& state) {
  Rig rig;
  AdpcmUnit* a = &rig.unit->adpcm;
  a->custom_mix = 1;
  for (auto _ : state) {
    adpcm_advance(a, 487);
    adpcm_output_sample(a);
    benchmark::DoNotOptimize(a->frame_buffer[0]);
  }
}
BENCHMARK(BM_AdpcmOutputSample);

}  // namespace
