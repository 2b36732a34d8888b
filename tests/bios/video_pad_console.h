// A console set up with the synthetic BIOS from a fixture disc, with the
// work RAM that boot leaves (MWR $10, sprite table at $1000, all pads read,
// vectors at the RTI byte, sound driver stopped), for calling the video,
// sprite and joypad services the way a game does.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bios/bios.h"
#include "bios/work_ram.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/cpu.h"
#include "tests/support/console_fixture.h"
#include "tests/support/disc_fixture.h"

// The game's return address for a call made by `vp_call`.
constexpr uint16_t kVpReturn = 0x3100;

inline uint8_t& vp_ram(Console* k, uint16_t logical) { return k->work_ram[logical & 0x1FFF]; }

// Stands in for the VDC interrupt handler: acknowledges the VDC and counts a
// vertical blank in the frame counter.
inline void vp_test_vdc_handler(Console* k) {
  const uint8_t status = cpu_read(&k->cpu, 0x0000);
  sbios_charge_access(k, 0x0000);
  if (status & 0x20) vp_ram(k, kBiosFrameCount) += 1;
  sbios_rti(k);
  sbios_spend(k, 40);
}

class VideoPadConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    DiscFixtureDesc desc;
    desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 4));
    ASSERT_TRUE(disc_fixture_write(desc, &disc_));
  }

  ConsolePtr make() {
    ConsolePtr console = console_fixture_disc(disc_.cue_path);
    if (!console) return nullptr;
    Console* k = console.get();
    k->sbios_table->routines[0xE889 - 0xE000] = vp_test_vdc_handler;
    const uint8_t mpr[8] = {0xFF, 0xF8, 0x80, 0x81, 0x82, 0x83, 0x84, 0x00};
    for (int i = 0; i < 8; ++i) k->cpu.mpr[i] = mpr[i];
    k->cpu.s = 0xFF;
    k->cpu.p = kFlagI;
    vp_ram(k, kVpReturn) = 0x80;  // the game waits there: BRA *
    vp_ram(k, kVpReturn + 1) = 0xFE;
    vp_ram(k, kBiosMwr) = 0x10;
    vp_ram(k, kBiosSatbAddress) = 0x00;
    vp_ram(k, kBiosSatbAddress + 1) = 0x10;
    vp_ram(k, kBiosPadMask) = 0x1F;
    vp_ram(k, kBiosPsgStatus) = 0x80;
    vp_ram(k, kBiosSoftResetVector) = 0xF3;
    vp_ram(k, kBiosSoftResetVector + 1) = 0xE0;
    for (int i = 0; i < 12; i += 2) {
      vp_ram(k, static_cast<uint16_t>(kBiosUserVectors + i)) = 0xF7;
      vp_ram(k, static_cast<uint16_t>(kBiosUserVectors + i + 1)) = 0xE8;
    }
    return console;
  }

  // Calls a BIOS entry as a JSR from the game would, with A, X, Y given;
  // steps until the routine returns (or `stop` is reached) and gives the
  // cycles it took.
  static uint64_t vp_call(Console* k, uint16_t entry, uint8_t a = 0, uint8_t x = 0, uint8_t y = 0,
                          uint16_t stop = kVpReturn, int max_steps = 100000) {
    CpuState* cpu = &k->cpu;
    cpu_push(cpu, static_cast<uint8_t>((kVpReturn - 1) >> 8));
    cpu_push(cpu, static_cast<uint8_t>(kVpReturn - 1));
    cpu->a = a;
    cpu->x = x;
    cpu->y = y;
    cpu->pc = entry;
    const uint64_t start = cpu->cycles;
    for (int i = 0; i < max_steps && cpu->pc != stop; ++i) console_step(k);
    EXPECT_EQ(cpu->pc, stop) << std::hex << entry;
    return cpu->cycles - start;
  }

  DiscFixture disc_;
};
