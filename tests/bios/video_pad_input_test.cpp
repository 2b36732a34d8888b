// The joypad service with its edge bits and soft reset, and the utilities:
// version, vectors, BCD and random numbers.
#include <gtest/gtest.h>

#include "bios/video_pad.h"
#include "tests/bios/video_pad_console.h"

namespace {

// Runs the joypad reader and the small utility services one call at a time and checks registers,
// flags, work RAM and exact cycle counts. Most cases enter through the service's address with
// vp_call on a console from make(); the bulk-charging case calls sbios_read_pads directly. Pad
// state lives in work RAM between calls, so the frames of a pad sequence must run in order on one
// console, while table rows that must not affect each other get a fresh one.
constexpr uint8_t kI = 0x01, kSelect = 0x04, kRun = 0x08, kUp = 0x10, kLeft = 0x80;

TEST_F(VideoPadConsole, PadReadGivesHeldPressedAndPreviousOverFrames) {
  ConsolePtr console = make();
  Console* k = console.get();
  // Pressed holds only the bits that are new since the previous frame: going from kI to kI | kUp
  // gives kUp, and holding kI for a second frame gives 0.
  struct Frame {
    uint8_t buttons, held, pressed, previous;
  } frames[] = {
      {kI, kI, kI, 0},
      {kI, kI, 0, kI},
      {kI | kUp, kI | kUp, kUp, kI},
      {kLeft | kRun, kLeft | kRun, kLeft | kRun, kI | kUp},
      {0, 0, 0, kLeft | kRun},
  };
  for (const Frame& f : frames) {
    k->joy_buttons = f.buttons;
    EXPECT_EQ(vp_call(k, 0xE063), 700u);
    // The console has one pad: every pad of the chain reads it.
    for (int pad = 0; pad < 5; ++pad) {
      EXPECT_EQ(vp_ram(k, static_cast<uint16_t>(kBiosPadHeld + pad)), f.held) << int(f.buttons) << " pad " << pad;
      EXPECT_EQ(vp_ram(k, static_cast<uint16_t>(kBiosPadPressed + pad)), f.pressed) << int(f.buttons);
      EXPECT_EQ(vp_ram(k, static_cast<uint16_t>(kBiosPadPrevious + pad)), f.previous) << int(f.buttons);
    }
    EXPECT_EQ(k->cpu.y, 5);
    // Y has counted through all five pads, and C with Z is what a compare of equal values leaves.
    EXPECT_EQ(k->cpu.p & (kFlagC | kFlagZ), kFlagC | kFlagZ);
  }
}

// The y field is the index of the pad that caused the reset, or 5 when the scan ended without one.
struct ResetCase {
  const char* name;
  uint8_t first, second;  // buttons over two frames
  uint8_t mask;
  bool resets;
  uint8_t y;
};

TEST_F(VideoPadConsole, SoftResetOnSelectPressedWhileRunHeld) {
  // A reset needs SELECT newly pressed while the held byte is exactly RUN and SELECT. With a third
  // button down the held byte is 0x0D instead of 0x0C, so nothing happens.
  const ResetCase cases[] = {
      {"RUN held, then SELECT", kRun, kRun | kSelect, 0x1F, true, 0},
      {"only pad 1 in the mask", kRun, kRun | kSelect, 0x02, true, 1},
      {"no pad in the mask", kRun, kRun | kSelect, 0x00, false, 5},
      {"both pressed together", 0, kRun | kSelect, 0x1F, false, 5},
      {"SELECT held, then RUN", kSelect, kRun | kSelect, 0x1F, false, 5},
      {"another button held too", kRun | kI, kRun | kSelect | kI, 0x1F, false, 5},
  };
  for (const ResetCase& c : cases) {
    ConsolePtr console = make();
    Console* k = console.get();
    vp_ram(k, kBiosPadMask) = c.mask;
    vp_ram(k, kBiosSoftResetVector) = 0x00;
    vp_ram(k, kBiosSoftResetVector + 1) = 0x40;
    // Differs from the 0x80 that make() stores, so the reset's write to this byte can be seen.
    vp_ram(k, kBiosPsgStatus) = 0x01;
    k->joy_buttons = c.first;
    vp_call(k, 0xE063);
    k->joy_buttons = c.second;
    // A reset leaves through the vector set above, low byte first, so the call ends at 0x4000 and
    // not at the return address.
    const uint16_t stop = c.resets ? 0x4000 : kVpReturn;
    EXPECT_EQ(vp_call(k, 0xE063, 0, 0, 0, stop), 700u) << c.name;
    EXPECT_EQ(k->cpu.y, c.y) << c.name;
    if (c.resets) {
      EXPECT_EQ(k->cpu.a, 0x80) << c.name;
      EXPECT_EQ(k->cpu.p & (kFlagN | kFlagZ), kFlagN) << c.name;
      EXPECT_EQ(vp_ram(k, kBiosPsgStatus), 0x80) << c.name;
      EXPECT_EQ(k->cpu.s, 0xFD) << c.name;  // the call's return address stays on the stack
    } else {
      EXPECT_EQ(vp_ram(k, kBiosPsgStatus), 0x01) << c.name;
      EXPECT_EQ(k->cpu.s, 0xFF) << c.name;
    }
  }
}

TEST_F(VideoPadConsole, PadReaderChargesEveryAccessInsideABulkCaller) {
  ConsolePtr console = make();
  Console* k = console.get();
  // Nonzero marks a caller that charges in bulk; the reader must still charge its own accesses, 5
  // * 83 = 415 cycles, and leave this value as it was.
  k->sbios_table->bulk_cycles = 1;
  k->cpu.insn_cycles = 0;
  EXPECT_EQ(sbios_read_pads(k), 0);
  // 2 port writes, 15 accesses a pad, then the mask and five pressed bytes,
  // 5 cycles each.
  EXPECT_EQ(k->cpu.insn_cycles, 5 * (2 + 5 * 15 + 6));
  EXPECT_EQ(k->sbios_table->bulk_cycles, 1u);
}

TEST_F(VideoPadConsole, VersionAndVectors) {
  ConsolePtr console = make();
  Console* k = console.get();
  // N and Z start set so that the check below proves the call clears them.
  k->cpu.p = kFlagI | kFlagN | kFlagZ;
  EXPECT_EQ(vp_call(k, 0xE05A), 21u);
  EXPECT_EQ(k->cpu.x, 2);
  EXPECT_EQ(k->cpu.y, 1);
  EXPECT_EQ(k->cpu.p & (kFlagN | kFlagZ), 0);

  // Vectors 0 and 4 go to 0x2200 + 2A, and X ends at 2A + 1. For A = 0x90 the doubled 0x120 wraps
  // to 0x20, giving 0x2220 and X = 0x21. A = 6 has its own address and leaves X alone.
  struct VectorCase {
    uint8_t a, x, y;
    uint16_t at;
    uint8_t x_after;
    uint64_t cycles;
  } cases[] = {
      {4, 0x00, 0x40, 0x2208, 9, 63},     // the VSYNC hook
      {0, 0x34, 0x12, 0x2200, 1, 63},     // IRQ2
      {6, 0x78, 0x56, 0x2284, 0x78, 38},  // the soft-reset vector
      {0x90, 0xAA, 0xBB, 0x2220, 0x21, 63},  // no range check: 2A taken as 8 bits
  };
  for (const VectorCase& c : cases) {
    ConsolePtr fresh = make();
    Console* m = fresh.get();
    m->cpu.p = kFlagC;  // I clear at the call: it comes back clear
    EXPECT_EQ(vp_call(m, 0xE05D, c.a, c.x, c.y), c.cycles) << int(c.a);
    EXPECT_EQ(vp_ram(m, c.at), c.x) << int(c.a);
    EXPECT_EQ(vp_ram(m, static_cast<uint16_t>(c.at + 1)), c.y) << int(c.a);
    EXPECT_EQ(m->cpu.x, c.x_after) << int(c.a);
    EXPECT_EQ(m->cpu.a, c.a);
    EXPECT_EQ(m->cpu.p, kFlagC) << int(c.a);
  }
}

TEST_F(VideoPadConsole, BcdConversions) {
  // To BCD, the cost grows by 8 cycles for each ten: 55 for 0, 95 for 59, 127 for 99. Input
  // outside the range, or a digit above 9 on the way back, returns A unchanged with C set.
  struct BcdCase {
    uint16_t entry;
    uint8_t in, out;
    bool carry;
    uint64_t cycles;
  } cases[] = {
      {0xE0B4, 59, 0x59, false, 95}, {0xE0B4, 0, 0x00, false, 55}, {0xE0B4, 99, 0x99, false, 127},
      {0xE0B4, 100, 100, true, 17},  {0xE0B4, 0xFF, 0xFF, true, 17},
      {0xE0B7, 0x59, 59, false, 60}, {0xE0B7, 0x99, 99, false, 60}, {0xE0B7, 0x3A, 0x3A, true, 60},
      {0xE0B7, 0xA1, 0xA1, true, 60},
  };
  for (const BcdCase& c : cases) {
    ConsolePtr console = make();
    Console* k = console.get();
    EXPECT_EQ(vp_call(k, c.entry, c.in, 0x80), c.cycles) << std::hex << c.entry << " " << int(c.in);
    EXPECT_EQ(k->cpu.a, c.out) << std::hex << int(c.in);
    EXPECT_EQ((k->cpu.p & kFlagC) != 0, c.carry) << std::hex << int(c.in);
    EXPECT_EQ(k->cpu.x, 0x80);
  }
}

TEST_F(VideoPadConsole, RandomNumbersStepTheSeed) {
  // In each row the returned A is the XOR of the two new seed bytes, as in 0x88 XOR 0x4C = 0xC4;
  // the third row makes it zero to cover the Z flag.
  struct RndCase {
    uint8_t s0, s1, s2;
    uint8_t a, n0, n1;
    bool carry;
  } cases[] = {
      {0x12, 0x34, 0x56, 0xC4, 0x88, 0x4C, false},
      {0x81, 0xC0, 0xFF, 0x7E, 0xFC, 0x82, false},
      // Both carries: into s0 from bit 6 of s1 XOR bit 0 of s0, into s1 from s0's bit 7.
      {0x01, 0x80, 0x80, 0x00, 0x03, 0x03, true},
  };
  for (const RndCase& c : cases) {
    ConsolePtr console = make();
    Console* k = console.get();
    vp_ram(k, kBiosRandomSeed) = c.s0;
    vp_ram(k, kBiosRandomSeed + 1) = c.s1;
    vp_ram(k, kBiosRandomSeed + 2) = c.s2;
    EXPECT_EQ(vp_call(k, 0xE0BA), 90u);
    EXPECT_EQ(k->cpu.a, c.a) << int(c.s0);
    EXPECT_EQ(vp_ram(k, kBiosRandomSeed), c.n0) << int(c.s0);
    EXPECT_EQ(vp_ram(k, kBiosRandomSeed + 1), c.n1) << int(c.s0);
    // The third seed byte is read back unchanged; only the first two move on.
    EXPECT_EQ(vp_ram(k, kBiosRandomSeed + 2), c.s2);
    EXPECT_EQ((k->cpu.p & kFlagC) != 0, c.carry) << int(c.s0);
    EXPECT_EQ((k->cpu.p & kFlagZ) != 0, c.a == 0);
  }
}

}  // namespace
