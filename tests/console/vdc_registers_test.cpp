/*
 * Drives the VDC through its CPU ports and checks register masks, status, VRAM access and the
 * timing of a scroll write. A VRAM word written or requested at the ports is not moved at once: it
 * stays pending until its slot comes or a later access that depends on it forces it through.
 * Several tests therefore touch another register just to complete the access before they look at
 * the result.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/console/vdc_rig_test.h"

TEST(VdcRegisters, WritesAreMaskedAndOnlyRegisters0To19Exist) {
  // Indexed by register number. R3 and R4 have a zero mask, so they keep nothing of what is
  // written.
  const uint16_t masks[20] = {0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x1FFF, 0x03FF, 0x03FF, 0x01FF, 0x00FF,
                              0x7F1F, 0x7F7F, 0xFF1F, 0x01FF, 0x00FF, 0x001F, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  VideoRig rig;
  for (int r = 0; r < 20; ++r) {
    rig.set_reg(r, 0xFFFF);
    EXPECT_EQ(rig.vdc().regs[r], masks[r]) << "R" << r;
  }
  // Each byte merges into what is stored.
  rig.select(kVdcHsr);
  vdc_write(&rig.vdc(), 2, 0x00);
  EXPECT_EQ(rig.vdc().regs[kVdcHsr], 0x7F00);
  // The mask applies to each byte: 0x81 in the high byte is cut to 0x01 by the 0x7F of R10, and
  // the low byte stays 0.
  vdc_write(&rig.vdc(), 3, 0x81);
  EXPECT_EQ(rig.vdc().regs[kVdcHsr], 0x0100);

  uint16_t before[20];
  std::memcpy(before, rig.vdc().regs, sizeof before);
  for (int r = 20; r < 32; ++r) rig.set_reg(r, 0x1234);
  EXPECT_EQ(std::memcmp(before, rig.vdc().regs, sizeof before), 0) << "R20-R31 change nothing";
  vdc_write(&rig.vdc(), 0, 0xE3);
  EXPECT_EQ(rig.vdc().address_register, 0x03) << "the address register keeps 5 bits";
  vdc_write(&rig.vdc(), 1, 0xFF);
  EXPECT_EQ(rig.vdc().address_register, 0x03) << "port 1 writes are ignored";
  EXPECT_EQ(vdc_read(&rig.vdc(), 1), 0);
  EXPECT_EQ(vdc_read(&rig.vdc(), 5), 0) << "ports decode address & 3";
}

TEST(VdcRegisters, StatusReadShowsBitsOnceAndDropsIrq1) {
  VideoRig rig;
  vdc_raise_status(&rig.vdc(), kVdcStatusVblank | kVdcStatusRaster);
  ASSERT_TRUE(rig.irq1());
  // Both raised bits, 0x20 and 0x04, arrive in one read, which also clears them.
  EXPECT_EQ(vdc_read(&rig.vdc(), 0), 0x24);
  EXPECT_FALSE(rig.irq1());
  EXPECT_EQ(vdc_read(&rig.vdc(), 0), 0x00);

  // The busy bit stays while a write waits for its slot.
  vdc_raise_status(&rig.vdc(), kVdcStatusVramDma);
  rig.select(kVdcVwr);
  // The high byte is what queues the word, so busy (0x40) joins the DMA bit (0x10) in the next
  // read. The read clears only the DMA bit, since busy follows the waiting write.
  vdc_write(&rig.vdc(), 3, 0x12);
  EXPECT_EQ(vdc_read(&rig.vdc(), 0), 0x50);
  EXPECT_EQ(vdc_read(&rig.vdc(), 0), 0x40);
  EXPECT_FALSE(rig.irq1());
}

TEST(VdcRegisters, CpuWritesAndReadsMoveByTheIncrement) {
  const uint16_t steps[4] = {1, 32, 64, 128};
  for (int inc = 0; inc < 4; ++inc) {
    VideoRig rig;
    rig.set_reg(kVdcCr, static_cast<uint16_t>(inc << 11));
    // Starts two steps below 0x10000, so two writes end exactly at 0: with step 32, 0xFFC0,
    // 0xFFE0, 0x0000. The address moves on even though these words lie past VRAM.
    rig.set_reg(kVdcMawr, 0xFFFF - steps[inc] + 1 - steps[inc]);
    rig.set_reg(kVdcVwr, 0xBEEF);
    rig.set_reg(kVdcVwr, 0xCAFE);   // writing R2 again first completes the pending write
    rig.set_reg(kVdcMarr, 0x0000);  // and so does a write to R1
    EXPECT_EQ(rig.vdc().regs[kVdcMawr], 0x0000) << "16-bit wrap, increment " << steps[inc];
    EXPECT_EQ(rig.vdc().pending_write, 0);
  }
  VideoRig rig;
  rig.set_reg(kVdcMawr, 0x0100);
  rig.set_reg(kVdcVwr, 0xA1B2);
  rig.set_reg(kVdcVwr, 0xC3D4);
  // Completes the write to 0x0101, then starts the read of 0x0100.
  rig.set_reg(kVdcMarr, 0x0100);
  rig.select(kVdcVwr);
  EXPECT_EQ(vdc_read(&rig.vdc(), 2), 0xB2) << "a port 2 read waits for the pending read";
  EXPECT_EQ(vdc_read(&rig.vdc(), 3), 0xA1);
  EXPECT_EQ(rig.vdc().pending_read, 1) << "a high-byte read of R2 starts the next read";
  EXPECT_EQ(vdc_read(&rig.vdc(), 2), 0xD4);
  EXPECT_EQ(vdc_read(&rig.vdc(), 3), 0xC3);
  // Two reads have finished. The third, started by the last high-byte read, is still pending and
  // has not moved the address.
  EXPECT_EQ(rig.vdc().regs[kVdcMarr], 0x0102);
}

TEST(VdcRegisters, AddressesPastVramReadTheBusLatchAndDropWrites) {
  VideoRig rig;
  rig.vdc().vram[0x0042] = 0x4242;
  rig.set_reg(kVdcMarr, 0x0042);
  rig.select(kVdcVwr);
  (void)vdc_read(&rig.vdc(), 2);

  // The read just before left 0x4242 as the last word fetched. The copy shows that a write to
  // 0x8000 does not wrap round to another word.
  uint16_t vram_before[kVramWords];
  std::memcpy(vram_before, rig.vdc().vram, sizeof vram_before);
  rig.set_reg(kVdcMawr, 0x8000);
  rig.set_reg(kVdcVwr, 0x9999);
  rig.set_reg(kVdcMawr, 0x0000);  // completes the write first
  EXPECT_EQ(std::memcmp(vram_before, rig.vdc().vram, sizeof vram_before), 0);
  rig.set_reg(kVdcMawr, 0x8000);
  rig.set_reg(kVdcVwr, 0x9999);
  rig.select(kVdcMawr);
  // Finishes the write without touching MAWR, so the increment of a dropped write can be seen.
  vdc_drain_access(&rig.vdc());
  EXPECT_EQ(rig.vdc().regs[kVdcMawr], 0x8001);

  rig.set_reg(kVdcMarr, 0x9000);
  rig.select(kVdcVwr);
  // The dropped 0x9999 writes have not replaced the latched 0x4242.
  EXPECT_EQ(vdc_read(&rig.vdc(), 2), 0x42) << "the last word fetched";
  EXPECT_EQ(vdc_read(&rig.vdc(), 3), 0x42);
  EXPECT_EQ(rig.vdc().regs[kVdcMarr], 0x9001);
}

// With the latch at 400 and 4 clocks a dot, a write at 401 still changes this line's scroll, but
// one at 400 or 402 does not. With 3 clocks a dot, one clock after the latch counts and two do
// not.
TEST(VdcRegisters, BxrWriteInTheFirstHalfOfTheLatchDotStillCounts) {
  struct Case {
    uint8_t control;
    int32_t latch, position;
    bool counts;
  };
  const Case cases[] = {
      {0, 400, 401, true}, {0, 401, 402, false}, {0, 400, 402, false}, {0, 400, 400, false},
      {1, 300, 301, true}, {1, 300, 302, false}, {2, 400, 401, false},  // never with 2 clocks a dot
  };
  for (const Case& c : cases) {
    VideoRig rig;
    rig.vce_control(c.control);
    rig.vdc().x_latch_position = c.latch;
    rig.vdc().bg_x = 5;
    // The position is set directly and no clocks are run, so both bytes of the write land on it.
    rig.vce().line_clock = c.position;
    rig.set_reg(kVdcBxr, 0x0123);
    // The old value 5 shares no byte with 0x123, so a write that took only one of its two bytes
    // would show.
    EXPECT_EQ(rig.vdc().bg_x, c.counts ? 0x123 : 5) << c.latch << " " << c.position;
    EXPECT_EQ(rig.vdc().bxr_early, 0);
  }
  VideoRig rig;
  rig.set_reg(kVdcBxr, 0x0010);
  EXPECT_EQ(rig.vdc().bxr_early, 1) << "written before this line's X latch";
}
