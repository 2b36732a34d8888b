// The video services on a console: the registers, VRAM, sprite table and
// palette each call produces, and what each costs.
#include <gtest/gtest.h>

#include <vector>

#include "tests/bios/video_pad_console.h"

namespace {

struct ScreenCase {
  uint8_t a, x, y;
  uint8_t ret_a;
  bool carry;
  uint16_t vpr, vdw, vcr, hsr, hdr;
  uint8_t vce_control;
  uint8_t mwr;  // from boot's $10
};

TEST_F(VideoPadConsole, ScreenModeSetsTheTimingOrFallsBackTo256x240) {
  const ScreenCase cases[] = {
      {0x00, 0x20, 0x1E, 0x00, false, 0x0F02, 0x00EF, 0x00F6, 0x0202, 0x041F, 0x04, 0x10},
      // 320 x 224 in the 7 MHz dot mode.
      {0x01, 0x28, 0x1C, 0x00, false, 0x1702, 0x00DF, 0x00EE, 0x0403, 0x0827, 0x05, 0x1A},
      // Sizes the card refuses: too few rows, too many, a width at the limit.
      {0x00, 0x20, 0x09, 0x01, true, 0x0F02, 0x00EF, 0x00F6, 0x0202, 0x041F, 0x04, 0x10},
      {0x00, 0x20, 0x1F, 0x01, true, 0x0F02, 0x00EF, 0x00F6, 0x0202, 0x041F, 0x04, 0x10},
      {0x00, 0x23, 0x1E, 0x01, true, 0x0F02, 0x00EF, 0x00F6, 0x0202, 0x041F, 0x04, 0x10},
      {0x01, 0x0F, 0x1E, 0x01, true, 0x0F02, 0x00EF, 0x00F6, 0x0202, 0x041F, 0x04, 0x10},
  };
  for (const ScreenCase& c : cases) {
    ConsolePtr console = make();
    Console* k = console.get();
    vp_ram(k, kBiosMwr) = 0x10 | 0x8F;  // dot-mode bits set, to see them cleared
    vp_call(k, 0xE06F, c.a, c.x, c.y);
    const uint16_t* r = k->vdc.regs;
    EXPECT_EQ(r[12], c.vpr) << int(c.y);
    EXPECT_EQ(r[13], c.vdw) << int(c.y);
    EXPECT_EQ(r[14], c.vcr) << int(c.y);
    EXPECT_EQ(r[10], c.hsr) << int(c.y);
    EXPECT_EQ(r[11], c.hdr) << int(c.y);
    EXPECT_EQ(k->vce.control & 7, c.vce_control) << int(c.y);
    EXPECT_EQ(vp_ram(k, kBiosMwr), c.mwr);
    EXPECT_EQ(r[9], c.mwr);
    if (c.ret_a) {
      EXPECT_EQ(k->cpu.a, c.ret_a);
    }
    EXPECT_EQ((k->cpu.p & kFlagC) != 0, c.carry);
    EXPECT_EQ(vp_ram(k, 0x2244), c.ret_a ? 0 : (c.a & 5));
  }
}

TEST_F(VideoPadConsole, ScreenModeCostsWhatItsStepsCharge) {
  // 256 x 240: 4 (slot) + 66 + 122 vertical + 90 horizontal + 67 dot mode,
  // each VDC and VCE port write 5 + 1; the fallback adds 33 + 14 + 11 - 4.
  ConsolePtr a = make();
  EXPECT_EQ(vp_call(a.get(), 0xE06F, 0, 0x20, 0x1E), 349u);
  ConsolePtr b = make();
  EXPECT_EQ(vp_call(b.get(), 0xE06F, 0, 0x20, 0x09), 407u);
}

struct RegisterCase {
  const char* name;
  uint16_t entry;
  uint8_t a, x;
  uint8_t cr_low_before, cr_high_before, mwr_before;
  uint8_t cr_low, cr_high, mwr;  // shadows after
  int vdc_reg;                   // register expected written, -1 none
  uint16_t vdc_value;
  uint8_t select_after;          // kBiosVdcSelect after, 0xFF: unchanged
  uint64_t cycles;
};

TEST_F(VideoPadConsole, RegisterServicesWriteShadowsPortsAndCostTheirTotals) {
  const RegisterCase cases[] = {
      // Interrupt enables: bulk, charged; select and CR low writes 6 each.
      {"irqon", 0xE084, 0, 0, 0x40, 0, 0x10, 0x48, 0, 0x10, 5, 0x0048, 5, 44},
      {"irqoff", 0xE087, 0, 0, 0x4C, 0, 0x10, 0x44, 0, 0x10, 5, 0x0044, 5, 40},
      {"rcron", 0xE07E, 0, 0, 0x08, 0, 0x10, 0x0C, 0, 0x10, 5, 0x000C, 5, 44},
      {"rcroff", 0xE081, 0, 0, 0x0C, 0, 0x10, 0x08, 0, 0x10, 5, 0x0008, 5, 44},
      // Shadow only: the vertical blank writes CR.
      {"bgon", 0xE08A, 0, 0, 0x08, 0, 0x10, 0x88, 0, 0x10, -1, 0, 0xFF, 18},
      {"bgoff", 0xE08D, 0, 0, 0xC8, 0, 0x10, 0x48, 0, 0x10, -1, 0, 0xFF, 18},
      {"spron", 0xE090, 0, 0, 0x08, 0, 0x10, 0x48, 0, 0x10, -1, 0, 0xFF, 18},
      {"sproff", 0xE093, 0, 0, 0xC8, 0, 0x10, 0x88, 0, 0x10, -1, 0, 0xFF, 18},
      {"dspon", 0xE096, 0, 0, 0x08, 0, 0x10, 0xC8, 0, 0x10, -1, 0, 0xFF, 25},
      {"dspoff", 0xE099, 0, 0, 0xCC, 0, 0x10, 0x0C, 0, 0x10, -1, 0, 0xFF, 25},
      // Increment codes in CR bits 11-12.
      {"imode 3", 0xE072, 0x07, 0, 0, 0x07, 0x10, 0, 0x1F, 0x10, 5, 0x1F00, 5, 67},
      {"imode 0", 0xE072, 0x04, 0, 0, 0x1F, 0x10, 0, 0x07, 0x10, 5, 0x0700, 5, 67},
      {"vmode 32", 0xE075, 0, 0, 0, 0x10, 0x00, 0, 0x08, 0x00, 5, 0x0800, 5, 71},
      {"vmode 64", 0xE075, 0, 0, 0, 0x08, 0x10, 0, 0x10, 0x10, 5, 0x1000, 5, 71},
      {"hmode", 0xE078, 0, 0, 0, 0x1B, 0x10, 0, 0x03, 0x10, 5, 0x0300, 5, 47},
      // MWR: screen size bits 4-6 and dot mode bits 0-3, 7.
      {"scrsiz", 0xE069, 0x0A, 0, 0, 0, 0x9F, 0, 0, 0xAF, 9, 0x00AF, 9, 74},
      {"dotmod", 0xE06C, 0xFF, 0, 0, 0, 0x20, 0, 0, 0xAF, 9, 0x00AF, 9, 62},
      {"dmamod", 0xE09C, 0xF3, 0, 0, 0, 0x10, 0, 0, 0x10, 15, 0x0013, 15, 45},
      // Register set-up with X:A.
      {"setrcr", 0xE0A8, 0x40, 0x01, 0, 0, 0x10, 0, 0, 0x10, 6, 0x0140, 6, 42},
      {"setwrt", 0xE0AE, 0x34, 0x12, 0, 0, 0x10, 0, 0, 0x10, 0, 0x1234, 2, 54},
      // The VDC's fetch of the word at MARR advances it by the increment.
      {"setred", 0xE0AB, 0x78, 0x56, 0, 0, 0x10, 0, 0, 0x10, 1, 0x5679, 2, 54},
  };
  for (const RegisterCase& c : cases) {
    ConsolePtr console = make();
    Console* k = console.get();
    vp_ram(k, kBiosCrLow) = c.cr_low_before;
    vp_ram(k, kBiosCrHigh) = c.cr_high_before;
    vp_ram(k, kBiosMwr) = c.mwr_before;
    vp_ram(k, kBiosVdcSelect) = 0x11;
    uint16_t before[20];
    for (int i = 0; i < 20; ++i) before[i] = k->vdc.regs[i];
    const uint64_t cycles = vp_call(k, c.entry, c.a, c.x);
    EXPECT_EQ(vp_ram(k, kBiosCrLow), c.cr_low) << c.name;
    EXPECT_EQ(vp_ram(k, kBiosCrHigh), c.cr_high) << c.name;
    EXPECT_EQ(vp_ram(k, kBiosMwr), c.mwr) << c.name;
    for (int i = 0; i < 20; ++i) {
      const uint16_t want = i == c.vdc_reg ? c.vdc_value : before[i];
      if (i == 2) continue;  // the data port register
      EXPECT_EQ(k->vdc.regs[i], want) << c.name << " reg " << i;
    }
    const uint8_t select = c.select_after == 0xFF ? 0x11 : c.select_after;
    EXPECT_EQ(vp_ram(k, kBiosVdcSelect), select) << c.name;
    if (c.select_after != 0xFF) {
      EXPECT_EQ(k->vdc.address_register, select) << c.name;
    }
    EXPECT_EQ(cycles, c.cycles) << c.name;
  }
}

TEST_F(VideoPadConsole, SetDmaLoadsTheChannelAndRestoresTheSelect) {
  ConsolePtr console = make();
  Console* k = console.get();
  k->vdc.vram[0x0200] = 0xBEEF;
  k->vdc.vram[0x0201] = 0xCAFE;
  const uint8_t args[8] = {0, 0, 0x00, 0x02, 0x01, 0x00, 0x00, 0x05};  // $0200 -> $0500, 2 words
  for (int i = 0; i < 8; ++i) vp_ram(k, static_cast<uint16_t>(kBiosArgs + i)) = args[i];
  vp_ram(k, kBiosVdcSelect) = 7;
  EXPECT_EQ(vp_call(k, 0xE0B1), 130u);
  EXPECT_EQ(vp_ram(k, kBiosVdcSelect), 7);
  EXPECT_EQ(k->vdc.address_register, 7);
  EXPECT_EQ(k->cpu.a, 7);
  for (int f = 0; f < 2; ++f) console_run_frame(k);
  EXPECT_EQ(k->vdc.vram[0x0500], 0xBEEF);
  EXPECT_EQ(k->vdc.vram[0x0501], 0xCAFE);
  EXPECT_EQ(k->vdc.regs[16], 0x0202);  // the channel moved past its two words
  EXPECT_EQ(k->vdc.regs[17], 0x0502);
}

TEST_F(VideoPadConsole, SpriteTableClearPlaceAndFull) {
  ConsolePtr console = make();
  Console* k = console.get();
  for (int i = 0; i < 256; ++i) k->vdc.vram[0x1000 + i] = 0x5555;
  vp_ram(k, kBiosSpriteCount) = 9;
  EXPECT_EQ(vp_call(k, 0xE0A2), 4158u);
  EXPECT_EQ(vp_ram(k, kBiosSpriteCount), 0);
  EXPECT_EQ(k->cpu.x, 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(k->vdc.vram[0x1000 + i], 0) << i;

  for (int n = 0; n < 64; ++n) {
    for (int b = 0; b < 8; ++b) vp_ram(k, static_cast<uint16_t>(kBiosSpriteWords + b)) = static_cast<uint8_t>(n * 8 + b);
    k->cpu.y = 0x5A;
    ASSERT_EQ(vp_call(k, 0xE0A5, 0, 0, 0x5A), 221u) << n;
    ASSERT_EQ(k->cpu.y, 0x5A);
    ASSERT_NE(k->cpu.p & kFlagC, 0);
    ASSERT_EQ(k->cpu.a, static_cast<uint8_t>(n * 8 + 7));
  }
  console_step(k);  // let the last VRAM write land
  EXPECT_EQ(k->vdc.vram[0x1000], 0x0100);
  EXPECT_EQ(k->vdc.vram[0x1003], 0x0706);
  // The 64th sprite's bytes are 504-511, as bytes $F8-$FF.
  EXPECT_EQ(k->vdc.vram[0x10FC], 0xF9F8);
  EXPECT_EQ(k->vdc.vram[0x10FF], 0xFFFE);
  EXPECT_EQ(vp_ram(k, kBiosSpriteCount), 64);

  // A 65th sprite: nothing written, the count returned with C set.
  const uint16_t mawr = k->vdc.regs[0];
  EXPECT_EQ(vp_call(k, 0xE0A5), 22u);
  EXPECT_EQ(k->cpu.a, 64);
  EXPECT_NE(k->cpu.p & kFlagC, 0);
  EXPECT_EQ(k->vdc.regs[0], mawr);
  EXPECT_EQ(vp_ram(k, kBiosSpriteCount), 64);
}

TEST_F(VideoPadConsole, SpriteTableAddressCarriesIntoTheHighByte) {
  ConsolePtr console = make();
  Console* k = console.get();
  vp_ram(k, kBiosSatbAddress) = 0xF0;
  vp_ram(k, kBiosSatbAddress + 1) = 0x20;
  vp_ram(k, kBiosSpriteCount) = 5;  // $20F0 + 20 = $2104
  vp_call(k, 0xE0A5);
  EXPECT_EQ(k->vdc.regs[0], 0x2104 + 4);  // MAWR after the four words
  EXPECT_EQ(vp_ram(k, kBiosSpriteCount), 6);
}

TEST_F(VideoPadConsole, PaletteCommandWritesAndReadsBothHalves) {
  ConsolePtr console = make();
  Console* k = console.get();
  // 16 background colours from $3800, 32 sprite colours from $3900.
  for (int i = 0; i < 32; ++i) vp_ram(k, static_cast<uint16_t>(0x3800 + i)) = static_cast<uint8_t>(i & 1 ? 1 : 0x10 + i);
  for (int i = 0; i < 64; ++i) vp_ram(k, static_cast<uint16_t>(0x3900 + i)) = static_cast<uint8_t>(i & 1 ? 0 : 0x80 + i);
  const uint8_t command[7] = {0x02, 0x00, 0x38, 0x01, 0x00, 0x39, 0x02};
  for (int i = 0; i < 7; ++i) vp_ram(k, static_cast<uint16_t>(kBiosColorRequest + i)) = command[i];
  k->vce.palette[16] = 0x1FF;
  k->vce.palette[288] = 0x1FF;
  vp_call(k, 0xE0E4);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(k->vce.palette[i], 0x100 | (0x10 + 2 * i)) << i;
  for (int i = 0; i < 32; ++i) ASSERT_EQ(k->vce.palette[256 + i], 0x80 + 2 * i) << i;
  EXPECT_EQ(k->vce.palette[16], 0x1FF);
  EXPECT_EQ(k->vce.palette[288], 0x1FF);
  EXPECT_EQ(vp_ram(k, kBiosColorRequest), 0);
  EXPECT_EQ(vp_ram(k, kBiosColorStub), 0xE3);  // TIA
  EXPECT_EQ(vp_ram(k, kBiosColorStub + 7), 0x60);

  // Read back the sprite half into $3A00; the background half is skipped.
  const uint8_t read[7] = {0x01, 0, 0, 0x00, 0x00, 0x3A, 0x01};
  for (int i = 0; i < 7; ++i) vp_ram(k, static_cast<uint16_t>(kBiosColorRequest + i)) = read[i];
  vp_call(k, 0xE0E4);
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(vp_ram(k, static_cast<uint16_t>(0x3A00 + 2 * i)), 0x80 + 2 * i) << i;
    ASSERT_EQ(vp_ram(k, static_cast<uint16_t>(0x3A01 + 2 * i)), 0xFE) << i;  // bit 8 with bits 1-7 set
  }
  EXPECT_EQ(vp_ram(k, kBiosColorStub), 0xF3);  // TAI
  EXPECT_EQ(vp_ram(k, kBiosColorRequest), 0);

  // Nothing requested: 4 + 14 cycles.
  EXPECT_EQ(vp_call(k, 0xE0E4), 18u);
}

TEST_F(VideoPadConsole, FrameWaitReturnsAfterExactlyOneVerticalBlank) {
  ConsolePtr console = make();
  Console* k = console.get();
  vp_call(k, 0xE06F, 0, 0x20, 0x1E);
  vp_ram(k, kBiosCrLow) = 0;  // the wait turns the vertical-blank interrupt on itself
  vp_ram(k, kBiosFrameCount) = 0x41;
  for (int wait = 0; wait < 3; ++wait) {
    const uint64_t frames = k->vce.frames;
    const int taken = k->cpu.interrupts_taken;
    vp_call(k, 0xE07B, 0, 0, 0, kVpReturn, 2000000);
    EXPECT_EQ(vp_ram(k, kBiosFrameCount), 0x42 + wait);
    EXPECT_EQ(k->cpu.interrupts_taken, taken + 1);
    EXPECT_LE(k->vce.frames - frames, 1u);
    EXPECT_EQ(k->cpu.p & kFlagI, 0);
    EXPECT_NE(vp_ram(k, kBiosCrLow) & 0x08, 0);
    EXPECT_NE(k->vdc.regs[5] & 0x08, 0);
    EXPECT_EQ(k->cpu.s, 0xFF);
  }
}

TEST_F(VideoPadConsole, FrameWaitReturnsAtOnceWhenTheGameOwnsIrq1) {
  ConsolePtr console = make();
  Console* k = console.get();
  vp_ram(k, kBiosIrqFlags) = 0x02;
  int steps = 0;
  CpuState* cpu = &k->cpu;
  cpu_push(cpu, static_cast<uint8_t>((kVpReturn - 1) >> 8));
  cpu_push(cpu, static_cast<uint8_t>(kVpReturn - 1));
  cpu->pc = 0xE07B;
  const uint64_t start = cpu->cycles;
  while (cpu->pc != kVpReturn && steps < 10) {
    console_step(k);
    ++steps;
  }
  EXPECT_EQ(steps, 3);  // $E07B, $E3CE, $E3DF
  EXPECT_EQ(cpu->cycles - start, 4u + 8 + 7);
  EXPECT_NE(cpu->p & kFlagI, 0);
}

// A game's start-up as a program in work RAM: each service through its
// jump-table slot, then the registers, sprite table and palette read back.
TEST_F(VideoPadConsole, ProgramCallingEachServiceSetsUpTheDisplay) {
  ConsolePtr console = make();
  Console* k = console.get();
  std::vector<uint8_t> code;
  auto lda = [&](uint8_t v) { code.insert(code.end(), {0xA9, v}); };
  auto ldx = [&](uint8_t v) { code.insert(code.end(), {0xA2, v}); };
  auto ldy = [&](uint8_t v) { code.insert(code.end(), {0xA0, v}); };
  auto sta = [&](uint16_t a) { code.insert(code.end(), {0x8D, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8)}); };
  auto jsr = [&](uint16_t a) { code.insert(code.end(), {0x20, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8)}); };
  lda(0); ldx(0x20); ldy(0x1E); jsr(0xE06F);        // ex_scrmod 256 x 240
  lda(1); jsr(0xE069);                              // ex_scrsiz 64 x 32
  jsr(0xE0A2);                                      // ex_satclr
  for (int b = 0; b < 8; ++b) { lda(static_cast<uint8_t>(0x11 * (b + 1))); sta(static_cast<uint16_t>(kBiosSpriteWords + b)); }
  jsr(0xE0A5);                                      // ex_sprput
  jsr(0xE09F);                                      // ex_sprdma
  lda(0x00); sta(0x2220); lda(0x38); sta(0x2221); lda(1); sta(0x2222);
  lda(0); sta(0x2225); lda(2); sta(kBiosColorRequest);
  jsr(0xE0E4);                                      // ex_colorcmd
  jsr(0xE096);                                      // ex_dspon
  jsr(0xE084);                                      // ex_irqon
  jsr(0xE07B);                                      // ex_vsync
  jsr(0xE07B);
  const uint16_t done = static_cast<uint16_t>(0x3000 + code.size());
  code.insert(code.end(), {0x80, 0xFE});            // done: BRA done
  for (size_t i = 0; i < code.size(); ++i) k->work_ram[0x1000 + i] = code[i];
  for (int i = 0; i < 32; ++i) vp_ram(k, static_cast<uint16_t>(0x3800 + i)) = static_cast<uint8_t>(i);
  k->cpu.pc = 0x3000;
  for (int i = 0; i < 4000000 && k->cpu.pc != done; ++i) console_step(k);
  ASSERT_EQ(k->cpu.pc, done);

  const uint16_t* r = k->vdc.regs;
  EXPECT_EQ(r[12], 0x0F02);
  EXPECT_EQ(r[13], 0x00EF);
  EXPECT_EQ(r[14], 0x00F6);
  EXPECT_EQ(r[10], 0x0202);
  EXPECT_EQ(r[11], 0x041F);
  EXPECT_EQ(r[9], 0x0010);
  EXPECT_EQ(r[19], 0x1000);
  EXPECT_EQ(r[5] & 0xFF, 0xC8);  // display on and the vertical-blank interrupt from the shadow
  EXPECT_EQ(vp_ram(k, kBiosCrLow), 0xC8);
  EXPECT_EQ(k->vdc.vram[0x1000], 0x2211);
  EXPECT_EQ(k->vdc.vram[0x1003], 0x8877);
  EXPECT_EQ(k->vdc.vram[0x1004], 0);
  // The table reached the sprite memory by the DMA of a vertical blank.
  EXPECT_EQ(k->vdc.sat[0], 0x2211);
  EXPECT_EQ(k->vdc.sat[3], 0x8877);
  EXPECT_EQ(k->vdc.sat[4], 0);
  // Colour j from bytes 2j (low) and 2j + 1 (bit 8 = its bit 0, here 1).
  for (int i = 0; i < 16; ++i) EXPECT_EQ(k->vce.palette[i], 0x100 | 2 * i) << i;
  EXPECT_EQ(k->vce.control & 7, 4);
}

}  // namespace
