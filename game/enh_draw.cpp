// The overlay images: text in the two fonts, the popup and the HP bar.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "game/enh.h"
#include "game/popup_font.h"

namespace {

// Shared by all large text and read again for each glyph, so a new source takes effect with the
// next character drawn.
EnhGlyphFn glyph_source = nullptr;

// Eight glyph rows plus one outline row above and below, so the outlines of two stacked lines do
// not overlap.
constexpr int32_t kLargeLineHeight = 10;
constexpr int32_t kSmallHeight = 7;
constexpr int32_t kRiseFrames = 30;
constexpr int32_t kRisePixels = 12;
// The fade covers the last kPopupLife - kFadeFrom = 20 frames of a popup.
constexpr int32_t kFadeFrom = 55;

// Pixels outside the image are dropped, so text wider than a clamped image is cut off instead of
// running into the next row.
void put_pixel(OverlayImage* image, int32_t x, int32_t y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
  image->pixels[y * image->width + x] = colour;
}

// One glyph row set: rows[r] bit (width - 1 - c) is the pixel at column c.
struct GlyphRows {
  uint8_t rows[8];
  int32_t width;
  int32_t height;
  bool present;
};

// The cast keeps character codes above 127 from reaching the source as negative numbers. With no
// source, present stays false and draw_text skips the character.
GlyphRows large_glyph(char c) {
  GlyphRows g{};
  g.width = 8;
  g.height = 8;
  if (glyph_source != nullptr) g.present = glyph_source(static_cast<unsigned char>(c), g.rows) != 0;
  return g;
}

GlyphRows small_glyph(char c) {
  GlyphRows g{};
  g.width = kPopupFontWidth;
  g.height = kPopupFontHeight;
  const PopupGlyph* p = popup_font_find(c);
  if (p != nullptr) {
    g.present = true;
    std::memcpy(g.rows, p->rows, sizeof p->rows);
  }
  return g;
}

// The rows are right-aligned: in a 3-wide glyph column 0 is bit 2, in an 8-wide one bit 7.
bool glyph_bit(const GlyphRows& g, int32_t r, int32_t c) { return (g.rows[r] >> (g.width - 1 - c)) & 1; }

// The outline first (every pixel around a glyph pixel that is not already
// the text colour turns black), then the glyph pixels, over the whole text,
// so a neighbour's outline never cuts into a character.
void draw_text(OverlayImage* image, const char* text, int32_t x, int32_t y, uint32_t colour, int32_t advance,
               GlyphRows (*glyph)(char)) {
  const size_t length = std::strlen(text);
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < length; ++i) {
      const GlyphRows g = glyph(text[i]);
      if (!g.present) continue;
      const int32_t gx = x + static_cast<int32_t>(i) * advance;
      for (int32_t r = 0; r < g.height; ++r) {
        for (int32_t c = 0; c < g.width; ++c) {
          if (!glyph_bit(g, r, c)) continue;
          if (pass == 1) {
            put_pixel(image, gx + c, y + r, colour);
            continue;
          }
          for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
              const int32_t px = gx + c + dx, py = y + r + dy;
              if (px < 0 || py < 0 || px >= image->width || py >= image->height) continue;
              uint32_t& p = image->pixels[py * image->width + px];
              // The first pass runs before any glyph pixel of this text exists, so the test spares
              // pixels of the same colour that were in the image already.
              if (p != colour) p = kEnhOutline;
            }
          }
        }
      }
    }
  }
}

// Every builder calls this before drawing, because the width set here is also the row stride of
// pixels. Sizes are clamped to the image's storage and only the used part is cleared; x and y are
// left for the caller.
void start_image(OverlayImage* image, int32_t kind, int32_t object, int32_t width, int32_t height) {
  image->kind = kind;
  image->object_index = object;
  image->width = width < 0 ? 0 : (width > kOverlayMaxWidth ? kOverlayMaxWidth : width);
  image->height = height < 0 ? 0 : (height > kOverlayMaxHeight ? kOverlayMaxHeight : height);
  image->alpha = 255;
  std::memset(image->pixels, 0, sizeof(uint32_t) * static_cast<size_t>(image->width * image->height));
}

}  // namespace

void enh_set_glyph_source(EnhGlyphFn find) { glyph_source = find; }

void enh_clear(EnhancementState* e, int32_t hp_bars, int32_t popup_mode) {
  // Saved across the memset, which would otherwise clear it with the rest.
  const int32_t squeezed = e->popups_squeezed;
  // Only the header of the overlay list matters once the count is 0.
  std::memset(e, 0, offsetof(EnhancementState, overlays));
  e->overlays.count = 0;
  e->popups_squeezed = squeezed;
  e->hp_bars = hp_bars;
  e->popup_mode = popup_mode;
  // The memset left 0, which would mean a bar hit this very frame; -1 is hidden.
  for (int32_t& t : e->timer) t = -1;
}

void enh_draw_outlined_text(OverlayImage* image, const char* text, int32_t x, int32_t y, uint32_t colour) {
  draw_text(image, text, x, y, colour, 8, large_glyph);
}

int32_t enh_draw_small_text(OverlayImage* image, const char* text, int32_t x, int32_t y, uint32_t colour) {
  draw_text(image, text, x, y, colour, 4, small_glyph);
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  // Each character takes 3 columns and a gap, with no gap after the last: 6 characters give 23. A
  // character without a glyph still counts.
  return length == 0 ? 0 : 4 * length - 1;
}

void enh_build_popup(OverlayImage* image, const PopupSlot* popup, int32_t mode) {
  // The longest line, a ten-digit number with " GOLD", is 16 characters, so neither line is cut
  // short.
  char lines[2][24];
  uint32_t colours[2];
  int32_t count = 0;
  if (popup->exp > 0) {
    std::snprintf(lines[count], sizeof lines[count], "+%d EXP", static_cast<int>(popup->exp));
    colours[count++] = kEnhWhite;
  }
  if (popup->gold > 0) {
    std::snprintf(lines[count], sizeof lines[count], "+%d GOLD", static_cast<int>(popup->gold));
    colours[count++] = kEnhGold;
  }
  if (mode == kPopupSmall) {
    char text[56];
    std::snprintf(text, sizeof text, "%s%s%s", count > 0 ? lines[0] : "", count > 1 ? " " : "",
                  count > 1 ? lines[1] : "");
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    // The text width 4 x length - 1 plus an outline column on each side: "+5 EXP" makes an image
    // 25 wide. Empty text keeps just the two outline columns.
    start_image(image, kOverlayPopup, -1, length == 0 ? 2 : 4 * length + 1, kSmallHeight);
    enh_draw_small_text(image, text, 1, 1, kEnhGold);
  } else {
    int32_t w = 0;
    int32_t widths[2] = {};
    for (int32_t i = 0; i < count; ++i) {
      widths[i] = 8 * static_cast<int32_t>(std::strlen(lines[i])) - 1;
      if (widths[i] > w) w = widths[i];
    }
    // With neither reward the height is 0, and enh_blend_overlays skips such an image.
    start_image(image, kOverlayPopup, -1, w + 2, kLargeLineHeight * count);
    for (int32_t i = 0; i < count; ++i) {
      // Centres the shorter line and leaves 1 pixel for the outline: "+5 EXP" is 47 wide, "+12
      // GOLD" 63, so the first starts at (63 - 47) / 2 + 1 = 9.
      enh_draw_outlined_text(image, lines[i], (w - widths[i]) / 2 + 1, 1 + kLargeLineHeight * i, colours[i]);
    }
  }
  const int32_t age = popup->age;
  // Climbs evenly and then holds: age 15 gives 12 x 15 / 30 = 6 pixels, age 30 and later 12.
  const int32_t rise = age < kRiseFrames ? kRisePixels * age / kRiseFrames : kRisePixels;
  // Age 65 gives 10 x 255 / 20 = 127 and age 75 gives 0; an older popup would go negative, which
  // the clamp below turns into 0.
  int32_t alpha = age < kFadeFrom ? 255 : (kPopupLife - age) * 255 / (kPopupLife - kFadeFrom);
  image->alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
  image->x = popup->x - image->width / 2;
  // Uses the clamped size, so the image's bottom edge sits 1 pixel above the anchor before the
  // rise, whatever its line count.
  image->y = popup->y - image->height - 1 - rise;
}

void enh_build_hp_bar(OverlayImage* image, int32_t object, int32_t x, int32_t y, int32_t hp, int32_t max_hp) {
  start_image(image, kOverlayHpBar, object, kHpBarWidth, kHpBarHeight);
  image->x = x;
  image->y = y;
  // Rounds to the nearest pixel: 7 of 30 gives (140 + 15) / 30 = 5. The next line keeps one filled
  // column however low hp is, and hp above max_hp simply fills the bar.
  int32_t fill = max_hp > 0 ? (kHpBarWidth * hp + max_hp / 2) / max_hp : 0;
  if (fill < 1) fill = 1;
  for (int32_t r = 0; r < kHpBarHeight; ++r) {
    for (int32_t c = 0; c < kHpBarWidth; ++c) image->pixels[r * kHpBarWidth + c] = c < fill ? kEnhGold : kEnhBarRest;
  }
}
