// The demo disc booted through the synthetic BIOS: it reads its own third
// sector, draws its tiles and sprites, scrolls and plays its tune; two runs
// of 3,600 frames agree; its picture at frame 300 is written as a PNG.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bios/work_ram.h"
#include "console/bios_services.h"
#include "console/console_digest.h"
#include "tests/bios/boot_console.h"
#include "tests/support/boot_disc.h"
#include "tests/support/png_file.h"

namespace {

class BootDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> image;
    ASSERT_TRUE(boot_disc_program("demo", &image));
    ASSERT_TRUE(boot_disc_write(image, BootDiscOptions{}, &disc_));
  }
  DiscFixture disc_;
};

uint16_t scroll_x(const Console* c) {
  return static_cast<uint16_t>(boot_ram(c, kBiosScrollShadows) | boot_ram(c, kBiosScrollShadows + 1) << 8);
}

TEST_F(BootDemo, ReadsItsSectorDrawsScrollsAndPlays) {
  ConsolePtr console = boot_console_make(disc_.cue_path);
  Console* c = console.get();
  for (int f = 0; f < 120; ++f) ASSERT_TRUE(console_run_frame(c));
  // The third sector arrived at $3800 and its palette and pattern were used.
  EXPECT_EQ(c->work_ram[0x1800], 'Q');
  EXPECT_EQ(c->vce.palette[256 + 1], 0x01F8);
  EXPECT_EQ(c->vdc.vram[0x3000], 0x07E0);
  EXPECT_EQ(c->vdc.vram[0x3010 + 3], 0x03C0);
  // The map: bricks and diamonds in a checkerboard, stripes on row 7.
  EXPECT_EQ(c->vdc.vram[0], 0x0201);
  EXPECT_EQ(c->vdc.vram[1], 0x1202);
  EXPECT_EQ(c->vdc.vram[7 * 32 + 5], 0x0203);
  // Sprites in the table, display and vertical-blank interrupt on.
  EXPECT_EQ(c->vdc.vram[0x1002], 0x3000 >> 5);
  EXPECT_EQ(c->vdc.sat[2], 0x3000 >> 5);
  EXPECT_EQ(c->vdc.regs[5] & 0xC8, 0xC8);
  // One dot of scroll a frame, written to the VDC by the interrupt handler.
  const uint16_t x0 = scroll_x(c);
  const uint16_t period0 = c->psg.channels[0].frequency;
  for (int f = 0; f < 40; ++f) ASSERT_TRUE(console_run_frame(c));
  EXPECT_EQ(static_cast<uint16_t>(scroll_x(c) - x0), 40);
  // The handler wrote the shadow at this frame's vertical blank; the game
  // has stepped it once since.
  EXPECT_EQ(c->vdc.regs[7], static_cast<uint16_t>(scroll_x(c) - 1));
  // The tune moves on every 32 frames on a sounding channel.
  EXPECT_NE(c->psg.channels[0].frequency, period0);
  EXPECT_EQ(c->psg.channels[0].control, 0x9A);
}

TEST_F(BootDemo, TwoRunsOf3600FramesAgree) {
  ConsolePtr a = boot_console_make(disc_.cue_path);
  ConsolePtr b = boot_console_make(disc_.cue_path);
  char line_a[160], line_b[160];
  for (int f = 1; f <= 3600; ++f) {
    ASSERT_TRUE(console_run_frame(a.get()));
    ASSERT_TRUE(console_run_frame(b.get()));
    if (f % 600 == 0) {
      ConsoleDigest da = console_digest(a.get()), db = console_digest(b.get());
      console_digest_format(&da, line_a, sizeof line_a);
      console_digest_format(&db, line_b, sizeof line_b);
      ASSERT_STREQ(line_a, line_b) << "frame " << f;
    }
  }
  // Still in its main loop, not parked.
  EXPECT_NE(a->cpu.pc, 0xFE9F);
  EXPECT_EQ(a->sbios_table->first_missing_pc, 0);
  std::printf("demo digest at frame 3600: %s\n", line_a);
}

TEST_F(BootDemo, PictureAtFrame300AsPng) {
  ConsolePtr console = boot_console_make(disc_.cue_path);
  Console* c = console.get();
  for (int f = 0; f < 300; ++f) ASSERT_TRUE(console_run_frame(c));
  const VceState& vce = c->vce;
  ASSERT_GT(vce.width, 0);
  ASSERT_GT(vce.height, 0);
  const std::string path = std::string(QUILLRUN_PROGRAM_DIR) + "/../demo_frame300.png";
  ASSERT_TRUE(png_write_argb(path, vce.argb_frame, vce.width, vce.height));
  std::printf("demo picture: %s (%d x %d)\n", path.c_str(), vce.width, vce.height);
  std::set<uint32_t> colours(vce.argb_frame, vce.argb_frame + vce.width * vce.height);
  // Backdrop, the tiles' colours and the sprites' colours: a picture of the
  // backdrop and border only means the VDC drew no line.
  EXPECT_GE(colours.size(), 5u);
}

}  // namespace
