// Cost of the console's read and write callbacks on RAM and ROM, the path
// every guest access takes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "console/bus.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"

namespace {

// The console is zeroed by calloc, and the ROM image is static, so its bytes outlive this call.
// The ROM goes in before the reset, and the caller must finish with console_teardown and then
// free.
Console* bench_console() {
  Console* console = static_cast<Console*>(std::calloc(1, sizeof(Console)));
  static uint8_t rom[8192];
  std::memset(rom, 0xEA, sizeof(rom));
  rom_load(console, rom, sizeof(rom));
  console_reset(console);
  return console;
}

void read_loop(benchmark::State& state, uint32_t base) {
  Console* console = bench_console();
  uint32_t offset = 0;
  for (auto _ : state) {
    // The mask keeps the address inside one 8 KB bank. As 7 shares no factor with 8192, the step
    // reaches every byte before repeating: 0, 7 and so on to 8190, then 8197 wraps to 5.
    benchmark::DoNotOptimize(bus_read_callback(console, base | (offset & 0x1FFF)));
    offset += 7;
  }
  state.SetItemsProcessed(state.iterations());
  console_teardown(console);
  std::free(console);
}

}  // namespace

static void BM_BusReadRam(benchmark::State& state) { read_loop(state, 0xF8u << 13); }
static void BM_BusReadRom(benchmark::State& state) { read_loop(state, 0x00u << 13); }

static void BM_BusWriteRam(benchmark::State& state) {
  Console* console = bench_console();
  uint32_t offset = 0;
  for (auto _ : state) {
    bus_write_callback(console, (0xF8u << 13) | (offset & 0x1FFF), static_cast<uint8_t>(offset));
    offset += 7;
  }
  // Makes the stored bytes count as used, so the writes are kept.
  benchmark::DoNotOptimize(console->work_ram[0]);
  state.SetItemsProcessed(state.iterations());
  console_teardown(console);
  std::free(console);
}

BENCHMARK(BM_BusReadRam);
BENCHMARK(BM_BusReadRom);
BENCHMARK(BM_BusWriteRam);
