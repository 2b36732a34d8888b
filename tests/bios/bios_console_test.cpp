// The synthetic BIOS on a real console: set-up from a fixture disc, the
// step's charging around a routine, a missing routine with interrupts still
// served, and the CD byte store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bios/bios.h"
#include "bios/routines.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/origin_map.h"
#include "tests/support/console_fixture.h"
#include "tests/support/disc_fixture.h"

namespace {

class BiosConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    DiscFixtureDesc desc;
    desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 20));
    ASSERT_TRUE(disc_fixture_write(desc, &disc_));
  }
  ConsolePtr make() { return console_fixture_disc(disc_.cue_path); }
  static uint32_t io(uint16_t port) { return 0xFFu << 13 | port; }
  DiscFixture disc_;
};

TEST_F(BiosConsole, SetUpLoadsTheImageAndTheTables) {
  ConsolePtr console = make();
  EXPECT_EQ(console->rom_size, 262144u);
  EXPECT_EQ(console->rom_crc32, 0x8A7EC1EBu);
  EXPECT_EQ(console->cpu.pc, 0xE0F3);
  BiosRoutineMap* map = console->sbios_table;
  ASSERT_NE(map, nullptr);
  struct MapCase {
    uint16_t address;
    BiosRoutineFn fn;
  } cases[] = {
      {0xE0F3, boot},
      {0xFE9F, boot_track_fe9f},
      {0xE05A, ex_getver},
      {0xE3E8, ex_vsync_e3e8},
      // ad_trans's block at $F3E9 is the transfer wait, listed later.
      {0xF3E9, ad_trans_wait},
      {0xF3F9, ad_trans_wait},
      {0xF3BC, ad_trans_f3bc},
      {0xECCA, cd_read_ec82},
      {0xE8FA, scsi_op},
      {0xEA46, scsi_op},
      {0xFEE0, psg_music},
      {0xFEE8, psg_music_fec8},
      {0xFEE9, psg_music_wave},
      // Nothing is registered at the NMI return or at slots without a routine.
      {0xE8F7, nullptr},
      {0xE000, nullptr},
      {0xE0FF, nullptr},
  };
  for (const MapCase& c : cases) EXPECT_EQ(map->routines[c.address - 0xE000], c.fn) << std::hex << c.address;
  EXPECT_EQ(map->active, 1u);
}

int g_timer_calls = 0;
// Stands in for the timer handler: acknowledges and returns.
void test_timer_handler(Console* console) {
  ++g_timer_calls;
  console->cpu.write(console->cpu.ctx, 0xFFu << 13 | 0x1403, 0);
  sbios_charge_access(console, 0x1403);
  sbios_rti(console);
  sbios_spend(console, 12);
}

TEST_F(BiosConsole, MissingSlotReportsOnceThenSpinsWhileInterruptsAreServed) {
  ConsolePtr console = make();
  Console* k = console.get();
  k->sbios_table->routines[0xE6CC - 0xE000] = test_timer_handler;
  k->cpu.mpr[1] = 0xF8;
  k->cpu.s = 0xFF;
  k->cpu.p = 0;
  // The game's call, from work RAM: JSR $E000, a slot without a routine.
  k->work_ram[0x400] = 0x20;
  k->work_ram[0x401] = 0x00;
  k->work_ram[0x402] = 0xE0;
  k->cpu.pc = 0x2400;
  k->cpu.write(k->cpu.ctx, io(0x1402), kIrq1 | kIrq2);  // only the timer
  k->cpu.write(k->cpu.ctx, io(0x0C00), 0);
  k->cpu.write(k->cpu.ctx, io(0x0C01), 1);
  g_timer_calls = 0;
  ::testing::internal::CaptureStderr();
  console_step(k);
  ASSERT_EQ(k->cpu.pc, 0xE000);
  EXPECT_EQ(k->work_ram[0x1FF], 0x24);  // return address pushed
  for (int i = 0; i < 3000; ++i) {
    const uint16_t pc = k->cpu.pc;
    const uint64_t cycles = k->cpu.cycles;
    const int calls = g_timer_calls;
    console_step(k);
    if (pc == 0xE000) {
      // 4 cycles a step; 8 more when the step ends by taking the interrupt.
      const uint64_t spent = k->cpu.cycles - cycles;
      ASSERT_TRUE(spent == 4 || (spent == 12 && k->cpu.pc == 0xE6CC)) << i << " " << spent;
    } else {
      ASSERT_EQ(pc, 0xE6CC);
      ASSERT_EQ(g_timer_calls, calls + 1);
      ASSERT_EQ(k->cpu.pc, 0xE000);
    }
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Synthetic BIOS: the game called routine $E000, which does not exist.\n");
  EXPECT_GE(g_timer_calls, 2);
  EXPECT_EQ(k->sbios_table->first_missing_pc, 0xE000);

  // A second missing routine says nothing.
  k->cpu.pc = 0xE003;
  ::testing::internal::CaptureStderr();
  console_step(k);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(k->cpu.pc, 0xE003);
}

void routine_of_18(Console* console) {
  sbios_spend(console, 18);
  sbios_rts(console);
}

void routine_charging_25_of_18(Console* console) {
  for (uint16_t a = 0x2200; a < 0x2205; ++a) {
    console->cpu.read(console->cpu.ctx, 0xF8u << 13 | (a & 0x1FFF));
    sbios_charge_access(console, a);
  }
  sbios_spend(console, 18);
  sbios_rts(console);
}

TEST_F(BiosConsole, PathTotalsIncludeTheJumpTableSlot) {
  struct Case {
    uint16_t pc;
    BiosRoutineFn fn;
    uint64_t cycles;
  } cases[] = {
      {0xE05A, routine_of_18, 18},              // the slot's 4 count towards the 18
      {0xF123, routine_of_18, 18},              // reached from BIOS code: no slot
      {0xE05A, routine_charging_25_of_18, 29},  // accesses charged more than the total
  };
  for (const Case& c : cases) {
    ConsolePtr console = make();
    Console* k = console.get();
    k->sbios_table->routines[c.pc - 0xE000] = c.fn;
    k->cpu.mpr[1] = 0xF8;
    k->cpu.p = kFlagI;
    k->cpu.s = 0xFD;
    k->work_ram[0x1FE] = 0x33;  // return to $4234
    k->work_ram[0x1FF] = 0x42;
    k->cpu.pc = c.pc;
    const uint64_t cycles = k->cpu.cycles;
    const uint64_t clock = k->master_clock;
    console_step(k);
    EXPECT_EQ(k->cpu.cycles - cycles, c.cycles) << std::hex << c.pc;
    EXPECT_EQ(k->master_clock - clock, c.cycles * 12) << std::hex << c.pc;
    EXPECT_EQ(k->cpu.pc, 0x4234);
  }
}

TEST_F(BiosConsole, TwoConsolesFromOneFixtureStayIdentical) {
  ConsolePtr a = make();
  ConsolePtr b = make();
  ::testing::internal::CaptureStderr();
  for (int frame = 0; frame < 120; ++frame) {
    ASSERT_EQ(console_run_frame(a.get()), 1);
    ASSERT_EQ(console_run_frame(b.get()), 1);
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(a->cpu.cycles, b->cpu.cycles);
  EXPECT_EQ(a->master_clock, b->master_clock);
  EXPECT_EQ(0, std::memcmp(a->work_ram, b->work_ram, sizeof a->work_ram));
  EXPECT_EQ(0, std::memcmp(a->vdc.vram, b->vdc.vram, sizeof a->vdc.vram));
}

struct StoreCase {
  uint8_t bank;       // mapped at MPR2 ($4000)
  uint16_t logical;
  uint32_t phase;
  int32_t origin_index;  // -1: nothing recorded
  int32_t origin;
};

TEST_F(BiosConsole, CdByteStoreRecordsTheByteOrigin) {
  const StoreCase cases[] = {
      {0xF8, 0x4400, kScsiPhaseDataIn, 0x10000 | 0x0400, 12345},
      {0xFB, 0x5FFF, kScsiPhaseDataIn, 0x10000 | 0x1FFF, 12345},  // a mirror of work RAM
      {0x81, 0x4010, kScsiPhaseDataIn, 1 << 13 | 0x0010, 12345},
      {0x80, 0x4010, 0, 0x0010, 0},  // not in data in: origin unknown
      {0x10, 0x4010, kScsiPhaseDataIn, -1, 0},  // ROM: nothing recorded
  };
  for (const StoreCase& c : cases) {
    ConsolePtr console = make();
    Console* k = console.get();
    std::unique_ptr<OriginMap> origins(new OriginMap{});
    for (int32_t& o : origins->byte_origin) o = -7;
    k->origin_map = origins.get();
    k->cd_unit->scsi.phase = c.phase;
    k->cd_unit->scsi.byte_origin = 12345;
    k->cpu.mpr[2] = c.bank;
    sbios_store_cd_byte(k, c.logical, 0x5A);
    if (c.bank >= 0xF8) {
      EXPECT_EQ(k->work_ram[c.logical & 0x1FFF], 0x5A);
    } else if (c.bank >= 0x80 && c.bank < 0x88) {
      EXPECT_EQ(k->cd_unit->cd_ram[(c.bank - 0x80) << 13 | (c.logical & 0x1FFF)], 0x5A);
    }
    int changed = 0;
    for (int i = 0; i < kOriginMapBytes; ++i) {
      if (origins->byte_origin[i] != -7) {
        ++changed;
        EXPECT_EQ(i, c.origin_index);
        EXPECT_EQ(origins->byte_origin[i], c.origin);
      }
    }
    EXPECT_EQ(changed, c.origin_index >= 0 ? 1 : 0) << std::hex << int(c.bank);
    EXPECT_EQ(k->cpu.sbios_irq_sampled, 0);
    k->origin_map = nullptr;
  }
}

TEST_F(BiosConsole, CdByteStoreThatStallsSamplesTheLinesAfterwards) {
  ConsolePtr console = make();
  Console* k = console.get();
  k->cpu.mpr[0] = 0xFF;
  k->cpu.irq_request = kIrq2;
  const int32_t before = k->cpu.insn_cycles;
  sbios_store_cd_byte(k, 0x0002, 0x12);  // VDC data port: a port write costs a cycle
  ASSERT_GT(k->cpu.insn_cycles, before);
  EXPECT_EQ(k->cpu.sbios_irq_sampled, 1);
  EXPECT_EQ(k->cpu.sbios_irq_sample & kIrq2, kIrq2);
}

}  // namespace
