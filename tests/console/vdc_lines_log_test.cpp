// The frame log: what a recorded frame holds, which writes it lists and with
// which line, its overflow, and the hand-over through the spare when a step
// runs past the frame end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/console/vdc_lines_picture_test.h"

namespace {

constexpr uint16_t kShowAll = 0x00C0;

// Runs to `clocks` into the VCE line of frame row `row` (VCE line row + 14).
void run_into_row(PictureRig& rig, int row, int32_t clocks) {
  rig.run_to_line(row + 14);
  rig.run(clocks);
}

// A CPU VRAM write through the data port, completed as the CPU would wait.
void cpu_vram_write(PictureRig& rig, uint16_t address, uint16_t value) {
  rig.set_reg(kVdcMawr, address);
  rig.set_reg(kVdcVwr, value);
  vdc_drain_access(&rig.vdc());
}

bool same_entry(const WriteLogEntry& e, uint16_t address, uint16_t value, uint16_t line) {
  return e.address == address && e.value == value && e.line == line;
}

TEST(VdcLinesLog, RecordsEachDisplayedRowAndTheMemoryAtTheFirst) {
  PictureRig rig;
  rig.set_reg(kVdcMwr, 0x14);
  rig.set_reg(kVdcBxr, 5);
  rig.set_reg(kVdcByr, 7);
  rig.set_reg(kVdcCr, kShowAll);
  for (int i = 0; i < kSatWords; ++i) rig.vdc().sat[i] = static_cast<uint16_t>(0x5A00 + i);
  rig.settle();
  const VdcFrameLog& log = *rig.log;
  const int first = rig.first_display_row();
  ASSERT_GT(first, 0);
  // 240 display lines from row `first` run past the frame's last row.
  EXPECT_EQ(log.last_line, kFrameLogRows - 1);
  for (int r = 0; r < first; ++r) {
    const LineState zero{};
    EXPECT_EQ(std::memcmp(&log.lines[r], &zero, sizeof zero), 0) << "row " << r;
  }
  for (int r : {first, first + 1, kFrameLogRows - 1}) {
    const LineState& s = log.lines[r];
    const int line = r - first;
    EXPECT_EQ(s.shown, 1) << r;
    EXPECT_EQ(s.control, 0xC0) << r;
    EXPECT_EQ(s.start, 0) << r;
    EXPECT_EQ(s.width, 256) << r;
    EXPECT_EQ(s.bg_x, 5) << r;
    EXPECT_EQ(s.bg_y, 7 + line) << r;
    EXPECT_EQ(s.mwr, 0x14) << r;
    EXPECT_EQ(s.display_line, line) << r;
  }
  EXPECT_EQ(std::memcmp(log.vram_copy, rig.vdc().vram, sizeof log.vram_copy), 0);
  EXPECT_EQ(std::memcmp(log.sat_copy, rig.vdc().sat, sizeof log.sat_copy), 0);
  EXPECT_EQ(log.published, 1);
  EXPECT_EQ(log.write_count, 0);
}

TEST(VdcLinesLog, WritesAfterTheFirstRowAreListedWithTheRowTheyPrecede) {
  PictureRig rig;
  rig.set_reg(kVdcCr, kShowAll);
  // 100 display lines and a bottom blanking to the frame's end: the vertical
  // blank and its SAT DMA come inside the frame.
  rig.set_reg(kVdcVdr, 99);
  rig.set_reg(kVdcVcr, 0xFF);
  rig.set_reg(kVdcSatb, 0x4000);
  rig.settle();
  const int first = rig.first_display_row();
  ASSERT_GT(first, 0);
  for (int i = 0; i < kSatWords; ++i) rig.vdc().vram[0x4000 + i] = static_cast<uint16_t>(0xC000 + i);
  const CapturedFrame before = capture_frame(rig.log.get());
  ASSERT_TRUE(before.complete);

  vdc_frame_log_begin_frame(&rig.console->vdc);
  run_into_row(rig, first - 1, 600);
  cpu_vram_write(rig, 0x1234, 0xAAAA);  // before the first row: only in the copy
  run_into_row(rig, first + 5, 600);    // after row first + 5 was recorded
  cpu_vram_write(rig, 0x1235, 0xBBBB);
  rig.vdc().regs[kVdcSour] = 0x1234;
  rig.vdc().regs[kVdcDesr] = 0x7000;
  rig.set_reg(kVdcLenr, 1);  // two words, VRAM to VRAM
  rig.set_reg(kVdcSatb, 0x4000);
  while (!rig.run(kLineClocks - rig.vce().line_clock)) {
  }
  const VdcFrameLog& log = *rig.log;
  EXPECT_EQ(log.vram_copy[0x1234], 0xAAAA);
  EXPECT_EQ(log.vram_copy[0x1235], 0x0000);
  ASSERT_EQ(log.write_count, 3 + kSatWords);
  const uint16_t line = static_cast<uint16_t>(first + 6);
  EXPECT_TRUE(same_entry(log.writes[0], 0x1235, 0xBBBB, line));
  EXPECT_TRUE(same_entry(log.writes[1], 0x7000, 0xAAAA, line));
  EXPECT_TRUE(same_entry(log.writes[2], 0x7001, 0xBBBB, line));
  // The SAT DMA after the display's last row (first + 99) lands before row first + 100.
  for (int i = 0; i < kSatWords; ++i) {
    EXPECT_TRUE(same_entry(log.writes[3 + i], static_cast<uint16_t>(0x8000 + i), static_cast<uint16_t>(0xC000 + i),
                           static_cast<uint16_t>(first + 100)))
        << "SAT word " << i;
  }
  EXPECT_EQ(log.last_line, first + 99);
  EXPECT_EQ(log.overflow, 0);
}

TEST(VdcLinesLog, OneWriteMoreThanTheCapacitySetsOverflow) {
  PictureRig rig;
  rig.set_reg(kVdcCr, kShowAll);
  rig.settle();
  const int first = rig.first_display_row();
  vdc_frame_log_begin_frame(&rig.console->vdc);
  run_into_row(rig, first, 800);
  for (int i = 0; i < kWriteLogCapacity; ++i) vdc_log_write(&rig.vdc(), static_cast<uint16_t>(i), 1);
  EXPECT_EQ(rig.log->overflow, 0);
  vdc_log_write(&rig.vdc(), 0x7FFF, 2);
  EXPECT_EQ(rig.log->overflow, 1);
  EXPECT_EQ(rig.log->write_count, kWriteLogCapacity);
  EXPECT_TRUE(same_entry(rig.log->writes[kWriteLogCapacity - 1], kWriteLogCapacity - 1, 1,
                         static_cast<uint16_t>(first + 1)));
  while (!rig.run(kLineClocks - rig.vce().line_clock)) {
  }
  EXPECT_FALSE(capture_frame(rig.log.get()).complete) << "an overflowed frame has no log";
  EXPECT_EQ(rig.log->last_line, -1);
  // The next frame starts clean.
  rig.run_frame();
  EXPECT_EQ(rig.log->overflow, 0);
  EXPECT_TRUE(capture_frame(rig.log.get()).complete);
}

TEST(VdcLinesLog, AStepPastTheFrameEndFillsTheSpareAndTheNextFrameTakesIt) {
  PictureRig rig;
  rig.set_reg(kVdcCr, kShowAll);
  rig.settle();
  const int first = rig.first_display_row();
  EXPECT_EQ(rig.log->spare, nullptr) << "no spare until one is needed";
  rig.run_frame();  // ends at the frame end: published
  ASSERT_EQ(rig.log->published, 1);
  std::unique_ptr<VdcFrameLog> published(new VdcFrameLog);
  std::memcpy(static_cast<void*>(published.get()), rig.log.get(), sizeof(VdcFrameLog));

  // A long block transfer: the step goes on into the next frame's rows.
  cpu_vram_write(rig, 0x0100, 0x1111);  // before the spare's first row: dropped
  run_into_row(rig, first + 2, 700);
  cpu_vram_write(rig, 0x0101, 0x2222);
  run_into_row(rig, first + 4, 700);
  VdcFrameLog* spare = rig.log->spare;
  ASSERT_NE(spare, nullptr);
  published->spare = spare;
  EXPECT_EQ(std::memcmp(published.get(), rig.log.get(), sizeof(VdcFrameLog)), 0) << "the published log changed";
  EXPECT_EQ(spare->last_line, first + 4);
  EXPECT_EQ(spare->write_count, 1);
  EXPECT_TRUE(same_entry(spare->writes[0], 0x0101, 0x2222, static_cast<uint16_t>(first + 3)));
  EXPECT_EQ(spare->vram_copy[0x0100], 0x1111);

  // The consumer takes the published frame; then the next frame starts.
  const CapturedFrame taken = capture_frame(rig.log.get());
  EXPECT_TRUE(taken.complete);
  EXPECT_EQ(taken.lines[kFrameLogRows - 1].shown, 1);
  vdc_frame_log_begin_frame(&rig.console->vdc);
  const VdcFrameLog& log = *rig.log;
  EXPECT_EQ(log.published, 0);
  EXPECT_EQ(log.spare, spare) << "the spare is kept";
  EXPECT_EQ(spare->last_line, -1);
  EXPECT_EQ(log.last_line, first + 4);
  ASSERT_EQ(log.write_count, 1);
  EXPECT_TRUE(same_entry(log.writes[0], 0x0101, 0x2222, static_cast<uint16_t>(first + 3)));
  // The frame goes on in the main log without restarting.
  while (!rig.run(kLineClocks - rig.vce().line_clock)) {
  }
  EXPECT_EQ(log.last_line, kFrameLogRows - 1);
  EXPECT_EQ(log.write_count, 1);
  EXPECT_EQ(log.lines[first].shown, 1);
  EXPECT_EQ(log.vram_copy[0x0100], 0x1111);
  EXPECT_EQ(log.vram_copy[0x0101], 0x0000);
  rig.run_frame();
  EXPECT_EQ(rig.log->spare, spare);
}

TEST(VdcLinesLog, AnUnconsumedFrameIsRestartedByTheNextFirstRow) {
  PictureRig rig;
  rig.set_reg(kVdcCr, kShowAll);
  rig.settle();
  const int first = rig.first_display_row();
  vdc_frame_log_begin_frame(&rig.console->vdc);
  run_into_row(rig, first - 2, 100);
  cpu_vram_write(rig, 0x0200, 0x3333);  // after last frame's rows: listed there, then dropped by the restart
  EXPECT_EQ(rig.log->write_count, 1);
  run_into_row(rig, first, 700);
  EXPECT_EQ(rig.log->write_count, 0);
  EXPECT_EQ(rig.log->last_line, first);
  EXPECT_EQ(rig.log->lines[first + 1].shown, 0);
  EXPECT_EQ(rig.log->vram_copy[0x0200], 0x3333);
}

}  // namespace
