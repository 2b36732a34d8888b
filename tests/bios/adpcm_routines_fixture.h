// What the ADPCM routine tests share: a tone encoded with the unit's own
// step table, a disc that carries it, and ways to let console time pass
// while the guest waits in its loop with interrupts on.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "console/adpcm.h"
#include "tests/bios/cd_console.h"

constexpr uint16_t kAdTrans = 0xE033;
constexpr uint16_t kAdRead = 0xE036;
constexpr uint16_t kAdPlay = 0xE03C;
constexpr uint16_t kAdCplay = 0xE03F;
constexpr uint16_t kAdStop = 0xE042;
constexpr uint16_t kAdStat = 0xE045;

// The decoder's 12-bit value and step after one nibble, as the unit decodes
// it without custom volumes (the value wraps to 12 bits).
inline void adpcm_fixture_decode(const AdpcmUnit& unit, int* value, int* step, int nibble) {
  int delta = unit.delta_table[*step][nibble & 7];
  if (nibble & 8) delta = -delta;
  *value = (*value + delta) & 0xFFF;
  *step += kStepAdjust[nibble & 7];
  *step = *step < 0 ? 0 : (*step > 48 ? 48 : *step);
}

// A sine of freq_hz sampled at rate_hz, amplitude about 600 around 2048,
// encoded nibble by nibble (high nibble first) by trying all sixteen and
// keeping the one the decoder lands closest with. bytes x 2 samples.
inline std::vector<uint8_t> adpcm_fixture_tone(const AdpcmUnit& unit, double freq_hz, double rate_hz, size_t bytes) {
  std::vector<uint8_t> out(bytes);
  int value = 2048, step = 0;
  for (size_t i = 0; i < bytes * 2; ++i) {
    const double target = 2048.0 + 600.0 * std::sin(2.0 * 3.14159265358979323846 * freq_hz * static_cast<double>(i) / rate_hz);
    int best = 0;
    double best_error = 1e9;
    for (int n = 0; n < 16; ++n) {
      int v = value, s = step;
      adpcm_fixture_decode(unit, &v, &s, n);
      const double error = std::fabs(v - target);
      if (error < best_error) {
        best_error = error;
        best = n;
      }
    }
    adpcm_fixture_decode(unit, &value, &step, best);
    out[i / 2] = static_cast<uint8_t>((i & 1) ? (out[i / 2] | best) : (best << 4));
  }
  return out;
}

// A MODE1/2048 track of `sectors` whose sectors from first_clip_sector on
// carry clip (zero-padded to whole sectors); the others carry their LBA.
inline DiscFixtureDesc adpcm_fixture_disc(uint32_t sectors, uint32_t first_clip_sector, std::vector<uint8_t> clip) {
  DiscFixtureDesc desc;
  DiscFixtureTrack track = disc_fixture_track(kTrackMode1_2048, sectors);
  track.with_fill([first_clip_sector, clip](const DiscFixtureSector& s, uint8_t* payload, uint32_t size) {
    disc_fixture_user_data(s.lba, payload);
    if (s.lba < first_clip_sector) return;
    const size_t offset = static_cast<size_t>(s.lba - first_clip_sector) * 2048;
    if (offset >= clip.size()) return;
    for (uint32_t i = 0; i < size; ++i) payload[i] = offset + i < clip.size() ? clip[offset + i] : 0;
  });
  desc.tracks.push_back(track);
  return desc;
}

inline std::vector<uint8_t> adpcm_fixture_sector(uint32_t lba) {
  std::vector<uint8_t> s(2048);
  disc_fixture_user_data(lba, s.data());
  return s;
}

// The guest sits in its loop at $2403 with interrupts on; steps until done()
// or max_clocks of master time have passed. true when done() was met.
inline bool adpcm_run_until(Console* console, const std::function<bool()>& done, uint64_t max_clocks) {
  console->cpu.p = static_cast<uint8_t>(console->cpu.p & ~kFlagI);
  const uint64_t end = console->master_clock + max_clocks;
  while (console->master_clock < end) {
    if (done()) return true;
    console_step(console);
  }
  return done();
}

constexpr uint64_t kAdClocksPerSecond = kMasterClockHz;
