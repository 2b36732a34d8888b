/*
 * Drives a VideoRig through lines, dots or whole frames and checks when the VDC changes phase,
 * latches and raises status bits. The first three tests let the rig run for a frame or more before
 * they measure, so that the typical timing is in force. The last two write the VdcState counters
 * directly and call a single step, which reaches edge cases without running up to them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/console/vdc_rig_test.h"

// Runs one VCE line and reports the status bits that came up in it
// (acknowledging them, as an interrupt handler would).
static uint8_t run_line_and_ack(VideoRig& rig) {
  // Runs only what is left of the current line, so calls stay in step with line ends even when the
  // rig stands in mid-line.
  rig.run(kLineClocks - rig.vce().line_clock);
  return static_cast<uint8_t>(vdc_read(&rig.vdc(), 0) & 0x3F);
}

TEST(VdcTiming, VerticalBlankRaisesIrq1ExactlyOncePerFrame) {
  VideoRig rig;
  rig.typical_timing();
  rig.set_reg(kVdcCr, 0x00C8);
  // The vertical registers are latched at vertical sync: the frames right
  // after reset still run (partly) the reset timing.
  rig.run(349440 + kFrameClocks);
  (void)vdc_read(&rig.vdc(), 0);
  for (int frame = 0; frame < 60; ++frame) {
    int count = 0;
    for (int line = 0; line < 262; ++line) {
      if (run_line_and_ack(rig) & kVdcStatusVblank) ++count;
    }
    EXPECT_EQ(count, 1) << "frame " << frame;
  }
  // The loop covers 60 x 262 lines, which is 60 frames; the other two were counted during the
  // warm-up.
  EXPECT_EQ(rig.vce().frames, 62u);
  // Without CR bit 3 the bit is never set.
  rig.set_reg(kVdcCr, 0x00C0);
  // Compares all six reported bits with 0, so no other status may come up either.
  for (int line = 0; line < 262; ++line) EXPECT_EQ(run_line_and_ack(rig), 0);
}

TEST(VdcTiming, RasterCompareMatchesAtTheEndOfTheLineBeforeDisplayLineN) {
  // Find the VCE line whose end-of-line step begins the display phase.
  VideoRig probe;
  probe.typical_timing();
  probe.run(kFrameClocks);
  int first = -1;
  for (int line = 0; line < 262 && first < 0; ++line) {
    probe.run(kLineClocks);
    // By now the VCE has moved on to the next line, so the line that just ended is one less, and 0
    // wraps back to 261.
    if (probe.vdc().vertical_phase == kVdcVdisplay) first = probe.vce().line == 0 ? 261 : probe.vce().line - 1;
  }
  ASSERT_GE(first, 0);

  struct Case {
    uint16_t rcr;
    int line;  // VCE line in which the match comes, -1 never
  };
  const Case cases[] = {
      {64, first}, {65, first + 1}, {64 + 100, first + 100}, {64 + 239, first + 239}, {63, -1}, {0, -1}, {1023, -1},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    rig.typical_timing();
    rig.set_reg(kVdcCr, 0x0004);
    rig.set_reg(kVdcRcr, c.rcr);
    rig.run(kFrameClocks);
    (void)vdc_read(&rig.vdc(), 0);
    std::vector<int> hits;
    for (int i = 0; i < 262; ++i) {
      // Must be read before the run, which moves the VCE on to the next line.
      const int line = rig.vce().line;
      if (run_line_and_ack(rig) & kVdcStatusRaster) hits.push_back(line);
    }
    if (c.line < 0) {
      EXPECT_TRUE(hits.empty()) << "RCR " << c.rcr;
    } else {
      ASSERT_EQ(hits.size(), 1u) << "RCR " << c.rcr;
      EXPECT_EQ(hits[0], c.line % 262) << "RCR " << c.rcr;
    }
  }
}

TEST(VdcTiming, DisplayLineLatchesComeBeforeTheFirstDisplayDot) {
  for (uint8_t control : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
    VideoRig rig;
    rig.typical_timing();
    rig.vce_control(control);
    rig.set_reg(kVdcCr, 0x00C0);
    rig.run(kFrameClocks);
    rig.run_to_line(100);
    ASSERT_EQ(rig.vdc().vertical_phase, kVdcVdisplay);
    rig.set_batch(1);
    const int32_t c = rig.vce().clocks_per_pixel;
    int y_dot = -1, x_dot = -1, display_dot = -1, end_dot = -1;
    const int32_t display_line = rig.vdc().display_line;
    for (int dot = 1; rig.vce().line == 100; ++dot) {
      rig.run(c);
      const VdcState& v = rig.vdc();
      // A latch position of 0 or more means the latch has happened; the test on y_dot keeps the
      // first such dot.
      if (y_dot < 0 && v.y_latch_position >= 0) y_dot = v.line_dots;
      if (x_dot < 0 && v.x_latch_position >= 0) x_dot = v.line_dots;
      if (display_dot < 0 && v.horizontal_phase == kVdcHdisplay) display_dot = v.line_dots;
      if (end_dot < 0 && v.display_line != display_line) end_dot = v.line_dots;
    }
    ASSERT_GT(display_dot, 0);
    EXPECT_EQ(display_dot - y_dot, 36) << int(control);
    EXPECT_EQ(display_dot - x_dot, 34) << int(control);
    // With HDW 31 this is 241 dots. With HDW 0 the formula gives -7, ahead of the display itself,
    // which is why the step then runs at once.
    EXPECT_EQ(end_dot - display_dot, 8 * 31 - 7) << "end of line at display dot 8 x HDW - 7";
  }
}

TEST(VdcTiming, ZeroVcrSkipsBottomBlankingAndZeroHdwEndsTheLineAtOnce) {
  VideoRig rig;
  VdcState& v = rig.vdc();
  v.vertical_phase = kVdcVdisplay;
  // A count of 1 expires in this step. With VCR 0 the next phase is VSW, loaded with VSW + 1 = 3
  // lines.
  v.vertical_count = 1;
  v.vcr = 0;
  v.vsw = 2;
  vdc_end_line(&v);
  EXPECT_EQ(v.vertical_phase, kVdcVsw);
  EXPECT_EQ(v.vertical_count, 3);

  // HDW 0: the display phase is 8 dots and its end-of-line step runs at once.
  v.horizontal_phase = kVdcHds;
  v.horizontal_count = 1;
  v.hdw = 0;
  // Starts well above 1, so the drop to 4 shows that one end-of-line step ran without changing the
  // vertical phase.
  v.vertical_count = 5;
  (void)vdc_next_pixel(&v);
  EXPECT_EQ(v.horizontal_phase, kVdcHdisplay);
  EXPECT_EQ(v.horizontal_count, 8);
  EXPECT_EQ(v.vertical_count, 4);
  EXPECT_EQ(v.display_started, 0);
  EXPECT_EQ(v.event_countdown, -1);
}

TEST(VdcTiming, BulkDotsStopBeforeTheNextPhaseEventOrDma) {
  struct Case {
    int32_t horizontal, countdown, vram_dma, sat_dma, expect;
  };
  // The result is one less than the nearer of the phase end and the pending event, and not below
  // 0: 10 and 4 give 3, 10 and 30 give 9. A countdown of -1 means no event, and either DMA still
  // running forces 0.
  const Case cases[] = {
      {10, -1, 0, 0, 9}, {10, 4, 0, 0, 3}, {10, 30, 0, 0, 9}, {1, -1, 0, 0, 0},
      {0, -1, 0, 0, 0},  {10, 1, 0, 0, 0}, {10, -1, 8, 0, 0}, {10, -1, 0, 100, 0},
  };
  VideoRig rig;
  for (const Case& c : cases) {
    // The rig is shared between cases, so each one sets all four fields and nothing carries over.
    VdcState& v = rig.vdc();
    v.horizontal_count = c.horizontal;
    v.event_countdown = c.countdown;
    v.vram_dma_remaining = c.vram_dma;
    v.sat_dma_remaining = static_cast<uint16_t>(c.sat_dma);
    EXPECT_EQ(vdc_bulk_dots(&v), c.expect) << c.horizontal << " " << c.countdown;
  }
}
