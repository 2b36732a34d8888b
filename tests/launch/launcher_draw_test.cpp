// Launcher drawing: the backdrop's probes, stars, thumbnails from generated
// JPEG files, the canvas rows and info box, the text layers and the glows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launch/launcher_draw.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Tests the launcher's drawing by rendering into plain pixel buffers and probing chosen pixels,
// with no window. The tests start from a zero-filled launcher state, set the fields that matter,
// such as tick, selection and message, call a draw function and compare colours at computed
// positions. Canvas tests draw the backdrop into the state first, because the canvas is checked
// against it. Picture tests write generated files to a temporary folder and load them back,
// including damaged ones. Animation is checked by changing the tick, so no test waits for real
// time.
struct StateDeleter {
  void operator()(LauncherState* s) const {
    free(s->logo);
    free(s);
  }
};
using StatePtr = std::unique_ptr<LauncherState, StateDeleter>;
// The tests rely on the zero fill: no message, no pictures and tick 0 until they set them. The
// memory comes from calloc, so the deleter must use free() and not delete.
StatePtr make_state() { return StatePtr((LauncherState*)calloc(1, sizeof(LauncherState))); }

std::string temp_dir() {
  std::string d = ::testing::TempDir() + "launcher_draw_XXXXXX";
  // mkdtemp replaces the trailing X characters in place, so it needs a writable copy that ends in
  // a zero byte.
  std::vector<char> buf(d.begin(), d.end());
  buf.push_back(0);
  EXPECT_NE(mkdtemp(buf.data()), nullptr);
  return buf.data();
}

void write_bytes(const std::string& path, const void* data, size_t n) {
  FILE* f = fopen(path.c_str(), "wb");
  // ASSERT returns from this helper only; the calling test goes on to its own checks.
  ASSERT_NE(f, nullptr);
  // An empty file is written with a null data pointer, so fwrite is skipped and the file is just
  // created.
  if (n) fwrite(data, 1, n, f);
  fclose(f);
}

void append_cb(void* ctx, void* data, int size) {
  auto* out = (std::vector<unsigned char>*)ctx;
  // The encoder delivers its output in pieces, so each call appends to what is already there.
  out->insert(out->end(), (unsigned char*)data, (unsigned char*)data + size);
}

// A w x h JPEG: a black border of the given width around a colour gradient.
std::vector<unsigned char> make_jpeg(int w, int h, int border) {
  // The zero fill is the black border; the loops below paint only the inside.
  std::vector<unsigned char> rgb((size_t)w * h * 3, 0);
  for (int y = border; y < h - border; y++)
    for (int x = border; x < w - border; x++) {
      unsigned char* p = &rgb[((size_t)y * w + x) * 3];
      // Red stays in 80..229 and green in 60..239, so nothing wraps and no gradient pixel comes
      // near black. At x = 200 of 400, red is 80 + 75 = 155.
      p[0] = (unsigned char)(80 + x * 150 / w);
      p[1] = (unsigned char)(60 + y * 180 / h);
      p[2] = 200;
    }
  std::vector<unsigned char> out;
  stbi_write_jpg_to_func(append_cb, &out, w, h, 3, rgb.data(), 95);
  return out;
}

bool in_level_set(uint32_t p) {
  // Only the three low bytes are looked up; alpha in the top byte is ignored. One channel outside
  // the table rejects the pixel.
  for (int k = 0; k < 3; k++) {
    uint8_t c = (uint8_t)(p >> (8 * k));
    bool found = false;
    for (uint8_t l : kLevelTable) found |= c == l;
    if (!found) return false;
  }
  return true;
}

}  // namespace

TEST(LauncherBackdrop, ProbesAndStars) {
  StatePtr s = make_state();
  launcher_draw_backdrop(s.get());
  for (int x = 0; x < kBackdropWidth; x++) ASSERT_EQ(s->backdrop[x], 0xFF000024u) << x;
  auto at = [&](int x, int y) { return s->backdrop[y * kBackdropWidth + x]; };
  EXPECT_EQ(at(334, 26), 0xFFFFFFDAu);
  EXPECT_EQ(at(349, 30), 0xFFDADA91u);
  EXPECT_EQ(at(35, 120), kLauncherNavy);
  // The yellow mark is two pixels wide and three high; the probe at x = 36 pins its right edge.
  for (int y = 108; y <= 110; y++)
    for (int x = 34; x <= 35; x++) EXPECT_EQ(at(x, y), kLauncherYellow);
  EXPECT_EQ(at(36, 109), kLauncherNavy);

  ASSERT_GT(s->star_count, 150);
  for (int i = 0; i < s->star_count; i++) {
    int dx = s->stars[i].x - 676, dy = s->stars[i].y - 60;
    // 901 is just over 30 squared, so every star lies strictly outside a circle of radius 30
    // around (676, 60).
    EXPECT_GE(dx * dx + dy * dy, 901);
    EXPECT_LT(s->stars[i].x, 768);
    EXPECT_LT(s->stars[i].y, 250);
    EXPECT_LT(s->stars[i].phase, 8);
  }

  StatePtr again = make_state();
  launcher_draw_backdrop(again.get());
  // The second draw into the same state must equal a single draw into a fresh one. If the random
  // sequence carried on between calls, the comparisons below would fail.
  launcher_draw_backdrop(again.get());  // reseeded each time
  EXPECT_EQ(memcmp(s->backdrop, again->backdrop, sizeof s->backdrop), 0);
  EXPECT_EQ(memcmp(s->stars, again->stars, sizeof s->stars), 0);
}

TEST(LauncherCanvas, StarTwinkleAndCross) {
  StatePtr s = make_state();
  launcher_draw_backdrop(s.get());
  // Two hand-placed stars replace the generated ones, so position and phase are known exactly.
  s->star_count = 2;
  s->stars[0] = {300, 100, 3, 0.5f};
  s->stars[1] = {2, 2, 0, 0.99f};  // bright, near the corner: its cross is clipped
  std::vector<uint32_t> canvas(kCanvasWidth * kCanvasHeight);
  // Canvas pixel (300, 100) shows backdrop pixel (150, 50): the backdrop is drawn at double size.
  uint32_t sky = s->backdrop[50 * kBackdropWidth + 150];
  for (int tick = 0; tick < 64; tick++) {
    s->tick = tick;
    launcher_draw_canvas(s.get(), canvas.data());
    // The phase moves one step every 4 ticks and wraps after 8. From phase 3, tick 20 gives 8 % 8
    // = 0, where the star vanishes, and tick 24 gives 1, the dim colour. The 64 ticks cover two
    // full cycles.
    int a = (int)(3 + tick * 0.25) % 8;
    uint32_t p = canvas[100 * kCanvasWidth + 300];
    if (a == 0)
      EXPECT_EQ(p, sky) << tick;
    else
      EXPECT_EQ(p, a == 1 ? 0xFF6D6DB6u : 0xFFDADAFFu) << tick;
    int b = (int)(tick * 0.25) % 8;
    // Steps 5 to 7 show the cross, which is ticks 20 to 31 and again 52 to 63. Arms of the same
    // length to the left and up would end at -3, outside the canvas.
    bool cross = b > 4;
    EXPECT_EQ(canvas[2 * kCanvasWidth + 7] == 0xFFDADAFFu, cross) << tick;  // x + 5 on the bar
    EXPECT_EQ(canvas[7 * kCanvasWidth + 2] == 0xFFDADAFFu, cross) << tick;
  }
}

TEST(LauncherCanvas, RowsSelectionAndInfoBox) {
  StatePtr s = make_state();
  launcher_draw_backdrop(s.get());
  std::vector<uint32_t> c(kCanvasWidth * kCanvasHeight);
  auto at = [&](int x, int y) { return c[y * kCanvasWidth + x]; };
  s->selected = 1;
  // The three ticks separate two blinks: bit 3 switches the frame colour and bit 4 moves the
  // arrow. Tick 8 gives a white frame with the arrow at 172, tick 16 a yellow frame with the arrow
  // at 174.
  for (int32_t tick : {0, 8, 16}) {
    s->tick = tick;
    launcher_draw_canvas(s.get(), c.data());
    // No pictures: navy blocks; row 1 raised by 4.
    EXPECT_EQ(at(104, 194), kLauncherNavy);
    EXPECT_EQ(at(263, 331), kLauncherNavy);
    EXPECT_EQ(at(304, 190), kLauncherNavy);
    EXPECT_EQ(at(304, 327), kLauncherNavy);
    EXPECT_NE(at(104, 190), kLauncherNavy);
    uint32_t frame = (tick & 8) ? 0xFFFFFFFFu : kLauncherYellow;
    // The frame starts 4 pixels outside the raised picture (304 - 4 = 300, 190 - 4 = 186) and is 2
    // thick, so x = 301 is still frame and x = 302 is not.
    EXPECT_EQ(at(300, 186), frame);
    EXPECT_EQ(at(467, 331), frame);
    EXPECT_EQ(at(301, 250), frame);
    EXPECT_NE(at(302, 250), frame);
    int top = (tick & 16) ? 174 : 172;
    // The arrow's top row spans x = 374 to 395, and its tip is 11 rows lower at x = 384, over the
    // middle of the selected picture.
    EXPECT_EQ(at(374, top), kLauncherYellow);
    EXPECT_EQ(at(395, top), kLauncherYellow);
    EXPECT_EQ(at(384, top + 11), kLauncherYellow);
    EXPECT_EQ(at(396, top + 2), 0xFF000000u);  // the black copy, 2 right and down
  }
  // Info box rectangles.
  EXPECT_EQ(at(46, 346), 0xFF000000u);
  // Each nested rectangle is inset by 2 pixels on both axes, so stepping along the diagonal meets
  // every border colour once.
  EXPECT_EQ(at(48, 348), 0xFFDADAFFu);
  EXPECT_EQ(at(50, 350), 0xFF6D6D91u);
  EXPECT_EQ(at(52, 352), 0xFF000000u);
  EXPECT_EQ(at(54, 354), 0xFF2448B6u);  // block row 0: b = 0
  EXPECT_EQ(at(713, 401), 0xFF000048u);  // block row 23: b = 2.999, fraction above every matrix value
  // No message: no arrow.
  EXPECT_NE(at(694, 394), kLauncherYellow);
  s->message = 1;
  s->typed = 100;
  // The last loop pass also used tick 16, so the message and its typed count are what bring the
  // arrow up.
  s->tick = 16;
  launcher_draw_canvas(s.get(), c.data());
  EXPECT_EQ(at(694, 394), kLauncherYellow);
  EXPECT_EQ(at(688, 388), kLauncherYellow);
}

TEST(LauncherPictures, ThumbnailsFromAJpeg) {
  std::string dir = temp_dir();
  std::vector<unsigned char> jpeg = make_jpeg(400, 300, 20);
  write_bytes(dir + "/p.jpg", jpeg.data(), jpeg.size());
  uint32_t* px = nullptr;
  int w = 0, h = 0;
  ASSERT_EQ(launcher_load_jpeg((dir + "/p.jpg").c_str(), &px, &w, &h), 0);
  ASSERT_EQ(w, 400);
  ASSERT_EQ(h, 300);
  ContentBox box;
  ASSERT_EQ(launcher_find_content_box(px, w, h, &box), 0);
  // JPEG is lossy and blurs the border's edge, so the box may be off by a couple of pixels. The
  // exact values would be 400 - 2 * 20 = 360 and 300 - 2 * 20 = 260.
  EXPECT_NEAR(box.x, 20, 2);
  EXPECT_NEAR(box.y, 20, 2);
  EXPECT_NEAR(box.w, 360, 4);
  EXPECT_NEAR(box.h, 260, 4);

  StatePtr s = make_state();
  // Picture numbers 1 and up fill rows[number - 1], while number 0 fills the logo. Number 4 is
  // refused further down.
  ASSERT_EQ(launcher_make_thumbnail(s.get(), 1, px, w, h), 0);
  const LauncherThumbnail& t = s->rows[0];
  EXPECT_EQ(t.present, 1);
  double colour_mean = 0, grey_mean = 0;
  for (int i = 0; i < kThumbWidth * kThumbHeight; i++) {
    ASSERT_TRUE(in_level_set(t.colour[i])) << i;
    ASSERT_TRUE(in_level_set(t.grey[i])) << i;
    EXPECT_EQ(t.grey[i] >> 24, 0xFFu);
    EXPECT_EQ(t.grey[i] & 0xFF, (t.grey[i] >> 8) & 0xFF);
    colour_mean += (t.colour[i] & 0xFF) + ((t.colour[i] >> 8) & 0xFF) + ((t.colour[i] >> 16) & 0xFF);
    // The grey value counts three times because the colour total adds three channels; the two sums
    // then compare directly, and the grey copy must be darker overall.
    grey_mean += 3.0 * (t.grey[i] & 0xFF);
  }
  EXPECT_LT(grey_mean, colour_mean);
  // The border is gone: the top-left corner is content, not black.
  EXPECT_NE(t.colour[0] & 0xFFFFFF, 0u);

  ASSERT_EQ(launcher_make_thumbnail(s.get(), 0, px, w, h), 0);
  EXPECT_EQ(s->logo_width, box.w);
  // The logo keeps the full width of the content box but only four fifths of its height: a box 260
  // high gives 208 rows.
  EXPECT_EQ(s->logo_height, box.h * 4 / 5);
  EXPECT_EQ(launcher_make_thumbnail(s.get(), 4, px, w, h), -1);

  std::vector<uint32_t> black((size_t)64 * 64, 0xFF000000u);
  // An all-black picture has no content to crop to, so the call fails and the row stays marked as
  // absent.
  EXPECT_EQ(launcher_make_thumbnail(s.get(), 2, black.data(), 64, 64), -1);
  EXPECT_EQ(s->rows[1].present, 0);
  free(px);
}

TEST(LauncherPictures, HostileFilesAreRefused) {
  std::string dir = temp_dir();
  std::vector<unsigned char> good = make_jpeg(64, 48, 0);
  // A header claiming 100,000 x 100,000: patch the SOF0 frame size.
  std::vector<unsigned char> huge = good;
  // After the two marker bytes come a 2-byte length and a 1-byte precision, so height sits at i +
  // 5 and width at i + 7, high byte first. The bound on i + 8 keeps all four writes inside the
  // vector.
  for (size_t i = 0; i + 8 < huge.size(); i++)
    if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
      huge[i + 5] = 0x86;  // 100,000 does not fit 16 bits; 0x86A0 = 34,464 each way
      huge[i + 6] = 0xA0;
      huge[i + 7] = 0x86;
      huge[i + 8] = 0xA0;
      break;
    }
  std::vector<unsigned char> truncated(good.begin(), good.begin() + good.size() / 3);
  const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                               0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 0x90, 0x77, 0x53, 0xDE};
  write_bytes(dir + "/huge.jpg", huge.data(), huge.size());
  write_bytes(dir + "/short.jpg", truncated.data(), truncated.size());
  write_bytes(dir + "/empty.jpg", nullptr, 0);
  write_bytes(dir + "/image.png", png, sizeof png);
  for (const char* name : {"huge.jpg", "short.jpg", "empty.jpg", "image.png", "missing.jpg"}) {
    uint32_t* px = nullptr;
    int w = 0, h = 0;
    EXPECT_EQ(launcher_load_jpeg((dir + "/" + name).c_str(), &px, &w, &h), -1) << name;
    // A failed load must leave the pointer null, since the caller has nothing to free.
    EXPECT_EQ(px, nullptr) << name;
  }
  // A folder is not a picture either.
  uint32_t* px = nullptr;
  int w, h;
  EXPECT_EQ(launcher_load_jpeg(dir.c_str(), &px, &w, &h), -1);

  // Mutated copies of a good file never crash (the sanitizer builds run this).
  uint32_t seed = 12345;
  // The fixed seed makes each run try the same 300 files, with 1 to 8 byte writes each. Either
  // result is accepted, because some mutations still decode; only a successful load hands over a
  // buffer to free.
  for (int round = 0; round < 300; round++) {
    std::vector<unsigned char> m = good;
    for (int k = 0; k < 1 + round % 8; k++) {
      seed = seed * 1103515245u + 12345u;
      m[(seed >> 8) % m.size()] = (unsigned char)(seed >> 24);
    }
    write_bytes(dir + "/m.jpg", m.data(), m.size());
    uint32_t* out = nullptr;
    if (launcher_load_jpeg((dir + "/m.jpg").c_str(), &out, &w, &h) == 0) free(out);
  }
}

TEST(LauncherText, MessageWrapAndNarrowLayer) {
  StatePtr s = make_state();
  const int w = 768, h = 432;
  std::vector<uint32_t> layer((size_t)w * h);
  s->message = 1;
  s->typed = 0;
  launcher_draw_text(s.get(), layer.data(), w, h, 0);
  // This repeats the layout arithmetic of the text layer: x = 66 and y = 378 - 11 = 367 here.
  // Lines are 13 pixels apart and the glyph rows checked are 8 high.
  int x = w * 86 / 1000, y = h * 875 / 1000 - 11;
  auto line_has_ink = [&](int line) {
    for (int yy = y + 13 * line; yy < y + 13 * line + 8; yy++)
      for (int xx = x; xx < w; xx++)
        if (layer[(size_t)yy * w + xx] != 0) return true;
    return false;
  };
  // A message is set but no character is typed yet, so its line must be blank.
  EXPECT_FALSE(line_has_ink(0));
  // A 60-character message wraps at a space. The launcher's own messages are
  // shorter than a line on this layer, so narrow the layer instead: a line
  // then holds (w x 357 / 384 - x) / 8 characters.
  const int nw = 300;
  std::vector<uint32_t> narrow((size_t)nw * h);
  s->message = 2;  // "This adventure has not been released yet."
  // Far more than the message's length, so the whole text is shown.
  s->typed = 1000;
  launcher_draw_text(s.get(), narrow.data(), nw, h, 0);
  int nx = nw * 86 / 1000;
  // In integers: 300 * 357 / 384 = 278, less the left edge at 25 is 253, and 253 / 8 = 31.
  int per_line = (nw * 357 / 384 - nx) / 8;  // 31
  ASSERT_EQ(per_line, 31);
  // "This adventure has not been " breaks before "released": line 1 starts
  // with "r", drawn at the left edge.
  auto column_has_ink = [&](int line, int col) {
    for (int yy = y + 13 * line; yy < y + 13 * line + 8; yy++)
      for (int xx = nx + 8 * col; xx < nx + 8 * col + 8; xx++)
        if (narrow[(size_t)yy * nw + xx] != 0) return true;
    return false;
  };
  // "released" would need columns 28 to 35, past the 31 available, so the whole word moves down.
  // "been" ends in column 26, which makes column 27 the blank one.
  EXPECT_TRUE(column_has_ink(1, 0));
  EXPECT_FALSE(column_has_ink(0, 27));  // the line ends at the space after "been"
  EXPECT_TRUE(column_has_ink(0, 26));

  // A layer 8 pixels wide still ends the wrap.
  std::vector<uint32_t> tiny((size_t)8 * h);
  // Here 8 * 357 / 384 = 7 pixels, which is room for zero characters a line. Nothing is asserted:
  // the check is that the call returns.
  launcher_draw_text(s.get(), tiny.data(), 8, h, 0);
  std::vector<uint32_t> help((size_t)8 * 8);
  launcher_draw_text(s.get(), help.data(), 8, 8, 1);
}

TEST(LauncherText, BannerGlowPulseAndSweep) {
  StatePtr s = make_state();
  const int w = 640, h = 360;
  std::vector<uint32_t> a((size_t)w * h), b((size_t)w * h), c((size_t)w * h);
  // The banner is 192 pixels wide and centred, so bx = 224, and by = 120. The sum below covers a
  // margin of about 3 pixels around it.
  int bx = (w - 192) / 2, by = h * 336 / 1000;
  auto glow_alpha_sum = [&](const std::vector<uint32_t>& layer) {
    long sum = 0;
    for (int y = by - 3; y < by + 12; y++)
      for (int x = bx - 3; x < bx + 196; x++) {
        uint32_t p = layer[(size_t)y * w + x];
        // Only pixels of exactly the glow colour count, so text drawn over the glow stays out of
        // the sum.
        if ((p & 0xFFFFFF) == 0xFFBA3C) sum += p >> 24;
      }
    return sum;
  };
  // Ticks 0 and 96 must match while 48 differs, so 96 ticks hold a whole number of pulses.
  s->tick = 0;
  launcher_draw_text(s.get(), a.data(), w, h, 0);
  s->tick = 48;
  launcher_draw_text(s.get(), b.data(), w, h, 0);
  s->tick = 96;
  launcher_draw_text(s.get(), c.data(), w, h, 0);
  EXPECT_GT(glow_alpha_sum(a), 0);
  EXPECT_NE(glow_alpha_sum(a), glow_alpha_sum(b));
  EXPECT_EQ(glow_alpha_sum(a), glow_alpha_sum(c));

  // The sweep stands still in the first 35 % and the last 25 % of its period.
  EXPECT_EQ(launcher_sweep_position(0), launcher_sweep_position(47));
  EXPECT_EQ(launcher_sweep_position(102), launcher_sweep_position(134));
  EXPECT_NE(launcher_sweep_position(60), launcher_sweep_position(80));
  EXPECT_EQ(launcher_sweep_position(0), launcher_sweep_position(135));
}

TEST(LauncherGlow, LogoGlowAtEverySize) {
  StatePtr s = make_state();
  // A small synthetic logo: a bright disc on black.
  const int lw = 120, lh = 40;
  // The state's deleter releases the logo with free(), so it has to come from malloc.
  s->logo = (uint32_t*)malloc((size_t)lw * lh * 4);
  s->logo_width = lw;
  s->logo_height = lh;
  for (int y = 0; y < lh; y++)
    for (int x = 0; x < lw; x++) {
      int dx = x - 60, dy = y - 20;
      // Dividing by 9 stretches the shape to 51 pixels either side of the centre, against 17 above
      // and below, which leaves a black margin all round.
      s->logo[y * lw + x] = dx * dx / 9 + dy * dy < 300 ? 0xFFC0A080u : 0xFF000000u;
    }
  for (int box_h : {1, 2, 7, 99, 100, 216, 1080, 2160}) {
    LogoGlow g{};
    int width = box_h * 5 / 4;
    int r = launcher_make_logo_glow(&g, s.get(), width, box_h);
    // The smallest boxes may be too small for a glow, so failure is allowed, but then no output
    // buffer may remain. Freeing follows on both paths.
    if (r == 0) {
      EXPECT_EQ(g.width, g.logo_width + 2 * g.padding);
      const uint32_t* out = launcher_animate_logo_glow(&g, 10);
      ASSERT_NE(out, nullptr);
      // Somewhere the logo itself shows opaque.
      bool opaque = false;
      // The glow may be translucent everywhere else, but at least one pixel must reach full alpha.
      for (int i = 0; i < g.width * g.height; i++) opaque |= (out[i] >> 24) == 0xFF;
      EXPECT_TRUE(opaque) << box_h;
    } else {
      EXPECT_EQ(g.output, nullptr);
    }
    launcher_free_logo_glow(&g);
  }
  LogoGlow g{};
  EXPECT_EQ(launcher_make_logo_glow(&g, s.get(), 0, 100), -1);
  // The 120 x 40 logo scaled to 1 pixel wide would be 40 / 120 = 0 rows high.
  EXPECT_EQ(launcher_make_logo_glow(&g, s.get(), 1, 100), -1);  // zero rows
  // Both builds above failed, so there is nothing to animate and the result is null.
  EXPECT_EQ(launcher_animate_logo_glow(&g, 0), nullptr);
}
