/*
 * Checks when the video chip lets a CPU access to video memory through. A high-byte write to the
 * data or read-address register makes an access pending; it then waits out a delay and needs an
 * open slot, which display fetches, sync and DMA can close. A further register write through
 * set_reg first drains a pending access, and the last two tests use this to measure the wait.
 */
#include <gtest/gtest.h>

#include "tests/console/vdc_rig_test.h"

// Starts a CPU access without going through a drain.
static void start_access(VideoRig& rig, bool read) {
  rig.select(read ? kVdcMarr : kVdcVwr);
  // The high-byte write is what starts the access, so the low byte can be left out.
  vdc_write(&rig.vdc(), 3, 0x00);
}

TEST(VdcAccess, AccessWaitsItsDelayThenTakesAnOpenSlot) {
  struct Case {
    uint8_t control;
    bool read;
    int32_t delay;
  };
  const Case cases[] = {
      {0, true, 24}, {1, true, 24}, {2, true, 15}, {3, true, 15},
      {0, false, 21}, {1, false, 18}, {2, false, 12}, {3, false, 12},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    rig.vce_control(c.control);
    // Position 0 of a blanking line outside HSW: every slot is open, and the
    // video stands still while only the access is stepped.
    ASSERT_TRUE(vdc_slot_open(&rig.vdc()));
    start_access(rig, c.read);
    EXPECT_EQ(rig.vdc().access_delay, c.delay);
    // The delays are multiples of 3, so stopping one clock short leaves a carry of 2: 24 - 1 = 7 *
    // 3 + 2. The access must still be pending there and finish on the next clock.
    vdc_access_step(&rig.vdc(), c.delay - 1);
    EXPECT_EQ(rig.vdc().pending_read + rig.vdc().pending_write, 1) << int(c.control) << c.read;
    EXPECT_EQ(rig.vdc().access_carry, 2);
    vdc_access_step(&rig.vdc(), 1);
    EXPECT_EQ(rig.vdc().pending_read + rig.vdc().pending_write, 0) << int(c.control) << c.read;
    EXPECT_EQ(rig.vdc().access_carry, 0);
    EXPECT_EQ(rig.vdc().status & kVdcStatusBusy, 0);
  }
}

// In the window, q is (position - 400) / 4, so 444 gives 11. After it, d is counted from 1,300 and
// goes on across the line end: position 104 gives (104 + 1,365 - 1,300) / 4 = 42. That is inside a
// fetch of 64 dots but past one of 32. The state is set by hand and no clock runs, so nothing can
// recompute it before the check.
TEST(VdcAccess, SlotRuleFollowsWindowModeSpritesAndSync) {
  struct Case {
    const char* what;
    int32_t vphase, hphase, mode, position, sprites, sprite_mode, raster, dma;
    bool open;
  };
  // Window 400-1300, 4 clocks a dot, line start at position 0.
  const Case cases[] = {
      {"blanking, even dot", 0, 0, 0, 800, 0, 0, 100, 0, true},
      {"blanking, odd dot", 0, 0, 0, 804, 0, 0, 100, 0, false},
      {"window, first dot", 1, 1, 0, 400, 0, 0, 100, 0, false},
      {"mode 0, q=1", 1, 1, 0, 404, 0, 0, 100, 0, true},
      {"mode 0, q=2", 1, 1, 0, 408, 0, 0, 100, 0, false},
      {"mode 0, q=3, odd dot", 1, 1, 0, 412, 0, 0, 100, 0, true},
      {"mode 1, q=3", 1, 1, 1, 412, 0, 0, 100, 0, true},
      {"mode 1, q=4", 1, 1, 1, 416, 0, 0, 100, 0, true},
      {"mode 1, q=5", 1, 1, 1, 420, 0, 0, 100, 0, false},
      {"mode 2, q=11", 1, 1, 2, 444, 0, 0, 100, 0, true},
      {"mode 2, q=9", 1, 1, 2, 436, 0, 0, 100, 0, false},
      {"mode 3, q=3", 1, 1, 3, 412, 0, 0, 100, 0, false},
      {"mode 3, q=4", 1, 1, 3, 416, 0, 0, 100, 0, false},
      {"window on line 10 is not a window", 1, 1, 3, 416, 0, 0, 10, 0, true},
      {"before window, even dot", 1, 0, 3, 200, 0, 0, 100, 0, true},
      {"sprite fetch, d=1 of 8", 1, 2, 0, 1304, 2, 0, 100, 0, false},
      {"after sprite fetch, d=9", 1, 2, 0, 1336, 2, 0, 100, 0, true},
      {"sprite fetch wraps, d=42 of 64", 1, 3, 0, 104, 8, 2, 100, 0, false},
      {"sprite fetch wraps, d=42 of 32", 1, 3, 0, 104, 8, 1, 100, 0, true},
      {"HSW, 27 clocks after the line start", 0, 3, 0, 24, 0, 0, 100, 0, false},
      {"HSW, 35 clocks after the line start", 0, 3, 0, 32, 0, 0, 100, 0, true},
      {"HSW, position 1,364 wraps to 2", 0, 3, 0, 1364, 0, 0, 100, 0, false},
      {"DMA running", 0, 0, 0, 800, 0, 0, 100, 1, false},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    VdcState& v = rig.vdc();
    v.vertical_phase = c.vphase;
    v.horizontal_phase = c.hphase;
    // The background mode fills bits 0-1 and the sprite mode bits 2-3, so sprite mode 2 with mode
    // 0 gives 8.
    v.mwr_latched = static_cast<uint16_t>(c.mode | c.sprite_mode << 2);
    v.raster_line = c.raster;
    v.window_start = 400;
    v.window_end = 1300;
    v.cr_latched = 0x00C0;
    v.sprite_count = c.sprites;
    v.line_start_position = 0;
    v.vram_dma_remaining = c.dma;
    rig.vce().line_clock = c.position;
    EXPECT_EQ(vdc_slot_open(&v), c.open) << c.what;
  }
}

TEST(VdcAccess, WriteDuringSatDmaCompletesOnlyAfterTheDma) {
  VideoRig rig;
  rig.run_to_line(200);
  rig.set_reg(kVdcSatb, 0x0800);
  rig.set_reg(kVdcMawr, 0x0200);
  // Single clocks stop the rig on the first dot of the DMA, while the full count is still left.
  // The limit ends the loop if the DMA does not start.
  for (int i = 0; i < 200000 && rig.vdc().sat_dma_remaining == 0; ++i) rig.run(1);
  const int32_t dots_left = rig.vdc().sat_dma_remaining;
  EXPECT_EQ(dots_left, kSatDmaDots);

  rig.set_reg(kVdcVwr, 0x7777);
  ASSERT_EQ(rig.vdc().pending_write, 1);
  const int32_t extra_before = rig.cpu().extra_clocks;
  rig.set_reg(kVdcMawr, 0x0300);  // the R0 write waits for the pending write
  const int32_t cost = rig.cpu().extra_clocks - extra_before;
  // The word lands at the old address, which proves that the write finished before the address
  // register changed.
  EXPECT_EQ(rig.vdc().vram[0x0200], 0x7777);
  EXPECT_EQ(rig.vdc().sat_dma_remaining, 0);
  // The DMA's dots at 4 clocks each, then the first open slot (a line start's
  // 8 closed dots of sync may come first).
  EXPECT_GE(cost, dots_left * 4 - 4);
  EXPECT_LE(cost, dots_left * 4 + 8 * 4 + 6);
  // The CPU is held in whole units of 3 clocks, so the wait is rounded to them.
  EXPECT_EQ(cost % 3, 0);
  EXPECT_EQ(rig.cpu().clocks_done, rig.cpu().extra_clocks) << "the wait was handed to the hardware";
}

TEST(VdcAccess, ModeThreeKeepsTheCpuOutOfTheWindow) {
  VideoRig rig;
  rig.set_reg(kVdcCr, 0x00C0);
  rig.set_reg(kVdcMwr, 0x0003);
  rig.run_to_line(0);  // mode latched at vertical sync
  rig.run_to_line(100);
  ASSERT_EQ(rig.vdc().vertical_phase, kVdcVdisplay);
  while (rig.vce().line_clock < rig.vdc().window_start + 8) rig.run(1);
  rig.set_reg(kVdcVwr, 0x1111);
  // The first write was made two dots into the window, where mode 3 has no open slot. Draining it
  // therefore moves the video on to the window's end, but must still finish on the same line.
  rig.set_reg(kVdcVwr, 0x2222);  // drains the first write
  EXPECT_GE(rig.vce().line_clock, rig.vdc().window_end) << "completed only after the window";
  EXPECT_EQ(rig.vce().line, 100);
}
