// A synthetic HUD capture and the 336 x 242 console picture that shows it,
// for the HUD re-layout's tests. Cells are set one by one: a tile, its
// palette and the columns (0..7) its pixels cover on all 8 rows. The picture
// shows each non-zero capture pixel in the colour of its index, over black.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "game/hud_capture.h"

constexpr int kHudFixtureWidth = 336;
constexpr int kHudFixtureHeight = 242;

// Colour index -> colour of the picture (index 0 is black).
inline uint32_t hud_fixture_colour(int index) {
  static constexpr uint32_t kColours[16] = {0xFF000000u, 0xFFE0E0E0u, 0xFF20C040u, 0xFFF0D000u,
                                            0xFF4080FFu, 0xFFFF4040u, 0xFFC060F0u, 0xFF60E0E0u,
                                            0xFF808080u, 0xFFA05020u, 0xFF2040A0u, 0xFFFFA0C0u,
                                            0xFF406020u, 0xFFB0B040u, 0xFF6040A0u, 0xFFFFFFFFu};
  return kColours[index & 15];
}

struct HudFixture {
  std::unique_ptr<HudCapture> hud{new HudCapture()};
  std::vector<uint32_t> picture;

  HudFixture() {
    std::memset(hud.get(), 0, sizeof(HudCapture));
    hud->valid = 1;
    for (int r = 0; r < kHudRows; ++r) {
      for (int c = 0; c < kHudColumns; ++c) hud->map[r * kHudColumns + c] = 256;
    }
  }

  // Cell (row, column) holds tile in palette, its pixels colour index over
  // columns first..last of every pixel row (none when first > last).
  void cell(int row, int column, int tile, int palette, int index, int first, int last) {
    hud->map[row * kHudColumns + column] = static_cast<uint16_t>(palette << 12 | tile);
    for (int k = 0; k < 8; ++k) {
      for (int p = 0; p < 8; ++p) {
        hud->pixels[row * 8 + k][column * 8 + p] = static_cast<uint8_t>(p >= first && p <= last ? index : 0);
      }
    }
  }

  // One capture pixel (capture row and column).
  void pixel(int y, int x, int index) { hud->pixels[y][x] = static_cast<uint8_t>(index); }

  // The picture: the capture at console (8.., 179..), a grey playfield,
  // black elsewhere.
  const uint32_t* draw() {
    picture.assign(static_cast<size_t>(kHudFixtureWidth) * kHudFixtureHeight, 0xFF000000u);
    for (int y = 27; y < 155; ++y) {
      for (int x = 24; x < 312; ++x) picture[y * kHudFixtureWidth + x] = 0xFF506070u | (x & 0x0F) << 4;
    }
    for (int y = 0; y < kHudPixelHeight; ++y) {
      for (int x = 0; x < kHudPixelWidth; ++x) {
        picture[(179 + y) * kHudFixtureWidth + 8 + x] = hud_fixture_colour(hud->pixels[y][x]);
      }
    }
    return picture.data();
  }
};

// The status bar of the parse test, on cell row 0 (console columns are the
// capture's + 8):
//   cells 1-2    label 257 ("HP"), then "123/45" in cells 3-8, cell 8 in
//                another palette;
//   cells 10-14  label 260 with "1200";
//   cells 16-18  label 262 with "42";
//   cells 19-20  label 263 with a value tile that is no digit;
//   cell 21      label 264, no value, no pixels;
//   cells 23-24  label 265 with "7";
//   cells 26-27  label 266 with "9": a seventh item, ignored.
// Labels cover pixel columns 1..6, digits 2..5, '/' 0..7.
inline void hud_fixture_status_bar(HudFixture* f) {
  f->cell(0, 1, 257, 2, 3, 1, 6);
  f->cell(0, 2, 258, 2, 3, 1, 6);
  const int a_digits[] = {450, 451, 452};
  for (int i = 0; i < 3; ++i) f->cell(0, 3 + i, a_digits[i], 2, 1, 2, 5);
  f->cell(0, 6, 460, 2, 1, 0, 7);
  f->cell(0, 7, 453, 2, 1, 2, 5);
  f->cell(0, 8, 454, 5, 1, 2, 5);
  f->cell(0, 10, 260, 2, 4, 1, 6);
  const int b_digits[] = {450, 451, 449, 449};
  for (int i = 0; i < 4; ++i) f->cell(0, 11 + i, b_digits[i], 2, 5, 2, 5);
  f->cell(0, 16, 262, 2, 6, 1, 6);
  f->cell(0, 17, 453, 2, 7, 2, 5);
  f->cell(0, 18, 451, 2, 7, 2, 5);
  f->cell(0, 19, 263, 2, 3, 1, 6);
  f->cell(0, 20, 459, 2, 1, 2, 5);
  f->cell(0, 21, 264, 2, 3, 1, 0);
  f->cell(0, 23, 265, 2, 3, 1, 6);
  f->cell(0, 24, 456, 2, 1, 2, 5);
  f->cell(0, 26, 266, 2, 3, 1, 6);
  f->cell(0, 27, 458, 2, 1, 2, 5);
}

// A framed gauge on cell row 2 from cell 3 (tile 282) to cell 13: its frame
// in colour 8 on capture rows 15 and 24 over columns 28..108, the sides at
// columns 28 and 108 of rows 16..23, and filled in colour 2 on columns
// 29 .. 29 + filled - 1 of rows 17..22, with colour 5 after them up to
// column 107 when empty is set. The scan reports (194, 36, 116).
inline void hud_fixture_gauge(HudFixture* f, int filled, bool empty = false) {
  f->cell(2, 3, 282, 2, 0, 1, 0);
  for (int c = 4; c <= 13; ++c) f->cell(2, c, 300, 2, 0, 1, 0);
  for (int x = 28; x <= 108; ++x) {
    f->pixel(15, x, 8);
    f->pixel(24, x, 8);
  }
  for (int y = 16; y <= 23; ++y) {
    f->pixel(y, 28, 8);
    f->pixel(y, 108, 8);
  }
  for (int y = 17; y <= 22; ++y) {
    for (int x = 29; x < 29 + filled; ++x) f->pixel(y, x, 2);
    for (int x = 29 + filled; empty && x < 108; ++x) f->pixel(y, x, 5);
  }
}
