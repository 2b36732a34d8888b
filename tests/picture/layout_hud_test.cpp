// The HUD re-layout: the parse of the status bar, the gauge runs and their
// marks, the pieces drawn on the canvas, and the compact arrangement below
// cropped views, from a synthetic capture and the picture that shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/layout.h"
#include "picture/layout_hud.h"
#include "tests/picture/hud_fixture.h"
#include "tests/picture/layout_image.h"
#include "tests/picture/view_state_fixture.h"

namespace {

constexpr uint32_t kUntouched = 0x12345678u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kFrameGrey = 0xFF808080u;  // colour 8, the gauge's frame

// Records the characters asked for; a solid block for each, none for the
// characters in lacks.
struct GlyphLog {
  std::string seen;
  std::string lacks;
};
int log_glyph(void* context, int character, uint8_t rows[8]) {
  auto* log = static_cast<GlyphLog*>(context);
  log->seen += static_cast<char>(character);
  const bool has = log->lacks.find(static_cast<char>(character)) == std::string::npos;
  for (int r = 0; r < 8; ++r) rows[r] = has ? 0xFF : 0;
  return has ? 1 : 0;
}

// A fixed pattern per character for the golden images.
int pattern_glyph(void*, int character, uint8_t rows[8]) {
  for (int r = 0; r < 8; ++r) rows[r] = static_cast<uint8_t>((character * (r + 3)) | 0x81);
  return 1;
}

struct ScannedRun {
  int32_t row, start, end;
};
void record_run(void* runs, int32_t row, int32_t start, int32_t end) {
  static_cast<std::vector<ScannedRun>*>(runs)->push_back({row, start, end});
}
std::vector<ScannedRun> scan(const HudCapture* hud) {
  std::vector<ScannedRun> runs;
  layout_scan_hud_runs(hud, record_run, &runs);
  return runs;
}

// A cropped (or Original) layout of the fixture's capture.
struct HudLayout {
  std::unique_ptr<ViewState> state = view_state_of_kind(1);
  ViewLayout layout{};
  HudLayout(const HudFixture& f, CropMode mode) {
    state->hud_copy = *f.hud;
    EXPECT_EQ(layout_build(mode, state.get(), kHudFixtureWidth, kHudFixtureHeight, &layout), 1);
  }
  // The text's glyphs from log_glyph into log.
  void log_text(GlyphLog* log) {
    layout.hud_glyph = log_glyph;
    layout.hud_glyph_context = log;
  }
};

TEST(LayoutHud, ParsesTheStatusBar) {
  HudFixture f;
  hud_fixture_status_bar(&f);
  HudItem items[kHudItemMax];
  ASSERT_EQ(layout_parse_hud(f.hud.get(), items), 6) << "the seventh label is ignored";
  const HudItem want[6] = {
      // label x0, x1, value x0, x1, tile, end, slash, mixed, number
      {17, 30, 34, 77, 257, 80, 1, 1, 123},
      {89, 94, 98, 125, 260, 128, 0, 0, 1200},
      {137, 142, 146, 157, 262, 160, 0, 0, 42},
      {161, 166, 170, 173, 263, 176, 0, 0, 0},
      {176, 183, -1, -1, 264, -1, 0, 0, 0},  // no pixels: the cell's own columns
      {193, 198, 202, 205, 265, 208, 0, 0, 7},
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].label_x0, want[i].label_x0);
    EXPECT_EQ(items[i].label_x1, want[i].label_x1);
    EXPECT_EQ(items[i].value_x0, want[i].value_x0);
    EXPECT_EQ(items[i].value_x1, want[i].value_x1);
    EXPECT_EQ(items[i].label_tile, want[i].label_tile);
    EXPECT_EQ(items[i].value_end, want[i].value_end);
    EXPECT_EQ(items[i].has_slash, want[i].has_slash);
    EXPECT_EQ(items[i].mixed_palette, want[i].mixed_palette);
    EXPECT_EQ(items[i].number, want[i].number);
  }
  // The '/' alone in another palette is no mix.
  f.cell(0, 8, 454, 2, 1, 2, 5);
  f.cell(0, 6, 460, 7, 1, 0, 7);
  ASSERT_EQ(layout_parse_hud(f.hud.get(), items), 6);
  EXPECT_EQ(items[0].mixed_palette, 0);
  // Labels side by side are one label.
  f.cell(0, 22, 265, 2, 3, 1, 6);
  ASSERT_EQ(layout_parse_hud(f.hud.get(), items), 6);
  EXPECT_EQ(items[4].label_x1, 8 * 23 + 6 + 8);
  EXPECT_EQ(items[4].value_x0, 202);
  EXPECT_EQ(items[5].label_tile, 266);
  // Forty digits add up no further than fits.
  HudFixture digits;
  digits.cell(0, 0, 257, 0, 1, 1, 6);
  for (int c = 1; c < kHudColumns; ++c) digits.cell(0, c, 458, 0, 1, 2, 5);
  ASSERT_EQ(layout_parse_hud(digits.hud.get(), items), 1);
  EXPECT_GT(items[0].number, 99999999);
}

TEST(LayoutHud, AnInvalidCaptureGivesNoItemsRunsOrDrawing) {
  HudFixture f;
  hud_fixture_status_bar(&f);
  hud_fixture_gauge(&f, 40);
  const uint32_t* picture = f.draw();
  HudLayout compact(f, kCropCompact);
  const LayoutImage with = layout_image_compose(compact.layout, picture, kHudFixtureWidth, 1, 1);
  f.hud->valid = 0;
  HudItem items[kHudItemMax];
  EXPECT_EQ(layout_parse_hud(f.hud.get(), items), 0);
  EXPECT_TRUE(scan(f.hud.get()).empty());
  EXPECT_EQ(layout_hud_counter_gap(f.hud.get(), items, 0), 0);
  // Handed to the composition anyway, it draws only the background.
  ViewLayout l = compact.layout;
  l.hud = nullptr;
  const LayoutImage background = layout_image_compose(l, picture, kHudFixtureWidth, 1, 1);
  l.hud = f.hud.get();
  const LayoutImage invalid = layout_image_compose(l, picture, kHudFixtureWidth, 1, 1);
  EXPECT_EQ(invalid.pixels, background.pixels);
  EXPECT_NE(with.pixels, background.pixels);
  // The same in Original: no marks.
  HudLayout original(f, kCropOriginal);
  EXPECT_EQ(original.layout.hud, nullptr);
}

TEST(LayoutHud, CounterGap) {
  HudFixture f;
  hud_fixture_status_bar(&f);  // label 260 shows 1200
  HudItem items[kHudItemMax];
  const int count = layout_parse_hud(f.hud.get(), items);
  const struct {
    int32_t value, gap;
  } cases[] = {{5000, 3800}, {1201, 1}, {1200, 0}, {700, 0}};
  for (const auto& c : cases) {
    f.hud->value = c.value;
    EXPECT_EQ(layout_hud_counter_gap(f.hud.get(), items, count), c.gap) << c.value;
  }
  // Without an item 260 there is no gap.
  f.hud->value = 5000;
  f.cell(0, 10, 261, 2, 4, 1, 6);
  const int without = layout_parse_hud(f.hud.get(), items);
  EXPECT_EQ(layout_hud_counter_gap(f.hud.get(), items, without), 0);
}

TEST(LayoutHud, ScansFramedGaugeRuns) {
  HudFixture f;
  hud_fixture_gauge(&f, 40);
  const std::vector<ScannedRun> runs = scan(f.hud.get());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].row, 194);
  EXPECT_EQ(runs[0].start, 36);
  EXPECT_EQ(runs[0].end, 116);
  const struct {
    const char* name;
    void (*change)(HudFixture*);
  } no_run[] = {
      {"no frame below", [](HudFixture* g) { g->pixel(24, 29, 0); }},
      {"no frame above", [](HudFixture* g) { g->pixel(15, 29, 0); }},
      {"start cell empty on its top row", [](HudFixture* g) { g->pixel(16, 28, 0); }},
      {"nothing after the start cell", [](HudFixture* g) {
         for (int c = 4; c <= 13; ++c) g->cell(2, c, 256, 0, 0, 1, 0);
       }},
      {"no start tile", [](HudFixture* g) { g->cell(2, 3, 300, 2, 0, 1, 0); }},
  };
  for (const auto& c : no_run) {
    HudFixture g;
    hud_fixture_gauge(&g, 40);
    c.change(&g);
    EXPECT_TRUE(scan(g.hud.get()).empty()) << c.name;
  }
  // The collector keeps the first two.
  HudRuns kept{};
  for (int i = 0; i < 3; ++i) layout_collect_hud_run(&kept, 186 + 8 * i, i, 100);
  ASSERT_EQ(kept.count, 2);
  EXPECT_EQ(kept.runs[1].row, 194);
}

TEST(LayoutHud, MarksARunWithALineAndTheKeepMask) {
  HudFixture f;
  hud_fixture_gauge(&f, 40);
  std::vector<uint32_t> out(640 * 426, kUntouched);
  std::vector<uint8_t> keep(kHudKeepRows * kHudKeepColumns, 0);
  HudRunMarker m{out.data(), 640, 320, 213, 2, 0, 168, keep.data()};
  layout_scan_hud_runs(f.hud.get(), layout_mark_hud_run_cb, &m);
  // Output row 192 (8 x 2 + 176), columns 28..108, each 2 x 2.
  for (int y : {384, 385}) {
    EXPECT_EQ(out[y * 640 + 56], kWhite);
    EXPECT_EQ(out[y * 640 + 217], kWhite);
    EXPECT_EQ(out[y * 640 + 55], kUntouched);
    EXPECT_EQ(out[y * 640 + 218], kUntouched);
  }
  EXPECT_EQ(out[383 * 640 + 100], kUntouched);
  EXPECT_EQ(out[386 * 640 + 100], kUntouched);
  // The mask: rows 16..23, columns 29..107.
  int set = 0;
  for (uint8_t k : keep) set += k;
  EXPECT_EQ(set, 8 * 79);
  EXPECT_EQ(keep[16 * kHudKeepColumns + 29], 1);
  EXPECT_EQ(keep[23 * kHudKeepColumns + 107], 1);
  EXPECT_EQ(keep[24 * kHudKeepColumns + 50], 0);
}

HudCanvas canvas_over(std::vector<uint32_t>* pixels, int width, int height, const HudCapture* hud) {
  pixels->assign(static_cast<size_t>(width) * height, kUntouched);
  return HudCanvas{pixels->data(), width, height, 1, 1, nullptr, 0, 0, hud, nullptr, nullptr};
}

TEST(LayoutHud, TheGaugeStretchedOrSplitByFill) {
  HudFixture f;
  hud_fixture_gauge(&f, 40, true);  // 40 filled then 39 empty: f counts 79
  f.hud->colour_a = 0xFF00FF00u;
  f.hud->colour_b = 0xFF0000FFu;
  const uint32_t* picture = f.draw();
  const HudRun run{194, 36, 116};
  std::vector<uint32_t> px;
  HudCanvas c = canvas_over(&px, 80, 8, f.hud.get());
  const auto at = [&](int x, int y) { return px[y * 80 + x]; };
  const auto inner = [&](int k) { return at(k, 3); };

  // Stretched: inner column k shows source column 37 + (k - 1) x 79 / 78.
  layout_draw_hud_bar(&c, picture, kHudFixtureWidth, f.hud.get(), &run, 0, 0, 80, -1);
  for (int k : {0, 79}) EXPECT_EQ(at(k, 4), kFrameGrey);
  for (int y : {0, 7}) EXPECT_EQ(at(40, y), kFrameGrey);
  EXPECT_EQ(inner(1), hud_fixture_colour(2));
  EXPECT_EQ(inner(40), hud_fixture_colour(2));
  EXPECT_EQ(inner(41), hud_fixture_colour(5));
  EXPECT_EQ(inner(78), hud_fixture_colour(5));
  EXPECT_EQ(at(41, 1), hud_fixture_colour(5)) << "every inner row alike";

  // Split by a fill: the first colour while (k - 1) x maximum < 78 x fill,
  // the second after it; a maximum of 0 leaves the inside black.
  const struct {
    int32_t maximum, fill;
    int k;
    uint32_t colour;
  } split[] = {
      {60, 30, 1, 0xFF00FF00u},  {60, 30, 39, 0xFF00FF00u}, {60, 30, 40, 0xFF0000FFu},
      {60, 30, 78, 0xFF0000FFu}, {60, 60, 78, 0xFF00FF00u}, {60, 0, 1, 0xFF0000FFu},
      {0, 30, 20, 0xFF000000u},
  };
  for (const auto& row : split) {
    SCOPED_TRACE(testing::Message() << row.fill << " of " << row.maximum << " at " << row.k);
    f.hud->maximum = row.maximum;
    layout_draw_hud_bar(&c, picture, kHudFixtureWidth, f.hud.get(), &run, 0, 0, 80, row.fill);
    EXPECT_EQ(inner(row.k), row.colour);
    EXPECT_EQ(at(0, 3), kFrameGrey);
  }
  // No capture to count from: black inside.
  layout_draw_hud_bar(&c, picture, kHudFixtureWidth, nullptr, &run, 0, 0, 80, -1);
  EXPECT_EQ(inner(20), 0xFF000000u);
  EXPECT_EQ(at(0, 0), kFrameGrey);
}

TEST(LayoutHud, CopiesTilesIconsAndText) {
  HudFixture f;
  hud_fixture_status_bar(&f);
  f.pixel(0, 82, 9);  // a second colour in label 260's cell
  f.draw();
  // A source pixel past the capture's right edge (console column 330).
  f.picture[179 * kHudFixtureWidth + 330] = kWhite;
  // A capture pixel over a black source pixel.
  f.pixel(1, 30, 3);
  std::vector<uint32_t> px;
  HudCanvas c = canvas_over(&px, 40, 8, f.hud.get());
  const auto at = [&](int x, int y) { return px[y * 40 + x]; };

  // With a capture its pixels decide, drawn opaque; past column 327 it reads 0.
  EXPECT_EQ(layout_copy_hud_tiles(&c, f.picture.data(), kHudFixtureWidth, 36, 39, 0, 0), 4);
  EXPECT_EQ(at(2, 1), 0xFF000000u);
  EXPECT_EQ(at(0, 0), hud_fixture_colour(1));
  EXPECT_EQ(at(2, 0), kUntouched);
  EXPECT_EQ(layout_copy_hud_tiles(&c, f.picture.data(), kHudFixtureWidth, 320, 335, 0, 0), 16);
  EXPECT_EQ(at(10, 0), kUntouched);
  // Without one, the non-black source pixels.
  c.hud = nullptr;
  layout_copy_hud_tiles(&c, f.picture.data(), kHudFixtureWidth, 320, 335, 0, 0);
  EXPECT_EQ(at(10, 0), kWhite);
  EXPECT_EQ(at(9, 0), kUntouched);

  // The icons: N and T in label 260's two colours around its cells.
  c = canvas_over(&px, 40, 8, f.hud.get());
  const uint32_t first = hud_fixture_colour(4);
  const uint32_t second = hud_fixture_colour(9);
  EXPECT_EQ(layout_draw_hud_icons(&c, f.picture.data(), kHudFixtureWidth, 89, 0, 0), 31);
  const struct {
    int x, y;
    uint32_t colour;
  } icons[] = {
      {0, 0, first},  {1, 0, second}, {3, 0, kUntouched}, {7, 0, second},  // N row 0 "abb..bbb"
      {3, 2, first},                                                       // N row 2 ".abab.b."
      {8, 0, first},  {9, 0, second},                                      // the label cell itself
      {26, 7, first}, {29, 7, second}, {30, 7, kUntouched},                // T row 7 "..abbb.."
  };
  for (const auto& i : icons) EXPECT_EQ(at(i.x, i.y), i.colour) << i.x << "," << i.y;
  // With one colour only, both letters use it.
  HudFixture plain;
  hud_fixture_status_bar(&plain);
  plain.draw();
  c = canvas_over(&px, 40, 8, plain.hud.get());
  layout_draw_hud_icons(&c, plain.picture.data(), kHudFixtureWidth, 89, 0, 0);
  EXPECT_EQ(at(1, 0), first);

  // Text: bit 7 leftmost, 8 pixels a character, nothing for a missing glyph
  // or without glyphs at all.
  c = canvas_over(&px, 40, 8, nullptr);
  GlyphLog log{"", "B"};
  c.glyph = log_glyph;
  c.glyph_context = &log;
  layout_draw_hud_text(&c, "ABC", 0, 0, 0x00123456u);
  EXPECT_EQ(log.seen, "ABC");
  EXPECT_EQ(at(0, 0), 0xFF123456u);
  EXPECT_EQ(at(7, 7), 0xFF123456u);
  EXPECT_EQ(at(8, 0), kUntouched);
  EXPECT_EQ(at(16, 0), 0xFF123456u);
  c = canvas_over(&px, 40, 8, nullptr);
  layout_draw_hud_text(&c, "ABC", 0, 0, kWhite);
  EXPECT_EQ(at(0, 0), kUntouched);
}

// A gauge with A's label (6 wide) and a value of width value_width, '/'
// first so no maximum follows it, on Compact's 288 columns without B: the
// length works out to 288 - 32 - 6 - value_width.
int drawn_gauge_length(int value_last_cell, int value_last_pixel) {
  HudFixture f;
  f.cell(0, 0, 257, 2, 3, 1, 6);
  f.cell(0, 1, 460, 2, 1, 0, 7);
  for (int c = 2; c < value_last_cell; ++c) f.cell(0, c, 449, 2, 1, 2, 5);
  f.cell(0, value_last_cell, 449, 2, 1, 0, value_last_pixel);
  hud_fixture_gauge(&f, 40);
  HudLayout compact(f, kCropCompact);
  const LayoutImage im = layout_image_compose(compact.layout, f.draw(), kHudFixtureWidth, 1, 1);
  int length = 0;
  while (im.at(18 + length, 132) == kFrameGrey) ++length;
  return length;
}

TEST(LayoutHud, GaugeLengthIsClampedTo40To80) {
  EXPECT_EQ(drawn_gauge_length(28, 3), 40) << "works out to 30";
  EXPECT_EQ(drawn_gauge_length(17, 1), 80) << "works out to 120";
  EXPECT_EQ(drawn_gauge_length(22, 5), 76) << "value 174 wide: 76 as it is";
}

TEST(LayoutHud, TheCounterReplacesItemB) {
  HudFixture f;
  hud_fixture_status_bar(&f);
  hud_fixture_gauge(&f, 40);
  const uint32_t* picture = f.draw();
  HudLayout compact(f, kCropCompact);
  GlyphLog log;
  compact.log_text(&log);
  compact.layout.counter_valid = 1;
  const uint32_t c_value = hud_fixture_colour(7);
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {{123456, "99999"}, {99999, "99999"}, {3800, "03800"}, {0, "00000"}};
  for (const auto& c : cases) {
    log.seen.clear();
    compact.layout.counter_value = c.value;
    const LayoutImage im = layout_image_compose(compact.layout, picture, kHudFixtureWidth, 1, 1);
    EXPECT_EQ(log.seen, c.text) << c.value;
    // At 288 - 78 + 31, in the colour of C's value.
    EXPECT_EQ(im.at(241, 132), c_value);
    EXPECT_EQ(im.at(280, 139), c_value);
  }
  // A font without digits: no counter text, the rest is drawn.
  log.lacks = "0123456789";
  LayoutImage im = layout_image_compose(compact.layout, picture, kHudFixtureWidth, 1, 1);
  EXPECT_NE(im.at(241, 132), c_value);
  EXPECT_EQ(im.at(214, 132), hud_fixture_colour(4)) << "the label cell after the icons' N at 288 - 82";
  // Without the counter, B itself ends 8 pixels from the right: its 38
  // columns from 242.
  compact.layout.counter_valid = 0;
  im = layout_image_compose(compact.layout, picture, kHudFixtureWidth, 1, 1);
  EXPECT_EQ(im.at(242, 132), hud_fixture_colour(4));
  EXPECT_EQ(im.at(279, 132), hud_fixture_colour(5));
  EXPECT_NE(im.at(241, 132), hud_fixture_colour(4));
  // C ends 8 pixels from the right on row 2 (143): 6 + 4 + 12 from 258.
  EXPECT_EQ(im.at(258, 143), hud_fixture_colour(6));
  EXPECT_EQ(im.at(279, 143), hud_fixture_colour(7));
}

TEST(LayoutHud, TheMaximumFollowsAValueWithoutSlash) {
  HudFixture f;
  hud_fixture_status_bar(&f);
  for (int c = 6; c <= 8; ++c) f.cell(0, c, 256, 0, 0, 1, 0);  // A shows "123"
  f.hud->maximum = 7;
  const uint32_t* picture = f.draw();
  GlyphLog log;
  HudLayout compact(f, kCropCompact);
  compact.log_text(&log);
  layout_image_compose(compact.layout, picture, kHudFixtureWidth, 1, 1);
  EXPECT_EQ(log.seen, "") << "no run, no maximum";
  hud_fixture_gauge(&f, 40);
  HudLayout with_run(f, kCropCompact);
  with_run.log_text(&log);
  const LayoutImage im = layout_image_compose(with_run.layout, f.draw(), kHudFixtureWidth, 1, 1);
  EXPECT_EQ(log.seen, "/007");
  // A: label 14, value 34..53 with value_end 56; B's 38 on the right; the
  // gauge is 288 - 32 - 14 - 38 - (56 - 34 + 31) = 151, so 80 from 26; the
  // value at 110 and the maximum at 110 + 22 in the value's colour.
  EXPECT_EQ(im.at(110, 132), hud_fixture_colour(1));
  EXPECT_EQ(im.at(132, 132), hud_fixture_colour(1));
  EXPECT_EQ(im.at(163, 139), hud_fixture_colour(1));
  EXPECT_NE(im.at(164, 132), hud_fixture_colour(1));
}

TEST(LayoutHud, GoldenFillCompactAndOriginal) {
  HudFixture f;
  hud_fixture_status_bar(&f);
  hud_fixture_gauge(&f, 40, true);
  f.hud->maximum = 200;
  f.hud->colour_a = 0xFF30D030u;
  f.hud->colour_b = 0xFF303090u;
  const uint32_t* picture = f.draw();
  const struct {
    const char* name;
    CropMode mode;
    int os;
    uint32_t hash;
  } cases[] = {
      {"hud_fill_4x", kCropFill, 4, 0xFC5C098Cu},
      {"hud_compact_1x", kCropCompact, 1, 0xDEF7141Cu},
      {"hud_original", kCropOriginal, 1, 0xF660CA5Bu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HudLayout h(f, c.mode);
    h.layout.hud_colour = 7;
    h.layout.counter_valid = 1;
    h.layout.counter_value = 3800;
    h.layout.hud_glyph = pattern_glyph;
    const LayoutImage im = layout_image_compose(h.layout, picture, kHudFixtureWidth, 1, c.os);
    const LayoutImage hud = layout_image_rows(im, h.layout.cropped ? h.layout.view_height * c.os : 0);
    layout_image_keep_png(c.name, hud);
    EXPECT_EQ(layout_image_hash(hud), c.hash) << std::hex << layout_image_hash(hud);
    if (c.mode == kCropFill) {
      // Fill squeezes the HUD and composes at 4x: a HUD pixel is 3 x 3.
      // A's label starts at canvas (8, 4): output (24..26, 492..494).
      ASSERT_EQ(h.layout.scale_code, 3);
      const uint32_t label = hud_fixture_colour(3);
      for (int y = 492; y <= 494; ++y) {
        for (int x = 24; x <= 29; ++x) EXPECT_EQ(im.at(x, y), label) << x << " " << y;
      }
      EXPECT_NE(im.at(23, 492), label);
      EXPECT_NE(im.at(24, 491), label);
    }
    if (c.mode == kCropOriginal) {
      // The run's white line at output row 8 x 2 + 176, columns 28..108.
      EXPECT_EQ(im.at(28, 192), kWhite);
      EXPECT_EQ(im.at(108, 192), kWhite);
      EXPECT_EQ(im.at(27, 192), 0xFF000000u);
      EXPECT_EQ(im.at(109, 192), 0xFF000000u);
      EXPECT_EQ(im.at(60, 191), 0xFF000000u);
      EXPECT_EQ(im.at(60, 193), 0xFF000000u);
      EXPECT_EQ(im.at(60, 183), kFrameGrey) << "the frame above is the picture's own";
    }
  }
}

}  // namespace
