/*
 * Checks the VDC's two kinds of DMA by their timing and by what they leave in memory. A VRAM
 * transfer starts with the write to LENR, so the other registers are set first; a SAT transfer is
 * only requested by the write to SATB and begins at the vertical blanking. The tests then step the
 * VDC alone, so that a word can be checked just before and on the dot that moves it.
 */
#include <gtest/gtest.h>

#include "tests/console/vdc_rig_test.h"

// Steps the VDC alone, dot by dot, as the VCE's single-dot path does.
static void dots(VideoRig& rig, int n) {
  for (int i = 0; i < n; ++i) (void)vdc_next_pixel(&rig.vdc());
}

TEST(VdcDma, VramToVramMovesOneWordEveryFourDots) {
  struct Case {
    uint16_t dcr, source, destination, length;
    int step_source, step_destination;
  };
  // DCR bit 1 asks for the interrupt, bit 2 steps the source down and bit 3 the destination:
  // 0x000E sets all three, 0x0004 only the source bit. The length is words - 1, so 9 moves ten
  // words.
  const Case cases[] = {
      {0x0002, 0x1000, 0x2000, 0, 1, 1},
      {0x0002, 0x1000, 0x2000, 9, 1, 1},
      {0x000E, 0x1009, 0x2009, 9, -1, -1},
      {0x0004, 0x1009, 0x2000, 9, -1, 1},
      {0x0000, 0x1000, 0x2000, 3, 1, 1},  // no interrupt asked
  };
  for (const Case& c : cases) {
    VideoRig rig;
    VdcState& v = rig.vdc();
    for (int i = 0; i < 0x20; ++i) v.vram[0x0FF0 + i] = static_cast<uint16_t>(0xA000 + i);
    rig.set_reg(kVdcDcr, c.dcr);
    rig.set_reg(kVdcSour, c.source);
    rig.set_reg(kVdcDesr, c.destination);
    rig.set_reg(kVdcLenr, c.length);
    const int words = c.length + 1;
    EXPECT_EQ(v.vram_dma_remaining, 4 * words);
    EXPECT_EQ(vdc_bulk_dots(&v), 0) << "no runs of dots during DMA";
    dots(rig, 3);
    EXPECT_EQ(v.vram[c.destination], 0) << "the first word moves on the 4th dot";
    // With length 9 this makes 3 + 36 = 39 of the 40 dots, so the last word must still be missing.
    dots(rig, 4 * words - 4);
    EXPECT_EQ(v.vram[static_cast<uint16_t>(c.destination + (words - 1) * c.step_destination)], 0);
    dots(rig, 1);
    for (int i = 0; i < words; ++i) {
      EXPECT_EQ(v.vram[static_cast<uint16_t>(c.destination + i * c.step_destination)],
                v.vram[static_cast<uint16_t>(c.source + i * c.step_source)])
          << "word " << i;
    }
    // Both addresses end one step past the last word: ten words up from 0x1000 leave 0x100A, ten
    // down from 0x1009 leave 0x0FFF. LENR counts down through 0 to 0xFFFF.
    EXPECT_EQ(v.regs[kVdcSour], static_cast<uint16_t>(c.source + words * c.step_source));
    EXPECT_EQ(v.regs[kVdcDesr], static_cast<uint16_t>(c.destination + words * c.step_destination));
    EXPECT_EQ(v.regs[kVdcLenr], 0xFFFF);
    EXPECT_EQ(v.vram_dma_remaining, 0);
    EXPECT_EQ((v.status & kVdcStatusVramDma) != 0, (c.dcr & 2) != 0);
    EXPECT_EQ(rig.irq1(), (c.dcr & 2) != 0);
  }
}

TEST(VdcDma, VramDmaOutsideVramRepeatsTheBusLatchAndDropsWrites) {
  VideoRig rig;
  VdcState& v = rig.vdc();
  v.vram[0x7FFF] = 0x5151;
  rig.set_reg(kVdcSour, 0x7FFF);  // then $8000: repeats the word just fetched
  rig.set_reg(kVdcDesr, 0x0010);
  rig.set_reg(kVdcLenr, 1);
  dots(rig, 8);
  EXPECT_EQ(v.vram[0x0010], 0x5151);
  EXPECT_EQ(v.vram[0x0011], 0x5151);
  rig.set_reg(kVdcSour, 0x0010);
  rig.set_reg(kVdcDesr, 0xFFFF);  // dropped, then wraps to 0
  rig.set_reg(kVdcLenr, 1);
  dots(rig, 8);
  // The first word went to 0xFFFF and was dropped; the second, read from 0x0011, lands here. DESR
  // stepped twice, from 0xFFFF over 0 to 1.
  EXPECT_EQ(v.vram[0x0000], 0x5151);
  EXPECT_EQ(v.regs[kVdcDesr], 0x0001);
}

TEST(VdcDma, SatDmaCopiesTheTableAtVerticalBlankingAndRaisesItsInterrupt) {
  VideoRig rig;
  VdcState& v = rig.vdc();
  rig.typical_timing();
  for (int i = 0; i < 128; ++i) v.vram[0x7F80 + i] = static_cast<uint16_t>(0x3000 + i);  // the rest lies past $7FFF
  rig.run_to_line(100);
  rig.set_reg(kVdcDcr, 0x0001);
  rig.set_reg(kVdcSatb, 0x7F80);
  EXPECT_EQ(v.sat_dma_request, 1);
  EXPECT_EQ(v.sat_dma_remaining, 0) << "it waits for the vertical blanking";
  // Single clocks let the loop stop while the full dot count is still to run; the guard ends it if
  // no copy starts.
  int guard = 0;
  while (v.sat_dma_remaining == 0 && ++guard < 400000) rig.run(1);
  ASSERT_EQ(v.sat_dma_remaining, kSatDmaDots);
  EXPECT_EQ(v.vertical_phase == kVdcVdisplay, false);
  EXPECT_EQ(v.sat_dma_count, 1u);
  EXPECT_EQ(v.sat_dma_source, 0x7F80);
  EXPECT_EQ(v.sat_dma_request, 0);
  (void)vdc_read(&v, 0);
  dots(rig, 3);
  EXPECT_EQ(v.sat[0], 0);
  dots(rig, 1);
  EXPECT_EQ(v.sat[0], 0x3000) << "word 0 on the 4th dot";
  dots(rig, kSatDmaDots - 5);
  EXPECT_EQ(v.sat[126], 0x307E);
  EXPECT_FALSE(rig.irq1());
  dots(rig, 1);
  EXPECT_EQ(v.sat[127], 0x307F);
  EXPECT_EQ(v.sat[128], 0x307F) << "$8000 and above repeat the last word fetched";
  EXPECT_EQ(v.sat[255], 0x307F);
  EXPECT_TRUE(rig.irq1());
  EXPECT_EQ(vdc_read(&v, 0) & kVdcStatusSatDma, kVdcStatusSatDma);

  // Without a new request or DCR bit 4 the next frame copies nothing.
  rig.run(2 * kFrameClocks);
  EXPECT_EQ(v.sat_dma_count, 1u);
  rig.set_reg(kVdcDcr, 0x0010);
  rig.run(3 * kFrameClocks);
  EXPECT_EQ(v.sat_dma_count, 4u) << "DCR bit 4: once every frame";
}
