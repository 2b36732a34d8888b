// One console frame of six playing channels, in direct and oversampled mode:
// instruction-sized advances, a register write now and then, and the frame mix.
#include <benchmark/benchmark.h>

#include <memory>

#include "console/psg.h"

namespace {

constexpr uint32_t kFrame = 357630;

void w(PsgState* psg, int reg, int value) { psgchip_write(psg, 0x0800 | reg, static_cast<uint8_t>(value)); }

void play_six_channels(PsgState* psg) {
  w(psg, 1, 0xFF);
  const int periods[6] = {0x1A0, 0x0D3, 0x350, 0x06A, 0x120, 0x2B0};
  for (int c = 0; c < 6; ++c) {
    w(psg, 0, c);
    w(psg, 4, 0x1F);
    for (int i = 0; i < 32; ++i) w(psg, 6, (i * (c + 3)) & 31);
    w(psg, 2, periods[c] & 0xFF);
    w(psg, 3, periods[c] >> 8);
    w(psg, 5, c & 1 ? 0xDF : 0xFD);
    w(psg, 4, 0x9C);
  }
  w(psg, 0, 5);
  w(psg, 7, 0x98);  // channel 5 plays noise
}

void BM_PsgFrame(benchmark::State& state) {
  auto owner = std::make_unique<PsgState>();
  PsgState* psg = owner.get();
  psgchip_reset(psg);
  psgchip_set_oversampling(psg, static_cast<int>(state.range(0)));
  play_six_channels(psg);
  static int16_t out[kPsgRingValues];
  uint32_t seed = 1;
  for (auto _ : state) {
    uint32_t left = kFrame;
    int n = 0;
    while (left > 0) {
      seed = seed * 1103515245u + 12345u;
      uint32_t c = 6 + (seed >> 16) % 42;  // 2-16 fast cycles
      if (c > left) c = left;
      psgchip_advance(psg, c);
      left -= c;
      if (++n % 512 == 0) {  // a volume change every so often
        w(psg, 0, n % 5);
        w(psg, 4, 0x90 | (n & 15));
      }
    }
    benchmark::DoNotOptimize(psgchip_mix_frame(psg, out, nullptr));
  }
  state.SetLabel(state.range(0) ? "oversampled" : "direct");
}

}  // namespace

BENCHMARK(BM_PsgFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
