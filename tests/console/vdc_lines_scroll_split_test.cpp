// A VDC register write in the middle of the frame takes effect at the master
// clock of the access: vdc_scroll_split.s sets BXR = 3 after a raster
// interrupt and a patched delay, on a whole console. A line shows the new
// scroll exactly when the write came before that line's X latch (34 dots
// before its first display dot, position 56 of the line with the 4-clock dot
// clock and HDS 2), or within the first half of the latch's own dot; else the
// next line does. No line is split inside.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/cpu_tables.h"
#include "tests/console/vdc_lines_picture_test.h"
#include "tests/support/program_loader.h"

namespace {

// The console first, so the CPU's context pointer is also the probe's.
struct SplitProbe {
  Console console;
  uint64_t write_clock;
  int writes;
};
static_assert(offsetof(SplitProbe, console) == 0);

// Notes the master clock of the BXR low-byte store of 3: the ST1's bus cycle
// comes two cycles into the instruction.
void probe_port_store(void* ctx, int port, uint8_t value) {
  SplitProbe* probe = static_cast<SplitProbe*>(ctx);
  Console* c = &probe->console;
  if (port == 2 && c->vdc.address_register == kVdcBxr && value == 3) {
    probe->write_clock = c->master_clock + 2 * static_cast<uint64_t>(kSpeedClocks[c->cpu.speed]);
    probe->writes++;
  }
  console_port_store(ctx, port, value);
}

constexpr int32_t kXLatchPosition = 14 * 4;

uint16_t scrolled_code(int x, int scroll) { return static_cast<uint16_t>(0x10 | (((x + scroll) & 7) + 1)); }

// 0 or 3 when the row shows the map at that scroll, -1 for a border row, -2 otherwise.
int row_scroll(const VceState& vce, int row) {
  const uint16_t* p = vce.previous_index_frame + row * 256;
  int result = -2;
  for (int s : {0, 3}) {
    bool all = true;
    for (int x = 0; x < 256 && all; ++x) all = p[x] == scrolled_code(x, s);
    if (all) result = s;
  }
  bool border = true;
  for (int x = 0; x < 256 && border; ++x) border = p[x] == kBorderPixel;
  return border ? -1 : result;
}

TEST(VdcLinesScrollSplit, MidFrameScrollWriteSplitsAtTheLineWhoseXLatchFollowsIt) {
  ProgramImage image;
  std::string error;
  ASSERT_TRUE(program_image_load(&image, "vdc_scroll_split", &error)) << error;
  uint16_t delay_at = 0;
  ASSERT_TRUE(program_label(image, "delay", &delay_at));
  ASSERT_GE(delay_at, 0xE000);

  int just_before = 0, just_after = 0;
  for (int delay = 1; delay <= 16; ++delay) {
    image.bytes[delay_at - 0xE000] = static_cast<uint8_t>(delay);
    SplitProbe* probe = static_cast<SplitProbe*>(std::calloc(1, sizeof(SplitProbe)));
    ASSERT_NE(probe, nullptr);
    Console* console = &probe->console;
    ASSERT_EQ(rom_load(console, image.bytes.data(), image.bytes.size()), 0);
    console_reset(console);
    console->cpu.port_store = probe_port_store;
    for (int i = 0; i < 512; ++i) console->vce.palette[i] = static_cast<uint16_t>(i);
    for (int frame = 0; frame < 2; ++frame) console_run_frame(console);
    probe->writes = 0;
    const uint64_t frame_start = console->master_clock;
    ASSERT_EQ(console_run_frame(console), 1);
    ASSERT_EQ(probe->writes, 1) << "delay " << delay;
    ASSERT_EQ(console->vce.lines_263, 0);

    // The frame after reset starts at master clock 0, line 0: a write's line
    // and position follow from its clock.
    const uint64_t in_frame = probe->write_clock % kFrameClocks;
    ASSERT_LT(probe->write_clock - frame_start, static_cast<uint64_t>(kFrameClocks));
    const int line = static_cast<int>(in_frame / kLineClocks);
    const int32_t p = static_cast<int32_t>(in_frame % kLineClocks);
    const bool this_line = p < kXLatchPosition || (p > kXLatchPosition && p < kXLatchPosition + 2);
    const int first_shifted = line - 14 + (this_line ? 0 : 1);
    if (p >= kXLatchPosition - 24 && p < kXLatchPosition) ++just_before;
    if (p > kXLatchPosition && p <= kXLatchPosition + 24) ++just_after;

    int display_rows = 0;
    for (int row = 0; row < kFrameMaxHeight; ++row) {
      const int s = row_scroll(console->vce, row);
      if (s == -1 && display_rows == 0) continue;  // the border above the display
      ++display_rows;
      EXPECT_EQ(s, row >= first_shifted ? 3 : 0)
          << "delay " << delay << ": row " << row << ", write at line " << line << " position " << p;
    }
    EXPECT_GT(display_rows, 200);
    if (::testing::Test::HasFailure()) {
      keep_frame_on_failure(console->vce, "scroll_split_delay_" + std::to_string(delay));
      console_teardown(console);
      std::free(probe);
      break;
    }
    console_teardown(console);
    std::free(probe);
  }
  // The sweep put writes on both sides of a latch, within a few CPU cycles of it.
  EXPECT_GT(just_before, 0);
  EXPECT_GT(just_after, 0);
}

}  // namespace
