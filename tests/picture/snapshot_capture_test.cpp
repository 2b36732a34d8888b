// Frame capture: the palette and level tables, the log taken or left, the
// encoder's size, and a renderer that reads damaged snapshots without
// leaving its buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "picture/render.h"
#include "picture/snapshot.h"
#include "tests/picture/corpus_run.h"
#include "tests/picture/hand_frame.h"

namespace {

// The log comes from vdc_frame_log_create and needs its own destroy call; as a deleter this also
// runs when an ASSERT leaves the test early.
struct LogFree {
  void operator()(VdcFrameLog* log) const { vdc_frame_log_destroy(log); }
};

// A complete one-line log: row 0 shown, 256 wide, VRAM word 0 = fill.
void complete_log(VdcFrameLog* log, uint16_t fill) {
  // Capture sets last_line to -1 once it has taken a log, so the log must be filled again before
  // each capture that should use it.
  log->last_line = 0;
  log->overflow = 0;
  log->vram_copy[0] = fill;
  log->lines[0] = {1, 0x80, 0, 256, 0, 0, 0, 0};
  log->write_count = 1;
  log->writes[0] = {0x0123, 0xBEEF, 0};
}

TEST(SnapshotCapture, CapturesThePaletteTheLogAndTheEncodersSize) {
  auto vce = zeroed<VceState>();
  auto s = zeroed<FrameSnapshot>();
  std::unique_ptr<VdcFrameLog, LogFree> log(vdc_frame_log_create());
  ASSERT_TRUE(vce && s && log);
  vce->width = 256;
  vce->height = 242;
  vce->clocks_per_pixel = 4;

  // Palette words as ARGB.
  const struct {
    // Three bits per channel: blue in bits 0-2, red in 3-5, green in 6-8. 0x038 is red 7 alone,
    // hence 0xFFFF0000.
    uint16_t word;
    uint32_t argb;
  } colours[] = {{0x1FF, 0xFFFFFFFFu}, {0x038, 0xFFFF0000u}, {0x1C0, 0xFF00FF00u}, {0x007, 0xFF0000FFu}};
  for (int i = 0; i < 4; ++i) vce->palette[i] = colours[i].word;
  complete_log(log.get(), 0x1111);
  snapshot_capture(s.get(), log.get(), vce.get(), 7);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s->argb_palette[i], colours[i].argb) << i;
  // Level i is i * 255 / 7 rounded down: 2 gives 72.86 and so 72, not 73.
  const uint8_t levels[8] = {0, 36, 72, 109, 145, 182, 218, 255};
  EXPECT_EQ(std::memcmp(s->level_blue, levels, 8), 0);
  EXPECT_EQ(std::memcmp(s->level_red, levels, 8), 0);
  EXPECT_EQ(std::memcmp(s->level_green, levels, 8), 0);
  EXPECT_EQ(s->vram[0], 0x1111);
  EXPECT_EQ(s->write_count, 1);
  EXPECT_EQ(s->lines[0].shown, 1);
  EXPECT_EQ(log->last_line, -1) << "a taken log";
  EXPECT_EQ(s->frame, 7);
  EXPECT_EQ(s->redraw_identical, -1);
  EXPECT_EQ(s->redraw_compared, 0);
  EXPECT_EQ(s->width, 256);
  EXPECT_EQ(s->clocks_per_pixel, 4);

  // Logs that cannot be used: zero lines and no writes, VRAM and SAT as the
  // previous capture left them, the log marked taken.
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    // The fill 0x2222 differs from the captured 0x1111, so a copy from a rejected log would show.
    // Kind 0 overflowed, kind 1 holds no line and kind 2 passes no log at all, which leaves log
    // itself untouched; hence the null check below.
    complete_log(log.get(), 0x2222);
    VdcFrameLog* given = log.get();
    if (kind == 0) log->overflow = 1;
    if (kind == 1) log->last_line = -1;
    if (kind == 2) given = nullptr;
    snapshot_capture(s.get(), given, vce.get(), 8);
    EXPECT_EQ(s->write_count, 0);
    EXPECT_EQ(s->lines[0].shown, 0);
    EXPECT_EQ(s->vram[0], 0x1111) << "VRAM of the previous capture";
    if (given != nullptr) {
      EXPECT_EQ(log->last_line, -1);
    }
  }

  // A damaged count never copies past the table.
  complete_log(log.get(), 0x3333);
  log->write_count = kWriteLogCapacity + 5000;
  snapshot_capture(s.get(), log.get(), vce.get(), 9);
  EXPECT_EQ(s->write_count, kWriteLogCapacity);

  // An encoder frame wider than 512 or higher than 242.
  for (const auto& size : {std::pair{513, 242}, std::pair{256, 243}}) {
    // Each size breaks just one limit, by one, yet both dimensions become 0.
    vce->width = size.first;
    vce->height = size.second;
    snapshot_capture(s.get(), log.get(), vce.get(), 10);
    EXPECT_EQ(s->width, 0);
    EXPECT_EQ(s->height, 0);
  }
}

TEST(SnapshotCapture, AWriteLoggedForLineFiveShowsFromLineFiveOn) {
  auto s = zeroed<FrameSnapshot>();
  auto ctx = zeroed<RenderContext>();
  std::vector<uint32_t> out(256 * kFrameLines);
  plain_frame(s.get());
  // BAT row 0 column 0 becomes tile 1 before line 5.
  s->write_count = 1;
  s->writes[0] = {0, kTileBlue, 5};
  render_context_init(ctx.get(), nullptr, 0, 0);
  // Writes are applied as drawing reaches their line, so the cell's rows 0-4 come from the old
  // entry and rows 5-7 from the new one.
  render_as_captured(ctx.get(), s.get(), out.data());
  EXPECT_EQ(out[4 * 256 + 0], 0xFFFF0000u) << "line 4 still shows tile 2";
  EXPECT_EQ(out[5 * 256 + 0], 0xFF0000FFu) << "line 5 shows tile 1";
  EXPECT_EQ(out[7 * 256 + 7], 0xFF0000FFu);
  EXPECT_EQ(out[5 * 256 + 8], 0xFFFF0000u) << "the next cell is untouched";
}

TEST(SnapshotCapture, AFreshContextDrawsASnapshotNumberedZero) {
  auto s = zeroed<FrameSnapshot>();
  auto ctx = zeroed<RenderContext>();
  std::vector<uint32_t> out(256 * kFrameLines);
  plain_frame(s.get());
  s->frame = 0;
  // out starts as zeros, so the red pixel proves a draw. If a fresh context took frame 0 for one
  // it had already drawn, the call would leave 0.
  render_context_init(ctx.get(), nullptr, 0, 0);
  render_as_captured(ctx.get(), s.get(), out.data());
  EXPECT_EQ(out[0], 0xFFFF0000u);
}

// No pixel is checked here: the test can fail only by crashing or through a memory checker.
TEST(SnapshotCapture, DamagedSnapshotsStayInsideTheBuffers) {
  auto s = zeroed<FrameSnapshot>();
  auto ctx = zeroed<RenderContext>();
  std::vector<uint32_t> out(2048 * 968);
  render_context_init(ctx.get(), out.data(), 2048, 968);
  uint32_t seed = 12345;
  // The fixed seed gives the same values in each run, so a failure can be repeated. The shift
  // drops the low bits, which have short periods in this kind of generator.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint16_t>(seed >> 12);
  };
  const int16_t starts[] = {-32768, -1024, -513, -1, 0, 1, 255, 511, 512, 32767};
  for (int round = 0; round < 20; ++round) {
    plain_frame(s.get());
    s->width = round % 2 ? 512 : 341;
    for (uint16_t& w : s->vram) w = next();
    for (int i = 0; i < 64; ++i) {
      s->sat[i * 4 + 0] = static_cast<uint16_t>(next() & 0x3FF);
      s->sat[i * 4 + 1] = next();
      s->sat[i * 4 + 2] = 0xFFFF;  // every high bit of the pattern word
      s->sat[i * 4 + 3] = next();
    }
    for (int l = 0; l < kFrameLines; ++l) {
      LineState& line = s->lines[l];
      line.shown = 1;
      line.control = 0xC0;
      line.start = starts[(l + round) % 10];
      line.width = (l % 3 == 0) ? 1024 : (l % 3 == 1 ? 0xFFFF : next());
      line.bg_x = next();
      line.bg_y = 0xFFFF - static_cast<uint16_t>(l);
      line.mwr = next();
      line.display_line = static_cast<uint16_t>(l % 7 == 0 ? 0xFFFF : l);
    }
    s->write_count = round % 3 == 0 ? kWriteLogCapacity + 100 : (round % 3 == 1 ? -5 : 300);
    for (int i = 0; i < kWriteLogCapacity; ++i) s->writes[i] = {next(), next(), next()};
    render_as_captured(ctx.get(), s.get(), out.data());
    int32_t line_x[kFrameLines], row_y[kFrameLines * 4], sx[64], sy[64];
    for (int l = 0; l < kFrameLines; ++l) line_x[l] = static_cast<int16_t>(next());
    for (int r = 0; r < kFrameLines * 4; ++r) row_y[r] = static_cast<int16_t>(next());
    for (int i = 0; i < 64; ++i) {
      sx[i] = static_cast<int16_t>(next());
      sy[i] = static_cast<int16_t>(next());
    }
    // The mode follows the same cycle of three as the write count: mode 0 meets the oversized
    // count, mode 1 the negative one and mode 2 the 300. It is reset below so that the next
    // round's render_as_captured runs in mode 0 again.
    ctx->mode = round % 3;
    render_frame(ctx.get(), s.get(), 2, line_x, row_y, sx, sy, out.data());
    ctx->mode = 0;
  }
  uint16_t line[64];
  for (int size = 0; size < 8; ++size) {
    render_bg_line(s->vram, size, -100000, -77777, 64, line, nullptr);
    // 0x7FFFFFF0 plus 16 passes the largest int32_t, so the 64 pixels cross the overflow point;
    // the call above covers negative positions.
    render_bg_line(s->vram, size, 0x7FFFFFF0, 0x7FFFFFF0, 64, line, ctx->grid.cells);
  }
  SUCCEED();
}

}  // namespace
