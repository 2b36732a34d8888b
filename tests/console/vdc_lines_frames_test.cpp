// Whole frames drawn by the video rig from hand-made VRAM and SAT, compared
// with the picture worked out from the rules; a failing picture is kept as a
// BMP beside the build's test programs.
#include <gtest/gtest.h>

#include <string>

#include "tests/console/vdc_lines_picture_test.h"

namespace {

constexpr uint16_t kShowAll = 0x00C0;

// The code a display pixel shows for a line buffer code.
uint16_t shown(uint16_t code) { return (code & 0x0F) ? code : 0; }

// Compares the display rows of the last frame with want(display column,
// display line); rows above the display show the border.
template <typename F>
void expect_picture(PictureRig& rig, const std::string& name, int display_width, F want) {
  const int first = rig.first_display_row();
  ASSERT_GE(first, 0) << name;
  ASSERT_EQ(rig.vce().width, 256) << name;
  int bad = 0;
  for (int row = 0; row < kFrameMaxHeight && bad < 10; ++row) {
    for (int x = 0; x < 256 && bad < 10; ++x) {
      const uint16_t expect =
          row < first ? kBorderPixel : (x < display_width ? want(x, row - first) : kBorderPixel);
      const uint16_t got = rig.code(x, row);
      if (got != expect) {
        ++bad;
        ADD_FAILURE() << name << ": row " << row << " column " << x << " shows $" << std::hex << got << ", wants $"
                      << expect;
      }
    }
  }
  keep_frame_on_failure(rig.vce(), name);
}

TEST(VdcLinesFrames, CheckerboardMapScrollsAndWraps) {
  struct Case {
    const char* name;
    uint16_t mwr;
    int map_w, map_h;
    uint16_t bxr, byr;
    int batch;
  };
  const Case cases[] = {
      {"checker_32x32", 0x00, 32, 32, 0, 0, kVceMaxBatch},
      {"checker_scroll_x3", 0x00, 32, 32, 3, 0, kVceMaxBatch},
      {"checker_scroll_x3_single_dots", 0x00, 32, 32, 3, 0, 1},
      {"checker_64x32_wraps_at_512", 0x10, 64, 32, 500, 0, kVceMaxBatch},
      {"checker_32x64_scroll_y", 0x40, 32, 64, 9, 300, kVceMaxBatch},
      {"checker_32x32_wraps_down", 0x00, 32, 32, 0, 100, kVceMaxBatch},
  };
  for (const Case& c : cases) {
    PictureRig rig;
    rig.set_batch(c.batch);
    put_checkerboard(rig.vdc(), c.map_w, c.map_h);
    rig.set_reg(kVdcMwr, c.mwr);
    rig.set_reg(kVdcBxr, c.bxr);
    rig.set_reg(kVdcByr, c.byr);
    rig.set_reg(kVdcCr, kShowAll);
    rig.settle();
    expect_picture(rig, c.name, 256, [&](int x, int line) {
      return shown(checker_code((c.bxr + x) % (8 * c.map_w), (c.byr + line) % (8 * c.map_h)));
    });
  }
}

// Seventeen solid sprites of colour 5 on display lines 10-25, sprite i at
// column 15 i with palette i: only the first sixteen are drawn.
void put_seventeen(VdcState& vdc) {
  put_cell(vdc, 0x2000, [](int, int) { return 5; });
  for (int i = 0; i < 17; ++i) {
    put_sprite(vdc, i, 64 + 10, static_cast<uint16_t>(32 + 15 * i), 0x100, static_cast<uint16_t>(0x80 | (i & 15)));
  }
}

TEST(VdcLinesFrames, SeventeenSpritesOnALineDrawTheFirstSixteen) {
  PictureRig rig;
  put_seventeen(rig.vdc());
  rig.set_reg(kVdcCr, 0x0040);  // sprites only: the background-off fill shows colour 0
  rig.settle();
  expect_picture(rig, "seventeen_sprites", 256, [](int x, int line) -> uint16_t {
    if (line < 10 || line > 25) return 0;
    for (int i = 0; i < 16; ++i) {
      if (x >= 15 * i && x <= 15 * i + 15) return static_cast<uint16_t>(0x100 | i << 4 | 5);
    }
    return 0;
  });
}

TEST(VdcLinesFrames, OverflowComesAtTheLinesOwnBlankingCheckBeforeItsDisplay) {
  for (uint16_t cr : {uint16_t{0x0042}, uint16_t{0x0040}}) {
    PictureRig rig;
    put_seventeen(rig.vdc());
    rig.set_reg(kVdcCr, cr);
    rig.settle();
    const int first = rig.first_display_row();
    ASSERT_GE(first, 0);
    rig.run_to_line(first + 14 + 8);  // VCE line of display line 8
    (void)vdc_read(&rig.vdc(), 0);
    int at_line = -1, at_phase = -1;
    for (int i = 0; i < 4 * kLineClocks / 4 && at_line < 0; ++i) {
      rig.run(4);
      if (rig.vdc().status & kVdcStatusOverflow) {
        at_line = rig.vdc().display_line;
        at_phase = rig.vdc().horizontal_phase;
      }
    }
    if (cr & 0x02) {
      EXPECT_EQ(at_line, 10);
      EXPECT_TRUE(at_phase == kVdcHsw || at_phase == kVdcHds) << at_phase;
      EXPECT_TRUE(rig.irq1());
    } else {
      EXPECT_EQ(at_line, -1);
      EXPECT_FALSE(rig.irq1());
    }
  }
}

TEST(VdcLinesFrames, SpriteBehindTheBackgroundAndCollision) {
  PictureRig rig;
  VdcState& vdc = rig.vdc();
  // Every BAT entry is tile $300, palette 0: four pixels of colour 0, then
  // four of colour 3.
  for (int i = 0; i < 32 * 32; ++i) vdc.vram[i] = 0x300;
  put_tile(vdc, 0x300, [](int i, int) { return i < 4 ? 0 : 3; });
  put_cell(vdc, 0x2000, [](int, int) { return 6; });
  put_cell(vdc, 0x2040, [](int, int) { return 9; });
  put_sprite(vdc, 0, 64 + 20, 32 + 40, 0x100, 0x0001);  // behind, palette 1
  put_sprite(vdc, 1, 64 + 20, 32 + 48, 0x102, 0x0082);  // in front, palette 2
  rig.set_reg(kVdcCr, kShowAll | 0x01);
  rig.settle();
  (void)vdc_read(&vdc, 0);
  rig.run_frame();
  EXPECT_TRUE(vdc.status & kVdcStatusCollision);
  expect_picture(rig, "sprite_behind_background", 256, [](int x, int line) -> uint16_t {
    const uint16_t bg = (x & 7) < 4 ? 0 : 3;
    if (line < 20 || line > 35) return bg;
    // Sprite 0 owns 40-55 whether it shows or hides; sprite 1 shows at 56-63.
    if (x >= 40 && x <= 55) return bg == 0 ? 0x116 : bg;
    if (x >= 56 && x <= 63) return 0x129;
    return bg;
  });
  // Without the enable the same overlap sets nothing.
  rig.set_reg(kVdcCr, kShowAll);
  (void)vdc_read(&vdc, 0);
  rig.run_frame();
  EXPECT_FALSE(vdc.status & kVdcStatusCollision);
}

// Colour of pixel (x, y) of the 32 x 64 source sprite: differs between
// neighbours, cells and bands, with colour 0 (transparent) among them.
int big_colour(int x, int y) { return (x + 3 * y + 5 * (x >> 4) + 7 * (y >> 4)) & 15; }

TEST(VdcLinesFrames, FlippedThirtyTwoBySixtyFourSprite) {
  struct Case {
    const char* name;
    uint16_t flips;
  };
  const Case cases[] = {
      {"sprite_32x64", 0x0000},
      {"sprite_32x64_hflip", 0x0800},
      {"sprite_32x64_vflip", 0x8000},
      {"sprite_32x64_hvflip", 0x8800},
  };
  for (const Case& c : cases) {
    PictureRig rig;
    VdcState& vdc = rig.vdc();
    // Pattern $10E: base $2000 (low four bits cleared for 32 x 64); band b's
    // left cell at $2000 + 128 b, its right cell 64 words on.
    for (int band = 0; band < 4; ++band) {
      for (int half = 0; half < 2; ++half) {
        put_cell(vdc, static_cast<uint16_t>(0x2000 + 128 * band + 64 * half),
                 [&](int x, int y) { return big_colour(16 * half + x, 16 * band + y); });
      }
    }
    put_sprite(vdc, 0, 64 + 30, 32 + 100, 0x10E, static_cast<uint16_t>(0x2000 | 0x0100 | 0x80 | 7 | c.flips));
    rig.set_reg(kVdcCr, 0x0040);
    rig.settle();
    expect_picture(rig, c.name, 256, [&](int x, int line) -> uint16_t {
      const int dx = x - 100, dy = line - 30;
      if (dx < 0 || dx > 31 || dy < 0 || dy > 63) return 0;
      const int sx = (c.flips & 0x0800) ? 31 - dx : dx;
      const int sy = (c.flips & 0x8000) ? 63 - dy : dy;
      const int colour = big_colour(sx, sy);
      return colour ? static_cast<uint16_t>(0x170 | colour) : 0;
    });
  }
}

TEST(VdcLinesFrames, BlackInBlankingModeAndBorderOutsideTheDisplay) {
  {
    PictureRig rig;
    rig.set_reg(kVdcCr, 0x0000);  // both off at the frame start: blanking mode
    rig.settle();
    (void)capture_frame(rig.log.get());  // the first frame after reset was not yet blanked
    rig.run_frame();
    int bad = 0;
    for (int i = 0; i < 256 * 242; ++i) bad += rig.vce().previous_index_frame[i] != kBlackPixel;
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(rig.log->last_line, -1) << "a blanking-mode frame records no rows";
    EXPECT_EQ(rig.vce().argb_frame[1000], 0xFF000000u);
    keep_frame_on_failure(rig.vce(), "blanking_mode");
  }
  {
    PictureRig rig;
    put_checkerboard(rig.vdc(), 32, 32);
    rig.set_reg(kVdcHdr, 0x1F0F);  // a 128-dot display; the line ends in its right blanking
    rig.set_reg(kVdcCr, kShowAll);
    rig.settle();
    expect_picture(rig, "narrow_display", 128, [](int x, int line) { return shown(checker_code(x, line)); });
  }
}

}  // namespace
