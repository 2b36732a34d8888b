// Drawing the HUD: the canvas, the pieces copied from the console picture
// (label and value cells, the gauge, the counter's heading, text), the
// compact two-row re-layout below a cropped view and the Original mode's
// run marks.
#include "picture/layout_hud.h"

#include <cstdio>

#include "picture/layout.h"
#include "picture/view_layout.h"

namespace {

// Redraws pieces of the console's HUD at new positions by plotting canvas pixels, each of which
// becomes a square block of output pixels. The re-layout parses the capture into items, collects
// the gauge runs, measures the widths and then places everything on two rows. The capture tells
// which pixels belong to the HUD, and the source picture supplies their colours. Capture column 0
// is console column 8 and capture row 0 is the band's top row, so offsets of 8 recur in the
// lookups. An uncropped picture keeps its HUD and gets just the run marks.
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Keeps the printed counter to the five digits that kCounterWidth reserves.
constexpr int32_t kCounterMax = 99999;
constexpr int32_t kGaugeMin = 40;
constexpr int32_t kGaugeMax = 80;
constexpr int32_t kCounterWidth = 74;    // the icons, a gap and five digits
constexpr int32_t kOriginalHudRow = 168;  // output row of console row 179 in Original

// The N and T letters of the counter's heading: 'a' the first colour, 'b'
// the second, '.' not drawn.
constexpr const char* kLetterN[8] = {"abb..bbb", ".abb..b.", ".abab.b.", ".ab.b.b.",
                                     ".ab..bb.", ".ab..bb.", ".ab...b.", "abbb..b."};
constexpr const char* kLetterT[8] = {"abbbbbbb", "b..ab..b", "...ab...", "...ab...",
                                     "...ab...", "...ab...", "...ab...", "..abbb.."};

// The top byte is ignored, so a black pixel counts as black whether or not it has been made
// opaque.
bool black(uint32_t colour) { return (colour & 0xFFFFFFu) == 0; }

// The source's console pixel (x, y); 0 left or right of the picture.
uint32_t source_at(const HudCanvas* c, const uint32_t* source, int32_t source_width, int32_t x, int32_t y) {
  if (x < 0 || x >= source_width || y < 0) return 0;
  const int64_t ss = c->source_scale;
  // Reads the top-left source pixel of the console pixel's block. At scale 2 and width 256, pixel
  // (3, 5) is at 2 * 5 * 512 + 6 = 5126. There is no check below the picture, so y must be a row
  // it has.
  return source[ss * y * source_width * ss + ss * x];
}

// The capture's pixel at capture row r and column c; 0 outside it.
uint8_t capture_at(const HudCapture* hud, int32_t r, int32_t c) {
  if (r < 0 || r >= kHudPixelHeight || c < 0 || c >= kHudPixelWidth) return 0;
  return hud->pixels[r][c];
}

// Folds an unusable capture into null, so callers need a single test.
const HudCapture* valid(const HudCapture* hud) { return hud != nullptr && hud->valid ? hud : nullptr; }

// The colour a value is printed in at console column x: the source pixel of
// the first of rows 179-186 whose capture pixel there is non-zero (179 with
// none).
uint32_t value_colour(const HudCanvas* c, const uint32_t* source, int32_t source_width, int32_t x) {
  int32_t row = kHudBandTop;
  for (int32_t r = 0; r < 8 && c->hud; ++r) {
    if (capture_at(c->hud, r, x - 8) != 0) {
      row = kHudBandTop + r;
      break;
    }
  }
  return source_at(c, source, source_width, x, row) | kOpaque;
}

// A black colour is skipped rather than drawn, so a heading whose colours were not found leaves no
// black letters on the background.
void draw_letter(const HudCanvas* c, const char* const* letter, int32_t x, int32_t y, uint32_t a, uint32_t b) {
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t k = 0; k < 8; ++k) {
      const char p = letter[r][k];
      if (p == '.') continue;
      const uint32_t colour = p == 'a' ? a : b;
      if (!black(colour)) layout_plot(c, x + k, y + r, colour | kOpaque);
    }
  }
}

int32_t label_width(const HudItem& item) { return item.label_x1 - item.label_x0 + 1; }
// The parser stores -1 in value_x0 for a label without a value.
bool has_value(const HudItem& item) { return item.value_x0 >= 0; }
int32_t value_width(const HudItem& item) { return has_value(item) ? item.value_x1 - item.value_x0 + 1 : 0; }
// Label, 4 pixels, value.
int32_t item_width(const HudItem& item) {
  return label_width(item) + (has_value(item) ? 4 + value_width(item) : 0);
}

// The distances used here must agree with item_width, which places right-aligned items and spaces
// the ones in row 2.
void draw_item(const HudCanvas* c, const uint32_t* source, int32_t source_width, const HudItem& item, int32_t x,
               int32_t y) {
  x += layout_copy_hud_tiles(c, source, source_width, item.label_x0, item.label_x1, x, y);
  if (has_value(item)) layout_copy_hud_tiles(c, source, source_width, item.value_x0, item.value_x1, x + 4, y);
}

// The first match wins. A later item with the same label is not returned and is drawn in row 2
// with the others.
const HudItem* first_with_label(const HudItem* items, int count, int32_t tile) {
  for (int i = 0; i < count; ++i) {
    if (items[i].label_tile == tile) return &items[i];
  }
  return nullptr;
}

}  // namespace

// Plots one canvas pixel as a scale x scale block. Clipping is done in canvas pixels before the
// offset is added, so callers may plot partly outside the canvas.
void layout_plot(const HudCanvas* c, int32_t x, int32_t y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= c->width || y >= c->height) return;
  if (c->brightness) {
    const uint8_t* t = c->brightness;
    // Each colour byte goes through the table separately, and the top byte is kept.
    colour = (colour & 0xFF000000u) | static_cast<uint32_t>(t[(colour >> 16) & 0xFF]) << 16 |
             static_cast<uint32_t>(t[(colour >> 8) & 0xFF]) << 8 | t[colour & 0xFF];
  }
  // A zero stride means the canvas is as wide as the output. row_offset counts output rows and is
  // not multiplied by the scale.
  const int64_t stride = c->stride ? c->stride : static_cast<int64_t>(c->width) * c->scale;
  uint32_t* p = c->pixels + (static_cast<int64_t>(c->scale) * y + c->row_offset) * stride +
                static_cast<int64_t>(c->scale) * x;
  for (int32_t r = 0; r < c->scale; ++r, p += stride) {
    for (int32_t k = 0; k < c->scale; ++k) p[k] = colour;
  }
}

int32_t layout_copy_hud_tiles(const HudCanvas* c, const uint32_t* source, int32_t source_width, int32_t x0,
                              int32_t x1, int32_t dest_x, int32_t dest_y) {
  const HudCapture* hud = valid(c->hud);
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t x = x0; x <= x1; ++x) {
      const uint32_t colour = source_at(c, source, source_width, x, kHudBandTop + r);
      // With a capture, a black pixel that belongs to the HUD is still drawn. Without one, black
      // cannot be told from the background and is left out.
      const bool drawn = hud ? capture_at(hud, r, x - 8) != 0 : !black(colour);
      if (drawn) layout_plot(c, dest_x + x - x0, dest_y + r, colour | kOpaque);
    }
  }
  return x1 - x0 + 1;
}

void layout_draw_hud_bar(const HudCanvas* c, const uint32_t* source, int32_t source_width, const HudCapture* hud,
                         const HudRun* run, int32_t dest_x, int32_t dest_y, int32_t length, int32_t fill) {
  // Below 3 there is no inner column, and the stretch further down would divide by zero.
  if (length < 3) return;
  hud = valid(hud);
  // The source gauge's filled length, along its middle row.
  int32_t filled = 0;
  if (hud) {
    // start is the frame's console column, so the first inner column is start + 1, or start - 7 in
    // the capture. Counting stops at the first zero pixel or before the right frame. Capture row
    // run->row - 175 is the console row run->row + 4 that the colours are read from.
    for (int32_t x = run->start - 7; x + 8 < run->end && capture_at(hud, run->row - 175, x) != 0; ++x) ++filled;
  }
  const uint32_t frame = source_at(c, source, source_width, run->start, run->row) | kOpaque;
  const int32_t inner = length - 2;
  for (int32_t k = 0; k < length; ++k) {
    uint32_t colour = frame;
    if (k > 0 && k < length - 1) {
      if (fill < 0) {
        // Spreads the filled source columns over the whole inner width. With 20 filled and 40
        // inner columns, each source column is shown twice; k = 11 reads offset 5.
        colour = filled > 0
                     ? source_at(c, source, source_width, run->start + 1 + (k - 1) * filled / inner, run->row + 4) |
                           kOpaque
                     : kOpaqueBlack;
      } else if (hud && hud->maximum != 0) {
        // Compares (k - 1) / inner with fill / maximum by cross-multiplying in 64 bits. With 78
        // inner columns, a maximum of 200 and a fill of 50, the limit is 3900, so the first 20
        // columns take colour_a.
        colour = static_cast<int64_t>(k - 1) * hud->maximum < static_cast<int64_t>(inner) * fill ? hud->colour_a
                                                                                                 : hud->colour_b;
      } else {
        colour = kOpaqueBlack;
      }
    }
    const bool edge = k == 0 || k == length - 1;
    for (int32_t y = 0; y < 8; ++y) layout_plot(c, dest_x + k, dest_y + y, edge || y == 0 || y == 7 ? frame : colour);
  }
}

int32_t layout_draw_hud_icons(const HudCanvas* c, const uint32_t* source, int32_t source_width, int32_t x0,
                              int32_t dest_x, int32_t dest_y) {
  uint32_t first = 0;
  uint32_t second = 0;
  bool has_first = false;
  bool has_second = false;
  // The first colour is the topmost non-black pixel of the label's leftmost column; the second is
  // the first different one in the other seven columns of that cell.
  for (int32_t r = 0; r < 8 && !has_first; ++r) {
    const uint32_t p = source_at(c, source, source_width, x0, kHudBandTop + r) | kOpaque;
    if (!black(p)) {
      first = p;
      has_first = true;
    }
  }
  for (int32_t r = 0; r < 8 && !has_second; ++r) {
    for (int32_t x = x0 + 1; x <= x0 + 7 && !has_second; ++x) {
      const uint32_t p = source_at(c, source, source_width, x, kHudBandTop + r) | kOpaque;
      if (!black(p) && (!has_first || p != first)) {
        second = p;
        has_second = true;
      }
    }
  }
  // A missing colour borrows the other. If neither was found both stay 0 and draw_letter draws
  // nothing.
  if (!has_first) first = second;
  if (!has_second) second = first;
  draw_letter(c, kLetterN, dest_x, dest_y, first, second);
  layout_copy_hud_tiles(c, source, source_width, x0, x0 + 15, dest_x + 8, dest_y);
  draw_letter(c, kLetterT, dest_x + 24, dest_y, first, second);
  return 31;
}

void layout_draw_hud_text(const HudCanvas* c, const char* text, int32_t x, int32_t y, uint32_t colour) {
  if (c->glyph == nullptr) return;
  for (int32_t i = 0; text[i] != '\0'; ++i) {
    uint8_t rows[8];
    // A character without a glyph still takes up its 8 pixels, because the position comes from the
    // index. The cast keeps codes above 127 from turning negative.
    if (!c->glyph(c->glyph_context, static_cast<unsigned char>(text[i]), rows)) continue;
    for (int32_t r = 0; r < 8; ++r) {
      for (int32_t k = 0; k < 8; ++k) {
        // The highest bit is the leftmost pixel.
        if (rows[r] & (0x80 >> k)) layout_plot(c, x + 8 * i + k, y + r, colour | kOpaque);
      }
    }
  }
}

// Places A with its gauge and value at the left of row 1, B or the counter at its right, C at the
// right of row 2 and the remaining items from the left of row 2. The background must already be
// drawn, as gaps are not cleared.
void layout_relayout_hud(const uint32_t* source, int32_t source_width, int32_t source_scale, const ViewLayout* l,
                         uint32_t* out, int32_t out_scale) {
  const HudCapture* hud = valid(l->hud);
  if (hud == nullptr || source_scale < 1 || out_scale < 1) return;
  uint8_t table[256];
  if (l->brightness > 0) layout_brighten_table(l->brightness, table);
  // Width, height and scale are placeholders until one of the two branches below sets them.
  HudCanvas c{out, 0, 0, 0, source_scale, l->brightness > 0 ? table : nullptr, 0, 0, hud, l->hud_glyph,
              l->hud_glyph_context};
  int32_t y1;
  int32_t y2;
  const int32_t hud_rows = l->out_height - l->view_height;
  // The separate canvas needs a whole-number scale. At output scale 4 and code 3 it is 3; at
  // output scale 2 and code 1 it would be a half, so the other branch is used.
  if (l->scale_code >= 1 && l->scale_code <= 3 && l->scale_code * out_scale % 4 == 0) {
    // A canvas of its own scale over the band, so the HUD keeps its size.
    c.scale = l->scale_code * out_scale / 4;
    // An output 320 console pixels wide at scale 4 gives 1280 / 3 = 426 canvas pixels. The stride
    // stays the output's own, since 426 * 3 falls short of 1280.
    c.width = l->out_width * out_scale / c.scale;
    c.height = hud_rows * out_scale / c.scale;
    c.stride = l->out_width * out_scale;
    // Canvas row 0 becomes the band's first output row, so y1 and y2 count from the band here and
    // from the top of the output in the other branch.
    c.row_offset = l->view_height * out_scale;
    // Two 8-pixel rows 10 apart are 18 tall, and two thirds of the free height goes above them: a
    // height of 40 gives (80 - 36) / 3 = 14.
    y1 = (2 * c.height - 36) / 3;
    y2 = y1 + 10;
  } else {
    c.scale = out_scale;
    c.width = l->out_width;
    c.height = l->out_height;
    // The same split with rows 11 apart, 19 tall in all, hence 38.
    y1 = l->view_height + (2 * hud_rows - 38) / 3;
    y2 = y1 + 11;
  }
  const int32_t w = c.width;

  HudItem items[kHudItemMax];
  const int count = layout_parse_hud(hud, items);
  HudRuns runs{};
  layout_scan_hud_runs(hud, layout_collect_hud_run_cb, &runs);
  const HudItem* a = first_with_label(items, count, kHudTileLabelA);
  const HudItem* b = first_with_label(items, count, kHudTileLabelB);
  const HudItem* cc = first_with_label(items, count, kHudTileLabelC);
  bool mixed = false;
  for (int i = 0; i < count; ++i) mixed = mixed || items[i].mixed_palette;

  // The counter takes the place of B, so it needs both a B item and a valid value.
  const bool counter = b != nullptr && l->counter_valid;
  char counter_text[16];
  std::snprintf(counter_text, sizeof(counter_text), "%05d",
                static_cast<int>(l->counter_value > kCounterMax ? kCounterMax : l->counter_value));
  // The maximum is added just when A has a value without a slash of its own and a gauge run was
  // found.
  const bool suffix = a != nullptr && has_value(*a) && !a->has_slash && runs.count > 0;
  char suffix_text[16];
  std::snprintf(suffix_text, sizeof(suffix_text), "/%03d", static_cast<int>(hud->maximum));

  int32_t a_width = 0;
  // The suffix starts at value_end, the cell boundary after the last value tile, not after its
  // last lit pixel. Its four characters are counted as 31 pixels.
  if (a != nullptr && has_value(*a)) a_width = suffix ? a->value_end - a->value_x0 + 31 : value_width(*a);
  int32_t right_width = 0;
  if (counter) {
    right_width = kCounterWidth;
  } else if (b != nullptr) {
    right_width = item_width(*b);
  }

  // Row 1: A's label, its gauge of a new length, its value (with the
  // maximum after it when the game shows none).
  if (a != nullptr) {
    const int32_t lw = layout_copy_hud_tiles(&c, source, source_width, a->label_x0, a->label_x1, 8, y1);
    // The 32 is the 8-pixel margin at each side, 4 pixels on both sides of the gauge and 8 before
    // the right-hand part. With w 240, a label of 16, the counter's 74 and a value of 55, 63 is
    // left. The lower bound may make the row wider than the space available.
    int32_t length = w - 32 - lw - right_width - a_width;
    length = length < kGaugeMin ? kGaugeMin : (length > kGaugeMax ? kGaugeMax : length);
    const int32_t gauge_x = 8 + lw + 4;
    if (runs.count > 0) {
      // When the value's palette differs from its label's, the gauge is split at the number;
      // otherwise the source gauge is stretched.
      layout_draw_hud_bar(&c, source, source_width, hud, &runs.runs[0], gauge_x, y1, length, mixed ? a->number : -1);
    }
    // The gauge's space is kept even if no run was found, so the value's place does not depend on
    // the runs.
    const int32_t value_x = gauge_x + length + 4;
    if (has_value(*a)) layout_copy_hud_tiles(&c, source, source_width, a->value_x0, a->value_x1, value_x, y1);
    if (suffix) {
      layout_draw_hud_text(&c, suffix_text, value_x + a->value_end - a->value_x0, y1,
                           value_colour(&c, source, source_width, a->value_x0));
    }
  }
  // Row 2: the other items from the left.
  int32_t x = 8;
  for (int i = 0; i < count; ++i) {
    const HudItem* item = &items[i];
    // Compares pointers, not labels, so just the three chosen items are left out.
    if (item == a || item == b || item == cc) continue;
    draw_item(&c, source, source_width, *item, x, y2);
    x += item_width(*item) + 10;
  }
  // Row 1, right: the counter under its heading, or B itself.
  if (counter) {
    layout_draw_hud_icons(&c, source, source_width, b->label_x0, w - 82, y1);
    const uint32_t colour =
        cc != nullptr && has_value(*cc) ? value_colour(&c, source, source_width, cc->value_x0) : kWhite;
    // The digits start at w - 47, and five of 8 pixels end at column w - 8, in line with the right
    // margin of the other items.
    layout_draw_hud_text(&c, counter_text, w - 78 + 31, y1, colour);
  } else if (b != nullptr) {
    draw_item(&c, source, source_width, *b, w - 8 - item_width(*b), y1);
  }
  // Row 2, right: C.
  if (cc != nullptr) draw_item(&c, source, source_width, *cc, w - 8 - item_width(*cc), y2);
}

// The scan reports each run and the callback marks it at once. For the first gauge row the
// reported row is 186, which gives output row 186 - 170 + 168 = 184.
void layout_mark_original_hud(const ViewLayout* layout, uint32_t* out, int32_t out_scale) {
  const HudCapture* hud = valid(layout->hud);
  if (hud == nullptr || out_scale < 1) return;
  // Nothing in this tree reads the keep mask, so the pass keeps none.
  HudRunMarker marker{out,       out_scale * layout->out_width, layout->out_width, layout->out_height,
                      out_scale, 0,                             kOriginalHudRow,   nullptr};
  layout_scan_hud_runs(hud, layout_mark_hud_run_cb, &marker);
}
