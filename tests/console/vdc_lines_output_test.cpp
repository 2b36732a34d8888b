// The line output's rules one at a time, on small hand-made VRAM and SAT
// fixtures: background decode and scroll, sprite evaluation and its limit,
// pattern addresses, the sprite line with priority and collision, and the
// codes handed to the VCE.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/console/vdc_lines_picture_test.h"

namespace {

// Checks the stages of a display line by calling each one directly on prepared state instead of
// clocking whole frames. A line is built in order: the background fetch fills line_buffer, the
// sprite evaluation turns the SAT into line_sprites, the sprite fetch merges those rows into
// line_buffer, and the output reads line_buffer one dot at a time. Because the earlier stages are
// not run, each test fills in by hand the fields its stage would have received from them. The
// cases sit in tables, and each case gets a fresh rig so that no state carries over.
constexpr uint16_t kH16 = 0x0000, kH32 = 0x1000, kH64 = 0x2000, kH64b = 0x3000;
// Bits of the SAT attribute word. Bits 12-13 hold the height code from the line above, where codes
// 2 and 3 both mean 64 lines. Without kFront a sprite shows only where the background has colour
// 0.
constexpr uint16_t kWide = 0x0100, kHFlip = 0x0800, kVFlip = 0x8000, kFront = 0x0080;

TEST(VdcLinesBackground, DecodesTilesWithPalettesScrollAndWrapsAtTheMapSize) {
  struct Case {
    uint16_t mwr;  // bits 4-6: map size
    int map_w, map_h;
    uint16_t bg_x;
    int32_t bg_y;
    int32_t w;
  };
  // The scroll cases put the wrap inside the line: with a 64-tile map and bg_x 500, column 12 is
  // map pixel 512 and must show pixel 0 again. Rows 255 and 511 are the last of their maps, and
  // the widths go from a single dot to 1024. In the last case only the low 16 bits of bg_y count,
  // so 0x10000 + 12 reads row 12.
  const Case cases[] = {
      {0x00, 32, 32, 0, 0, 256},     {0x00, 32, 32, 3, 0, 256},      {0x00, 32, 32, 0x3FF, 9, 256},
      {0x10, 64, 32, 500, 0, 256},   {0x20, 128, 32, 1000, 7, 512},  {0x30, 128, 32, 5, 255, 64},
      {0x40, 32, 64, 3, 300, 256},   {0x50, 64, 64, 250, 511, 1024}, {0x60, 128, 64, 1, 0x1FF, 8},
      {0x70, 128, 64, 1023, 3, 1},   {0x00, 32, 32, 7, 0x10000 + 12, 24},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    VdcState& vdc = rig.vdc();
    put_checkerboard(vdc, c.map_w, c.map_h);
    vdc.mwr_latched = c.mwr;
    vdc.bg_x = c.bg_x;
    vdc.bg_y = c.bg_y;
    // No checkerboard code reaches this marker value, so a fetch that writes beyond the requested
    // width is caught in the columns from w on.
    for (uint16_t& v : vdc.line_buffer) v = 0xEEEE;
    vdc_fetch_background(&vdc, c.w);
    const int px_w = 8 * c.map_w, px_h = 8 * c.map_h;
    const int by = (c.bg_y & 0xFFFF) % px_h;
    std::string bad;
    for (int x = 0; x < kLineBufferSize; ++x) {
      const uint16_t want = x < c.w ? checker_code((c.bg_x + x) % px_w, by) : 0xEEEE;
      // Collects the wrong columns into one message and stops adding at about 200 characters, so a
      // completely wrong line doesn't flood the report.
      if (vdc.line_buffer[x] != want && bad.size() < 200) bad.append(" ").append(std::to_string(x));
    }
    EXPECT_TRUE(bad.empty()) << "mwr " << c.mwr << " x " << c.bg_x << " y " << c.bg_y << ": columns" << bad;
    // The last fetch leaves its planes 2-3 word on the bus.
    const int last_x = (c.bg_x + c.w - 1) % px_w;
    // With bg_x 500 and 256 dots the last column is map pixel 755 % 512 = 243, in tile column 30
    // of row 0. That is tile A, so the latch must hold the word at $3008; fetching one tile too
    // many would leave a word of tile B.
    const int tile = ((((last_x >> 3) + (by >> 3)) & 1) ? kCheckerTileB : kCheckerTileA);
    EXPECT_EQ(vdc.bus_latch, vdc.vram[tile * 16 + 8 + (by & 7)]);
  }
}

// Sprites all 16 x 16 unless given; SAT entry i listed as {i, y, x, attributes}.
struct SatSprite {
  int index;
  // Raw SAT coordinates: y is the display line plus 64 and x the display column plus 32.
  uint16_t y, x, attributes;
};

// The limit counts 16-dot entries, not sprites. A wide sprite takes two neighbouring entries with
// the same sat_index, the second 16 dots further right. Filling the sixteenth entry is not an
// overflow; needing a seventeenth is.
TEST(VdcLinesSprites, SixteenEntriesPerLineWithWideSpritesCountingTwice) {
  struct Case {
    const char* what;
    std::vector<SatSprite> sprites;
    int line;
    int count;
    bool overflow;
    std::vector<std::array<int, 3>> entries;  // {entry, sat_index, x} of some entries
  };
  auto narrow = [](int n, int first = 0) {
    std::vector<SatSprite> v;
    for (int i = 0; i < n; ++i) v.push_back({first + i, 64 + 10, static_cast<uint16_t>(32 + 8 * i), kH16});
    return v;
  };
  auto wide = [](int n, int first = 0) {
    std::vector<SatSprite> v;
    for (int i = 0; i < n; ++i) v.push_back({first + i, 64 + 10, static_cast<uint16_t>(40 * i), kWide});
    return v;
  };
  auto join = [](std::vector<SatSprite> a, const std::vector<SatSprite>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"16 narrow", narrow(16), 10, 16, false, {{0, 0, 32}, {15, 15, 152}}},
      {"17 narrow", narrow(17), 10, 16, true, {{0, 0, 32}, {1, 1, 40}, {15, 15, 152}}},
      {"8 wide", wide(8), 10, 16, false, {{0, 0, 0}, {1, 0, 16}, {2, 1, 40}, {3, 1, 56}, {15, 7, 296}}},
      {"8 wide and 1 narrow", join(wide(8), narrow(1, 8)), 10, 16, true, {{0, 0, 0}, {1, 0, 16}, {15, 7, 296}}},
      {"15 narrow then wide", join(narrow(15), wide(1, 15)), 10, 16, true, {{14, 14, 144}, {15, 15, 0}}},
      {"not on the line",
       {{0, 64 + 11, 32, kH16}, {1, 64 - 6, 32, kH16}, {2, 64 - 5, 32, kH16}, {3, 64 - 22, 32, kH32},
        {4, 64 - 21, 32, kH32}, {5, 64 - 53, 32, kH64}, {6, 64 - 54, 32, kH64b}},
       10, 3, false, {{0, 2, 32}, {1, 4, 32}, {2, 5, 32}}},
      {"Y wraps at 10 bits", {{9, 64 + 10 + 1024, 32, kH16}}, 10, 1, false, {{0, 9, 32}}},
      {"X keeps 10 bits", {{3, 64, 0xFC20, kWide}}, 0, 2, false, {{0, 3, 0x020}, {1, 3, 0x030}}},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    VdcState& vdc = rig.vdc();
    for (int i = 0; i < 64; ++i) put_sprite(vdc, i, 0, 0, 0, 0);  // all far above the display
    for (const SatSprite& s : c.sprites) put_sprite(vdc, s.index, s.y, s.x, 0x100, s.attributes);
    vdc.display_line = c.line;
    vdc_eval_sprites(&vdc);
    EXPECT_EQ(vdc.sprite_count, c.count) << c.what;
    // Only the pending flag is checked here; when the overflow reaches the status register is
    // tested with a clocked rig in the frames tests.
    EXPECT_EQ(vdc.overflow_pending, c.overflow ? 1 : 0) << c.what;
    for (const auto& [entry, index, x] : c.entries) {
      EXPECT_EQ(vdc.line_sprites[entry].sat_index, index) << c.what << " entry " << entry;
      EXPECT_EQ(vdc.line_sprites[entry].x, x) << c.what << " entry " << entry;
    }
  }
}

// VRAM holds its own addresses, so every fetched plane word tells where it was read. A cell starts
// at (pattern >> 1) * 64, a wide sprite's right cell lies 64 words on, and each further 16 lines
// lie 128 words on.
TEST(VdcLinesSprites, RowWordsComeFromTheCellOfTheSizeFlipAndPatternMode) {
  struct Case {
    const char* what;
    uint16_t pattern, attributes;
    int row;  // display line, the sprite's top being line 0
    uint16_t mwr;
    uint16_t left, right;  // cell row addresses; right 0 for a narrow sprite
    bool two_planes;
  };
  const Case cases[] = {
      {"16x16", 0x100, kH16, 5, 0x00, 0x2005, 0, false},
      {"pattern bit 0 ignored in mode 0", 0x101, kH16, 5, 0x00, 0x2005, 0, false},
      {"mode 1, planes 0-1", 0x100, kH16, 5, 0x04, 0x2005, 0, true},
      {"mode 1, planes 2-3", 0x101, kH16, 5, 0x04, 0x2025, 0, true},
      {"mode 2 uses four planes", 0x101, kH16, 5, 0x08, 0x2005, 0, false},
      {"16x32 clears pattern bit 2", 0x106, kH32, 20, 0x00, 0x2000 + 0x40 + 128 + 4, 0, false},
      {"16x32 flipped vertically", 0x106, kH32 | kVFlip, 20, 0x00, 0x2000 + 0x40 + 11, 0, false},
      {"32x16 clears pattern bit 1", 0x102, kWide, 3, 0x00, 0x2003, 0x2043, false},
      {"32x64", 0x10E, kH64 | kWide, 40, 0x00, 0x2108, 0x2148, false},
      {"32x64 flipped horizontally", 0x10E, kH64 | kWide | kHFlip, 40, 0x00, 0x2148, 0x2108, false},
      {"32x64 flipped both ways", 0x10E, kH64 | kWide | kHFlip | kVFlip, 40, 0x00, 0x20C7, 0x2087, false},
      {"height code 3 is 64", 0x100, kH64b, 63, 0x00, 0x2000 + 3 * 128 + 15, 0, false},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    VdcState& vdc = rig.vdc();
    for (int a = 0; a < kVramWords; ++a) vdc.vram[a] = static_cast<uint16_t>(a);  // each word its own address
    put_sprite(vdc, 0, 64, 100, c.pattern, c.attributes);
    vdc.mwr_latched = c.mwr;
    vdc.display_line = c.row;
    vdc_eval_sprites(&vdc);
    ASSERT_EQ(vdc.sprite_count, c.right ? 2 : 1) << c.what;
    for (int half = 0; half < (c.right ? 2 : 1); ++half) {
      const LineSprite& s = vdc.line_sprites[half];
      const uint16_t a = half ? c.right : c.left;
      EXPECT_EQ(s.x, 100 + 16 * half) << c.what;
      EXPECT_EQ(s.attributes, c.attributes) << c.what;
      // The planes of a cell row are 16 words apart. When only two planes are fetched they land in
      // planes 0 and 1, and planes 2 and 3 must read 0 rather than keep older words.
      EXPECT_EQ(s.planes[0], a) << c.what << " half " << half;
      EXPECT_EQ(s.planes[1], a + 16) << c.what << " half " << half;
      EXPECT_EQ(s.planes[2], c.two_planes ? 0 : a + 32) << c.what << " half " << half;
      EXPECT_EQ(s.planes[3], c.two_planes ? 0 : a + 48) << c.what << " half " << half;
    }
  }
}

// A read from $8000 up finds no memory and gives what bus_latch still holds. Sprite 0 has to come
// first in the SAT: its plane 3 word, $203F, is the last real read, and the twelve plane reads of
// the other three entries must all repeat it.
TEST(VdcLinesSprites, PatternsPastVramRepeatTheLastFetchedWord) {
  VideoRig rig;
  VdcState& vdc = rig.vdc();
  for (int a = 0; a < kVramWords; ++a) vdc.vram[a] = static_cast<uint16_t>(a);
  // Pattern bit 10 puts the cell at $8000; the 64-high wide one at $FE00 up to
  // $FFFF without wrapping below $8000.
  put_sprite(vdc, 0, 64, 32, 0x0100, kH16 | 0x000A);
  put_sprite(vdc, 1, 64, 32, 0x0400, kH16);
  put_sprite(vdc, 2, 64, 32, 0x07FF, kH64 | kWide);
  vdc.display_line = 15;
  vdc_eval_sprites(&vdc);
  ASSERT_EQ(vdc.sprite_count, 4);
  EXPECT_EQ(vdc.line_sprites[0].palette, 0xA0);
  const uint16_t last = 0x2000 + 15 + 48;  // sprite 0's plane 3 word
  for (int e = 1; e < 4; ++e) {
    for (int p = 0; p < 4; ++p) EXPECT_EQ(vdc.line_sprites[e].planes[p], last) << e << " " << p;
  }
  EXPECT_EQ(vdc.bus_latch, last);
}

// A solid 16-wide row of one colour.
LineSprite solid(int index, int sx, int colour, uint16_t attributes, int palette = 3) {
  LineSprite s{};
  s.sat_index = index;
  // LineSprite keeps the SAT's offset of 32, which lets a sprite start left of the screen: sx -5
  // is stored as 27.
  s.x = static_cast<uint16_t>(sx + 32);
  s.attributes = attributes;
  s.palette = static_cast<uint8_t>(palette << 4);
  // Each set bit of the colour fills its whole plane row, so colour 5 sets planes 0 and 2. With
  // the default palette 3 such a sprite shows as code $135.
  for (int b = 0; b < 4; ++b) s.planes[b] = ((colour >> b) & 1) ? 0xFFFF : 0;
  return s;
}

struct Span {
  // Both ends are inclusive display columns.
  int from, to;
  uint16_t code;
};

TEST(VdcLinesSprites, SpriteLinePriorityClippingAndFlips) {
  constexpr int w = 64;
  // Bit 15 of a plane word is the leftmost pixel, so $FF00 covers columns 20-27 unflipped and
  // 28-35 flipped.
  LineSprite half_left = solid(0, 20, 1, kFront);  // colour 1 in its left 8 pixels only
  half_left.planes[0] = 0xFF00;
  LineSprite half_left_flipped = half_left;
  half_left_flipped.attributes |= kHFlip;
  LineSprite transparent = solid(0, 0, 0, kFront);
  struct Case {
    const char* what;
    bool background_on;  // columns 0-31 colour 0, 32-63 colour 7 (palette 2); else the $100 fill
    std::vector<LineSprite> entries;
    std::vector<Span> spans;  // codes that differ from the background
  };
  // Priority between sprites is settled before priority against the background. In "a hidden
  // higher sprite hides the lower one", sprite 0 owns columns 28-43 but shows only at 28-31, over
  // colour 0. Sprite 1 covers 36-51 and is in front, yet it appears only at 44-51, because 36-43
  // belong to sprite 0 even where that is hidden.
  const Case cases[] = {
      {"in front", true, {solid(4, 10, 5, kFront)}, {{10, 25, 0x135}}},
      {"behind: over colour 0 only", true, {solid(4, 24, 5, 0)}, {{24, 31, 0x135}}},
      {"behind with the background off", false, {solid(4, 40, 5, 0)}, {{40, 55, 0x135}}},
      {"clipped left", true, {solid(4, -5, 5, kFront)}, {{0, 10, 0x135}}},
      {"clipped right", true, {solid(4, 60, 5, kFront)}, {{60, 63, 0x135}}},
      {"outside the line", true, {solid(4, -16, 5, kFront), solid(5, 64, 5, kFront)}, {}},
      {"no flip", true, {half_left}, {{20, 27, 0x131}}},
      {"horizontal flip", true, {half_left_flipped}, {{28, 35, 0x131}}},
      {"all planes 0", true, {transparent}, {}},
      {"first entry on top",
       true,
       {solid(0, 0, 5, kFront), solid(1, 8, 9, kFront, 4)},
       {{0, 15, 0x135}, {16, 23, 0x149}}},
      {"a hidden higher sprite hides the lower one",
       true,
       {solid(0, 28, 5, 0), solid(1, 36, 9, kFront, 4)},
       {{28, 31, 0x135}, {44, 51, 0x149}}},
      {"a lower sprite in front shows beside a hidden higher one",
       true,
       {solid(0, 40, 5, 0), solid(1, 30, 9, kFront, 4)},
       {{30, 39, 0x149}}},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    VdcState& vdc = rig.vdc();
    uint16_t base[w];
    // Only the low four bits decide whether the background is transparent, so both $20 and the
    // $100 fill let a sprite behind them show.
    for (int x = 0; x < w; ++x) base[x] = c.background_on ? static_cast<uint16_t>(x < 32 ? 0x20 : 0x27) : kBorderPixel;
    for (int x = 0; x < w; ++x) vdc.line_buffer[x] = base[x];
    // The fetch must clear the sprite line before it draws; otherwise these values would appear as
    // sprite pixels in columns no entry covers.
    for (uint16_t& v : vdc.sprite_buffer) v = 0x3FF;  // stale values from an earlier line
    vdc.sprite_count = static_cast<int32_t>(c.entries.size());
    for (size_t e = 0; e < c.entries.size(); ++e) vdc.line_sprites[e] = c.entries[e];
    vdc_fetch_sprite_line(&vdc, w);
    for (int x = 0; x < w; ++x) {
      uint16_t want = base[x];
      for (const Span& s : c.spans) {
        if (x >= s.from && x <= s.to) want = s.code;
      }
      EXPECT_EQ(vdc.line_buffer[x], want) << c.what << " column " << x;
    }
    // Some cases overlap sprites 0 and 1; with the collision enable not set by this test, the
    // status must stay 0.
    EXPECT_EQ(vdc.status, 0) << c.what;
  }
}

TEST(VdcLinesSprites, CollisionOnlyForSatEntryZeroOverAnotherSpritesPixel) {
  struct Case {
    const char* what;
    std::vector<LineSprite> entries;
    uint16_t cr;
    bool collision;
  };
  LineSprite right_half = solid(1, 8, 5, kFront);
  // Colour 5 uses planes 0 and 2, so both are cut to leave the left half transparent. The sprite
  // starts at column 8 and is solid only from 16, just past sprite 0's last column, 15.
  right_half.planes[0] = 0x00FF;  // pixels 8-15 only
  right_half.planes[2] = 0x00FF;
  // A collision needs solid pixels of both sprites in the same column, but neither has to be
  // visible. In the last case sprite 1 lies behind background colour 7 and still collides with
  // sprite 0 at columns 40-51.
  const Case cases[] = {
      {"sprite 0 over sprite 1", {solid(0, 0, 5, kFront), solid(1, 8, 9, kFront)}, 0x01, true},
      {"the enable is clear", {solid(0, 0, 5, kFront), solid(1, 8, 9, kFront)}, 0x00, false},
      {"sprites 1 and 2", {solid(1, 0, 5, kFront), solid(2, 8, 9, kFront)}, 0x01, false},
      {"side by side", {solid(0, 0, 5, kFront), solid(1, 16, 9, kFront)}, 0x01, false},
      {"over a transparent part", {solid(0, 0, 5, kFront), right_half}, 0x01, false},
      {"over a pixel hidden behind the background", {solid(0, 40, 5, kFront), solid(1, 36, 9, 0)}, 0x01, true},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    VdcState& vdc = rig.vdc();
    for (int x = 0; x < 64; ++x) vdc.line_buffer[x] = static_cast<uint16_t>(x < 32 ? 0x20 : 0x27);
    vdc.regs[kVdcCr] = c.cr;
    vdc.sprite_count = static_cast<int32_t>(c.entries.size());
    for (size_t e = 0; e < c.entries.size(); ++e) vdc.line_sprites[e] = c.entries[e];
    vdc_fetch_sprite_line(&vdc, 64);
    EXPECT_EQ((vdc.status & kVdcStatusCollision) != 0, c.collision) << c.what;
    EXPECT_EQ(rig.irq1(), c.collision) << c.what;
  }
}

TEST(VdcLinesOutput, CodesHandedToTheVce) {
  struct Case {
    const char* what;
    int32_t line_active, phase, burst, index;
    uint16_t buffer;  // line_buffer[index] when in range
    uint16_t code;
    int32_t index_after;
  };
  // The output index moves on for every dot of the display phase of an active line, even when the
  // dot is black or past the buffer, and stands still otherwise. Blanking mode wins over both
  // picture and border. Colour 0 of any palette becomes code 0, so $1A0 gives $000.
  const Case cases[] = {
      {"display dot", 1, kVdcHdisplay, 0, 5, 0x1A7, 0x1A7, 6},
      {"colour 0 shows entry 0", 1, kVdcHdisplay, 0, 5, 0x1A0, 0x000, 6},
      {"the background-off fill", 1, kVdcHdisplay, 0, 5, kBorderPixel, 0x000, 6},
      {"past the line buffer", 1, kVdcHdisplay, 0, 1024, 0, kBorderPixel, 1025},
      {"blanking mode in the display", 1, kVdcHdisplay, 1, 5, 0x1A7, kBlackPixel, 6},
      {"left blanking", 1, kVdcHds, 0, 5, 0x1A7, kBorderPixel, 5},
      {"right blanking", 1, kVdcHde, 0, 5, 0x1A7, kBorderPixel, 5},
      {"line not displayed", 0, kVdcHdisplay, 0, 5, 0x1A7, kBorderPixel, 5},
      {"blanking mode outside", 0, kVdcHsw, 1, 5, 0x1A7, kBlackPixel, 5},
  };
  for (const Case& c : cases) {
    for (bool bulk : {false, true}) {
      VideoRig rig;
      VdcState& vdc = rig.vdc();
      vdc.line_active = c.line_active;
      vdc.horizontal_phase = c.phase;
      vdc.burst = c.burst;
      vdc.output_index = c.index;
      // Index 1024 lies past the buffer, so that case must not store its value.
      if (c.index < kLineBufferSize) vdc.line_buffer[c.index] = c.buffer;
      uint16_t code = 0xDEAD;
      if (bulk) {
        // An event 5 dots away leaves room for a run of one dot. The run has to keep the dot
        // counters in step itself: both countdowns drop by one and line_dots rises by one.
        vdc.horizontal_count = 10;
        vdc.event_countdown = 5;
        vdc.line_dots = 7;
        ASSERT_EQ(vdc_fetch_pixels(&vdc, 1, &code), 1) << c.what;
        EXPECT_EQ(vdc.horizontal_count, 9) << c.what;
        EXPECT_EQ(vdc.event_countdown, 4) << c.what;
        EXPECT_EQ(vdc.line_dots, 8) << c.what;
      } else {
        code = vdc_output_pixel(&vdc);
      }
      EXPECT_EQ(code, c.code) << c.what << (bulk ? " (run)" : "");
      EXPECT_EQ(vdc.output_index, c.index_after) << c.what << (bulk ? " (run)" : "");
    }
  }
}

TEST(VdcLinesOutput, ARunStopsShortOfTheNextDotStepAndMatchesSingleDots) {
  VideoRig rig;
  VdcState& vdc = rig.vdc();
  for (int i = 0; i < kLineBufferSize; ++i) vdc.line_buffer[i] = static_cast<uint16_t>(i & 0x1FF);
  vdc.line_active = 1;
  vdc.horizontal_phase = kVdcHdisplay;
  // Starting at 1000, the 40 dots cross the end of the buffer: 24 come from line_buffer and the
  // last 16 are border.
  vdc.output_index = 1000;
  vdc.horizontal_count = 60;
  vdc.event_countdown = 41;
  // Copied before the run, so the single-dot path starts from the same output_index.
  VdcState copy = vdc;
  uint16_t run[64];
  ASSERT_EQ(vdc_fetch_pixels(&vdc, 64, run), 40);  // the event's own dot is left for the dot step
  for (int i = 0; i < 40; ++i) EXPECT_EQ(run[i], vdc_output_pixel(&copy)) << i;
  EXPECT_EQ(vdc.event_countdown, 1);
  // With the next event one dot away there is no room for a run, so the result is 0 although 64
  // dots were asked for.
  EXPECT_EQ(vdc_fetch_pixels(&vdc, 64, run), 0);
  vdc.sat_dma_remaining = 5;
  vdc.event_countdown = -1;
  EXPECT_EQ(vdc_fetch_pixels(&vdc, 64, run), 0) << "no run while a DMA steps";
}

}  // namespace
