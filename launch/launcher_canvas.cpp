// The 768 x 432 canvas, redrawn every pass: the backdrop doubled, twinkling
// stars, the three title rows with the selection, and the info box.
#include <cstring>

#include "launch/launcher_draw.h"

namespace {

constexpr uint32_t kInfoColours[4] = {0xFF2448B6u, 0xFF244891u, 0xFF00246Du, 0xFF000048u};

void fill_canvas(uint32_t* p, int x0, int x1, int y0, int y1, uint32_t colour) {  // inclusive
  // Inclusive bounds become sizes by adding 1: columns 46 to 721 are 676 pixels.
  launcher_fill_rect(p, kCanvasWidth, kCanvasHeight, x0, y0, x1 - x0 + 1, y1 - y0 + 1, colour);
}

// Rows outside the canvas are skipped but columns are not clipped, so x0 must leave room for a
// full thumbnail width.
void blit_thumb(uint32_t* p, const uint32_t* thumb, int x0, int y0) {
  for (int y = 0; y < kThumbHeight; y++) {
    int cy = y0 + y;
    if (cy < 0 || cy >= kCanvasHeight) continue;
    memcpy(p + (size_t)cy * kCanvasWidth + x0, thumb + (size_t)y * kThumbWidth, kThumbWidth * 4);
  }
}

}  // namespace

void launcher_fill_rect(uint32_t* pixels, int width, int height, int x, int y, int w, int h, uint32_t colour) {
  int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  // The far edges use the unclipped x and y, so a cut rectangle keeps its right and bottom: x = -4
  // with w = 10 fills columns 0 to 5.
  int x1 = x + w > width ? width : x + w, y1 = y + h > height ? height : y + h;
  for (int yy = y0; yy < y1; yy++)
    for (int xx = x0; xx < x1; xx++) pixels[(size_t)yy * width + xx] = colour;
}

void launcher_draw_info_box(uint32_t* p) {
  // Each fill is inset by 2 pixels from the one before, leaving 2-pixel borders, so they must run
  // from the outside in.
  fill_canvas(p, 46, 721, 346, 409, 0xFF000000u);
  fill_canvas(p, 48, 719, 348, 407, 0xFFDADAFFu);
  fill_canvas(p, 50, 717, 350, 405, 0xFF6D6D91u);
  fill_canvas(p, 52, 715, 352, 403, 0xFF000000u);
  // A vertical gradient of 2 x 2 blocks through the four box colours.
  for (int k = 0; k < 24; k++) {
    // Scaling to 2.999 instead of 3 keeps whole at 2 or less, so whole + 1 stays inside the four
    // colours. At k = 12, b is about 1.56, and cells whose threshold is below about 9 take colour
    // 2.
    double b = k / 23.0 * 2.999;
    int whole = (int)b;
    double frac = b - whole;
    for (int n = 0; n < 330; n++) {
      int c = 16.0 * frac > kDitherMatrix[(k + 3) % 4][(n + 3) % 4] ? whole + 1 : whole;
      fill_canvas(p, 54 + 2 * n, 55 + 2 * n, 354 + 2 * k, 355 + 2 * k, kInfoColours[c]);
    }
  }
}

void launcher_draw_canvas(const LauncherState* state, uint32_t* p) {
  for (int y = 0; y < kCanvasHeight; y++) {
    const uint32_t* src = state->backdrop + (y / 2) * kBackdropWidth;
    uint32_t* dst = p + (size_t)y * kCanvasWidth;
    for (int x = 0; x < kCanvasWidth; x++) dst[x] = src[x / 2];
  }

  for (int i = 0; i < state->star_count; i++) {
    const LauncherStar& s = state->stars[i];
    // The phase moves one step every 4 ticks and a star is hidden in step 0: phase 3 at tick 22
    // gives 8.5, cut to 8, then 0.
    int a = (int)(s.phase + state->tick * 0.25) % 8;
    if (a < 0) a += 8;
    if (a == 0) continue;
    uint32_t colour = s.brightness < 0.15f ? 0xFFFFDA91u : (a == 1 ? 0xFF6D6DB6u : 0xFFDADAFFu);
    launcher_fill_rect(p, kCanvasWidth, kCanvasHeight, s.x, s.y, 2, 2, colour);
    // The brightest stars grow a cross during steps 5 to 7.
    if (s.brightness > 0.94f && a > 4) {
      launcher_fill_rect(p, kCanvasWidth, kCanvasHeight, s.x - 4, s.y, 10, 2, colour);
      launcher_fill_rect(p, kCanvasWidth, kCanvasHeight, s.x, s.y - 4, 2, 10, colour);
    }
  }

  for (int i = 0; i < kLauncherRows; i++) {
    int x = 104 + 200 * i;
    int selected = i == state->selected;
    // The selected title sits 4 pixels higher than the others.
    int y = selected ? 190 : 194;
    const LauncherThumbnail& t = state->rows[i];
    if (t.present)
      blit_thumb(p, selected ? t.colour : t.grey, x, y);
    else
      fill_canvas(p, x, x + kThumbWidth - 1, y, y + kThumbHeight - 1, kLauncherNavy);
  }

  int s = state->selected;
  if (s >= 0 && s < kLauncherRows) {
    uint32_t frame = (state->tick & 8) ? 0xFFFFFFFFu : kLauncherYellow;
    int x0 = 100 + 200 * s, x1 = 267 + 200 * s;
    fill_canvas(p, x0, x1, 186, 187, frame);
    fill_canvas(p, x0, x1, 330, 331, frame);
    fill_canvas(p, x0, x0 + 1, 186, 331, frame);
    fill_canvas(p, x1 - 1, x1, 186, 331, frame);
    // The marker: a downward triangle of six 2-row steps over a black copy.
    int top = (state->tick & 16) ? 174 : 172;
    // The black copy goes first, shifted 2 pixels right and down, so the yellow pass leaves it
    // showing as a shadow.
    for (int pass = 0; pass < 2; pass++) {
      int off = pass == 0 ? 2 : 0;
      uint32_t colour = pass == 0 ? 0xFF000000u : kLauncherYellow;
      for (int step = 0; step < 6; step++) {
        // Both ends move in by 2 pixels per step, narrowing the rows from 22 pixels to 2.
        fill_canvas(p, 174 + 200 * s + 2 * step + off, 195 + 200 * s - 2 * step + off, top + 2 * step + off,
                    top + 2 * step + 1 + off, colour);
      }
    }
  }

  launcher_draw_info_box(p);

  const char* text = launcher_message_text(state->message);
  // The arrow waits until the whole message is typed, then blinks, 16 ticks on and 16 off.
  if (text && state->typed >= (int)strlen(text) && (state->tick & 16)) {
    fill_canvas(p, 688, 701, 388, 389, kLauncherYellow);
    fill_canvas(p, 690, 699, 390, 391, kLauncherYellow);
    fill_canvas(p, 692, 697, 392, 393, kLauncherYellow);
    fill_canvas(p, 694, 695, 394, 395, kLauncherYellow);
  }
}
