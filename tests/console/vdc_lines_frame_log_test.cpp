/*
 * Checks the log that keeps the state of each displayed row, a copy of VRAM and SAT, and the
 * writes that came later. vdc_frame_log_begin_frame opens a frame; the copy holds memory as it was
 * at the first displayed row, and later writes are listed with the row they come before. The end
 * of the frame publishes the log, and capture_frame consumes it by setting last_line to -1. What
 * the video does between publication and the next begin goes to a spare log, which that begin
 * hands over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/console/vdc_lines_fixture_test.h"

// Runs the video in steps of one dot (4 clocks at dot clock 0) until pred().
template <typename F>
static void run_until(VideoRig& rig, F pred) {
  // The condition is tested before each step, so one that already holds runs nothing; three frames
  // without it end the wait.
  for (int guard = 0; guard < 3 * kFrameClocks && !pred(); guard += 4) rig.run(4);
  ASSERT_TRUE(pred());
}

static int first_shown_row(const VdcFrameLog* log) {
  for (int r = 0; r < kFrameLogRows; ++r) {
    if (log->lines[r].shown) return r;
  }
  return -1;
}

TEST(VdcLinesFrameLog, RecordsEveryDisplayedRowUpToTheLastOne) {
  struct Case {
    uint16_t vdr;  // display lines - 1
  };
  for (const Case c : {Case{239}, Case{99}}) {
    LoggedRig lr;
    VideoRig& rig = lr.rig;
    rig.typical_timing();
    rig.set_reg(kVdcVdr, c.vdr);
    rig.set_reg(kVdcVcr, 0xFF);  // no second display period before the forced sync
    rig.set_reg(kVdcCr, 0x00C0);
    rig.set_reg(kVdcBxr, 5);
    rig.set_reg(kVdcMwr, 0x0010);
    lr.run_frame();
    lr.run_frame();
    // A write in this frame, none in the next: the next frame's log restarts
    // although nobody consumed this one.
    vdc_frame_log_begin_frame(&rig.vdc());
    run_until(rig, [&] { return rig.vce().line == 40; });
    lr.cpu_write(0x1234, 0x5678);
    EXPECT_EQ(lr.log->write_count, 1);
    // The frame ends without capture_frame, so its rows and its write are still in the log when
    // the next frame begins.
    while (!rig.run(1)) {
    }
    lr.run_frame();
    const VdcFrameLog* log = lr.log;
    EXPECT_EQ(log->published, 1);
    const int r0 = first_shown_row(log);
    ASSERT_GT(r0, 0);
    // VDR 99 shows 100 lines, rows r0 to r0 + 99; a display that runs past the stored rows is cut
    // at kFrameLogRows - 1.
    const int last = r0 + c.vdr < kFrameLogRows - 1 ? r0 + c.vdr : kFrameLogRows - 1;
    EXPECT_EQ(log->last_line, last) << "vdr " << c.vdr;
    EXPECT_EQ(log->write_count, 0);
    EXPECT_EQ(log->overflow, 0);
    const int dl0 = log->lines[r0].display_line;
    for (int r = 0; r < kFrameLogRows; ++r) {
      const LineState& l = log->lines[r];
      if (r < r0 || r > last) {
        // Rows outside the display must be all zero, so that a row left from an earlier frame
        // cannot pass for one of this frame.
        const LineState zero{};
        EXPECT_EQ(std::memcmp(&l, &zero, sizeof l), 0) << "row " << r;
        continue;
      }
      EXPECT_EQ(l.shown, 1) << "row " << r;
      EXPECT_EQ(l.control, 0xC0) << "row " << r;
      EXPECT_EQ(l.width, 256) << "row " << r;
      EXPECT_EQ(l.bg_x, 5) << "row " << r;
      EXPECT_EQ(l.mwr, 0x10) << "row " << r;
      EXPECT_EQ(l.display_line, dl0 + (r - r0)) << "row " << r;
      EXPECT_EQ(l.bg_y, l.display_line) << "row " << r << ": BYR 0 counts from the first display line";
      EXPECT_EQ(l.start, log->lines[r0].start) << "row " << r;
    }
    EXPECT_EQ(dl0, 0) << "the display begins below the first stored row";
  }
}

TEST(VdcLinesFrameLog, WritesBeforeTheFirstRowAreInTheCopyLaterOnesCarryTheirRow) {
  LoggedRig lr;
  VideoRig& rig = lr.rig;
  rig.typical_timing();
  rig.set_reg(kVdcCr, 0x00C0);
  lr.run_frame();
  lr.run_frame();
  (void)capture_frame(lr.log);
  // Begun by hand, since run_frame would not stop in mid-frame for the writes.
  vdc_frame_log_begin_frame(&rig.vdc());
  EXPECT_EQ(lr.log->published, 0);
  // Vertical blanking of the new frame: no row yet.
  lr.cpu_write(0x5000, 0x1234);
  EXPECT_EQ(lr.log->last_line, -1);
  EXPECT_EQ(lr.log->write_count, 0);
  const int rows[] = {10, 50, 100};
  const uint16_t values[] = {0x1111, 0x2222, 0x3333};
  for (int i = 0; i < 3; ++i) {
    run_until(rig, [&] { return lr.log->last_line >= rows[i]; });
    // The one-dot steps must stop exactly on the row, as the line numbers checked below depend on
    // it.
    ASSERT_EQ(lr.log->last_line, rows[i]);
    lr.cpu_write(static_cast<uint16_t>(0x5001 + i), values[i]);
  }
  while (!rig.run(1)) {
  }
  FrameCapture cap = capture_frame(lr.log);
  ASSERT_TRUE(cap.complete);
  EXPECT_EQ(lr.log->last_line, -1) << "consumed";
  EXPECT_EQ(cap.vram[0x5000], 0x1234);
  EXPECT_EQ(cap.vram[0x5001], 0) << "later writes are not in the copy";
  ASSERT_EQ(cap.writes.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cap.writes[i].address, 0x5001 + i);
    EXPECT_EQ(cap.writes[i].value, values[i]);
    // A write after row 10 carries 11: rows up to 10 were fetched without it.
    EXPECT_EQ(cap.writes[i].line, rows[i] + 1) << "the row the write lands before";
  }
}

TEST(VdcLinesFrameLog, SatDmaWordsAreLoggedAsSatAddresses) {
  LoggedRig lr;
  VideoRig& rig = lr.rig;
  rig.typical_timing();
  rig.set_reg(kVdcVdr, 99);  // the vertical blanking begins inside the stored rows
  rig.set_reg(kVdcVcr, 0xFF);
  rig.set_reg(kVdcCr, 0x00C0);
  for (int i = 0; i < 256; ++i) rig.vdc().vram[0x7F00 + i] = static_cast<uint16_t>(0xA000 + i);
  lr.run_frame();
  lr.run_frame();
  // The SATB write only requests the copy, which waits for the blanking after the next display,
  // hence the third frame.
  rig.set_reg(kVdcSatb, 0x7F00);
  lr.run_frame();
  const VdcFrameLog* log = lr.log;
  ASSERT_EQ(log->write_count, 256);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(log->writes[i].address, kWriteLogSatBase + i);
    EXPECT_EQ(log->writes[i].value, 0xA000 + i);
  }
  EXPECT_EQ(log->writes[0].line, log->writes[255].line) << "the DMA runs after the last display row";
  EXPECT_EQ(log->writes[0].line, log->last_line + 1);
}

TEST(VdcLinesFrameLog, OneWriteMoreThanTheCapacitySetsOverflow) {
  struct Case {
    uint16_t lenr;  // words - 1
    int32_t overflow;
  };
  // LENR is words - 1: 16384 words fill the list exactly, 16385 are one too many.
  for (const Case c : {Case{16383, 0}, Case{16384, 1}}) {
    LoggedRig lr;
    VideoRig& rig = lr.rig;
    rig.typical_timing();
    rig.set_reg(kVdcCr, 0x00C0);
    lr.run_frame();
    lr.run_frame();
    (void)capture_frame(lr.log);
    vdc_frame_log_begin_frame(&rig.vdc());
    // Words moved before the first recorded row would go into the copy and not count as listed
    // writes.
    run_until(rig, [&] { return lr.log->last_line >= 0; });
    rig.set_reg(kVdcSour, 0x4000);
    // Even the extra word goes to 0x0000 + 16384 = 0x4000, inside VRAM, so it is a real write and
    // not one the VDC drops.
    rig.set_reg(kVdcDesr, 0x0000);
    rig.set_reg(kVdcLenr, c.lenr);
    while (!rig.run(1)) {
    }
    ASSERT_EQ(rig.vdc().vram_dma_remaining, 0) << "the transfer ends within the frame";
    EXPECT_EQ(lr.log->write_count, kWriteLogCapacity) << "lenr " << c.lenr;
    EXPECT_EQ(lr.log->overflow, c.overflow) << "lenr " << c.lenr;
    FrameCapture cap = capture_frame(lr.log);
    EXPECT_EQ(cap.complete, c.overflow == 0) << "an overflowed frame has no log";
    EXPECT_EQ(lr.log->last_line, -1);
  }
}

// The fields the consumer reads; the spare pointer may be set while the
// main log is published.
static bool same_log(const VdcFrameLog& a, const VdcFrameLog& b) {
  // Only the first write_count entries are compared, and only once the two counts are known to be
  // equal.
  return std::memcmp(a.lines, b.lines, sizeof a.lines) == 0 && a.last_line == b.last_line &&
         std::memcmp(a.vram_copy, b.vram_copy, sizeof a.vram_copy) == 0 &&
         std::memcmp(a.sat_copy, b.sat_copy, sizeof a.sat_copy) == 0 && a.write_count == b.write_count &&
         std::memcmp(a.writes, b.writes, sizeof(WriteLogEntry) * static_cast<size_t>(a.write_count)) == 0 &&
         a.overflow == b.overflow && a.published == b.published;
}

TEST(VdcLinesFrameLog, StepAcrossTheFrameEndLeavesThePublishedLogAndHandsOverTheNextRows) {
  LoggedRig lr;
  VideoRig& rig = lr.rig;
  rig.typical_timing();
  rig.set_reg(kVdcCr, 0x00C0);
  lr.run_frame();
  lr.run_frame();
  lr.run_frame();
  ASSERT_EQ(lr.log->published, 1);
  auto published = std::make_unique<VdcFrameLog>();
  std::memcpy(published.get(), lr.log, sizeof *lr.log);
  const int r0 = first_shown_row(lr.log);
  ASSERT_GT(r0, 0);

  // One long step (a block transfer) runs on into the next frame: a write in
  // its vertical blanking, rows, and a write after row r0 + 3.
  lr.cpu_write(0x6000, 0xBEEF);
  // No new frame has been begun, so the rows go to the spare log, whose pointer is tested first
  // because it may still be null.
  run_until(rig, [&] { return lr.log->spare && lr.log->spare->last_line >= r0 + 3; });
  lr.cpu_write(0x6001, 0xCAFE);
  run_until(rig, [&] { return lr.log->spare->last_line >= r0 + 6; });
  EXPECT_TRUE(same_log(*lr.log, *published)) << "the published log stays as the frame left it";

  FrameCapture cap = capture_frame(lr.log);
  ASSERT_TRUE(cap.complete);
  EXPECT_EQ(cap.lines[r0].shown, 1);
  EXPECT_EQ(cap.vram[0x6000], 0);

  VdcFrameLog* spare = lr.log->spare;
  // Rows, copy and writes pass to the main log; the spare is emptied but stays allocated at the
  // same address.
  vdc_frame_log_begin_frame(&rig.vdc());
  const VdcFrameLog* log = lr.log;
  EXPECT_EQ(log->published, 0);
  EXPECT_EQ(log->spare, spare);
  EXPECT_EQ(spare->last_line, -1);
  EXPECT_EQ(log->last_line, r0 + 6);
  EXPECT_EQ(first_shown_row(log), r0);
  EXPECT_EQ(log->vram_copy[0x6000], 0xBEEF) << "written before the new frame's first row";
  ASSERT_EQ(log->write_count, 1);
  EXPECT_EQ(log->writes[0].address, 0x6001);
  EXPECT_EQ(log->writes[0].value, 0xCAFE);
  // Row r0 + 3 was the last one recorded when this was written, so it comes before r0 + 4.
  EXPECT_EQ(log->writes[0].line, r0 + 4);

  // The frame then carries on in the main log without restarting.
  while (!rig.run(1)) {
  }
  // With this timing the display reaches the last stored row; the rows and the write handed over
  // must still be there.
  EXPECT_EQ(lr.log->last_line, kFrameLogRows - 1);
  EXPECT_EQ(first_shown_row(lr.log), r0);
  EXPECT_EQ(lr.log->write_count, 1);
}

TEST(VdcLinesFrameLog, NothingIsRecordedInBurstModeOrWithoutALog) {
  LoggedRig lr;
  VideoRig& rig = lr.rig;
  rig.typical_timing();
  rig.set_reg(kVdcCr, 0x0000);  // both planes off at the frame start: burst
  lr.run_frame();  // the first frame after reset is not yet in burst
  lr.run_frame();
  (void)capture_frame(lr.log);
  // The log was consumed just before, so last_line can leave -1 only if this burst frame records a
  // row.
  lr.run_frame();
  EXPECT_EQ(lr.log->last_line, -1);
  EXPECT_FALSE(capture_frame(lr.log).complete);

  VideoRig bare;  // no log installed: the line output runs the same
  bare.typical_timing();
  bare.set_reg(kVdcCr, 0x00C0);
  bare.run(3 * kFrameClocks);
  EXPECT_EQ(bare.vdc().frame_log, nullptr);
}
