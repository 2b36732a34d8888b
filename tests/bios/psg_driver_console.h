// A console set up with the synthetic BIOS for driving the sound driver the
// way a game does: functions called through psg_bios, hand-made tracks in
// work RAM, and the tick called directly as the shadow console calls it.
#pragma once
#include <cstdint>
#include <vector>

#include "bios/psg_driver.h"
#include "tests/bios/video_pad_console.h"

constexpr uint16_t kTestTrackTable = 0x3000;
constexpr uint16_t kTestHeaders = 0x3040;
constexpr uint16_t kTestData = 0x3200;
constexpr uint16_t kTestTables = 0x3C00;  // game tables of a test (envelopes, pitch, drums)

class PsgDriverConsole : public VideoPadConsole {
 protected:
  // Function fn with $20F8 = a and $20F9 = hi; the cycles of the whole call.
  static uint64_t psg_call(Console* k, uint8_t fn, uint8_t a = 0, uint8_t hi = 0) {
    vp_ram(k, kBiosArgs + 7) = fn;
    vp_ram(k, kBiosArgs) = a;
    vp_ram(k, kBiosArgs + 1) = hi;
    return vp_call(k, 0xE0D8);
  }
  static uint64_t tick(Console* k) { return vp_call(k, kPsgTick); }
  static void word_at(Console* k, uint16_t at, uint16_t value) {
    vp_ram(k, at) = static_cast<uint8_t>(value);
    vp_ram(k, static_cast<uint16_t>(at + 1)) = static_cast<uint8_t>(value >> 8);
  }
  static void bytes_at(Console* k, uint16_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) vp_ram(k, static_cast<uint16_t>(at + i)) = bytes[i];
  }

  // The driver initialised in `mode`, with the test's track table.
  ConsolePtr driver(uint8_t mode) {
    ConsolePtr c = make();
    psg_call(c.get(), 2, mode);
    psg_call(c.get(), 4, kTestTrackTable & 0xFF, kTestTrackTable >> 8);
    return c;
  }

  // Track n: its header flags and one byte stream per channel named in them.
  static void track(Console* k, int n, uint8_t flags, const std::vector<std::vector<uint8_t>>& channels) {
    const uint16_t header = static_cast<uint16_t>(kTestHeaders + 16 * n);
    word_at(k, static_cast<uint16_t>(kTestTrackTable + 2 * n), header);
    vp_ram(k, header) = flags;
    for (size_t i = 0; i < channels.size(); ++i) {
      const uint16_t data = static_cast<uint16_t>(kTestData + 0x180 * n + 0x40 * i);
      word_at(k, static_cast<uint16_t>(header + 1 + 2 * i), data);
      bytes_at(k, data, channels[i]);
    }
  }
  static uint16_t track_data(int n, int i) { return static_cast<uint16_t>(kTestData + 0x180 * n + 0x40 * i); }

  static uint8_t music(Console* k, uint16_t address, int ch = 0) {
    return vp_ram(k, sbios_psg_at(&kPsgMusicSet, address, ch));
  }
  static uint8_t effect(Console* k, uint16_t address, int ch = 0) {
    return vp_ram(k, sbios_psg_at(&kPsgEffectSet, address, ch));
  }
  static bool carry(Console* k) { return (k->cpu.p & kFlagC) != 0; }
  static bool overflow(Console* k) { return (k->cpu.p & kFlagV) != 0; }
};
