// The two text layers, drawn at the window's own scale: the banner with its
// glow and the title or typed message (mode 0), and the help line (mode 1).
#include <cmath>
#include <cstring>

#include "frontend/menufont.h"
#include "launch/launcher_draw.h"

namespace {

// Draws text from 8 x 8 glyphs into a 32-bit layer that is first cleared to 0, where 0 then marks
// an untouched pixel. One entry point chooses between the help line and the main layer. In the
// main layer the banner goes down first, the glow reads the lettering back from those pixels, and
// the title or message follows, so that it gets no glow. The animation depends on the tick alone.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Opaque black is not 0, so the glow takes the shadow for part of the lettering.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kHelpGrey = 0xFF9191B6u;
constexpr uint32_t kBannerRows[8] = {0xFFFFFFB6u, 0xFFFFFF6Du, 0xFFFFDA48u, 0xFFFFB624u,
                                     0xFFDA9124u, 0xFFB66D00u, 0xFF916D00u, 0xFF916D00u};
constexpr const char* kBanner = "HOLLOWMERE ARCHIVE GROUP";
constexpr int kLineSpacing = 13;

struct HelpPiece {
  const char* text;
  uint32_t colour;
};
constexpr HelpPiece kHelp[6] = {{"< >", kWhite},    {" CHOOSE   ", kHelpGrey}, {"RUN", kWhite},
                                {" START   ", kHelpGrey}, {"SELECT", kWhite}, {" OPTIONS", kHelpGrey}};

// Only set bits are drawn, so what lies under a glyph's gaps stays. A character without a glyph
// still takes up its 8-pixel cell, and pixels outside the layer are dropped one by one.
// row_colours, when given, needs eight entries and replaces colour.
void draw_glyphs(uint32_t* pixels, int width, int height, const char* text, int length, int x, int y,
                 uint32_t colour, const uint32_t* row_colours) {
  for (int i = 0; i < length; i++) {
    uint8_t rows[8];
    if (!menufont_find_glyph((unsigned char)text[i], rows)) continue;
    int gx = x + 8 * i;
    for (int r = 0; r < 8; r++) {
      int py = y + r;
      if (py < 0 || py >= height) continue;
      uint32_t c = row_colours ? row_colours[r] : colour;
      for (int b = 0; b < 8; b++) {
        int px = gx + b;
        if (px < 0 || px >= width || !(rows[r] & (0x80 >> b))) continue;
        pixels[(size_t)py * width + px] = c;
      }
    }
  }
}

double wrap_mod(double a, double m) {
  double r = std::fmod(a, m);
  return r < 0 ? r + m : r;
}

double smoothstep(double u) { return u * u * (3.0 - 2.0 * u); }

}  // namespace

// Gives the highlight's place along the banner, 0 at its left end and about 1 at its right. In
// every 135 ticks it rests at -1.5, glides to 2.5 between 35% and 75%, and waits: tick 27 gives
// -1.5, tick 108 gives 2.5. Both rests lie beyond the light's reach of 0.24, so the jump back is
// not seen.
double launcher_sweep_position(int32_t tick) {
  double u = (wrap_mod(tick, 135) / 135.0 - 0.35) / 0.4;
  if (u < 0) u = 0;
  if (u > 1) u = 1;
  return 4.0 * smoothstep(u) - 1.5;
}

// Moves each channel the fraction e of the way to (255, 255, 240) and keeps alpha: black with e =
// 0.5 becomes (128, 128, 120).
uint32_t launcher_brighten(uint32_t p, double e) {
  double r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  r += (255 - r) * e;
  g += (255 - g) * e;
  b += (240 - b) * e;
  auto q = [](double v) { return (uint32_t)(v <= 0 ? 0 : v >= 255 ? 255 : v + 0.5); };
  return (p & 0xFF000000u) | q(r) << 16 | q(g) << 8 | q(b);
}

void launcher_draw_shadow_text(uint32_t* pixels, int width, int height, const char* text, int length, int x,
                               int y, uint32_t colour, const uint32_t* row_colours) {
  if (!text) return;
  if (length < 0) length = (int)strlen(text);
  draw_glyphs(pixels, width, height, text, length, x + 1, y + 1, kBlack, nullptr);
  draw_glyphs(pixels, width, height, text, length, x, y, colour, row_colours);
}

// Must follow the banner on a cleared layer, since a non-zero pixel in the box counts as
// lettering. The box is the 192 x 8 text with its one-pixel shadow and 3 pixels on every side,
// which is as far as one maximum and two means can spread.
void launcher_glow_banner(uint32_t* pixels, int width, int height, int banner_x, int banner_y, int32_t tick) {
  constexpr int kW = 199, kH = 15;
  uint8_t mask[kH][kW];
  uint8_t temp[kH][kW];
  int ox = banner_x - 3, oy = banner_y - 3;
  auto inside = [&](int c, int r) {
    int x = ox + c, y = oy + r;
    return x >= 0 && x < width && y >= 0 && y < height;
  };
  for (int r = 0; r < kH; r++)
    for (int c = 0; c < kW; c++)
      mask[r][c] = inside(c, r) && pixels[(size_t)(oy + r) * width + ox + c] != 0 ? 255 : 0;
  // One 3 x 3 maximum, then two 3 x 3 means (zero outside the mask).
  for (int r = 0; r < kH; r++)
    for (int c = 0; c < kW; c++) {
      int m = 0;
      for (int dr = -1; dr <= 1; dr++)
        for (int dc = -1; dc <= 1; dc++) {
          int rr = r + dr, cc = c + dc;
          if (rr >= 0 && rr < kH && cc >= 0 && cc < kW && mask[rr][cc] > m) m = mask[rr][cc];
        }
      temp[r][c] = (uint8_t)m;
    }
  // The filters write to temp because changing mask in place would feed altered neighbours into
  // the next pixel.
  memcpy(mask, temp, sizeof mask);
  for (int pass = 0; pass < 2; pass++) {
    for (int r = 0; r < kH; r++)
      for (int c = 0; c < kW; c++) {
        int sum = 0;
        for (int dr = -1; dr <= 1; dr++)
          for (int dc = -1; dc <= 1; dc++) {
            int rr = r + dr, cc = c + dc;
            if (rr >= 0 && rr < kH && cc >= 0 && cc < kW) sum += mask[rr][cc];
          }
        temp[r][c] = (uint8_t)(sum / 9);
      }
    memcpy(mask, temp, sizeof mask);
  }
  // The strength swings from 0.2 at tick 0 to 0.4 at tick 48 and back by tick 96, so the glow's
  // alpha stays at 102 or below.
  double p = (0.5 - 0.5 * std::cos(2.0 * M_PI * wrap_mod(tick, 96) / 96.0)) * 0.2 + 0.2;
  double s = launcher_sweep_position(tick);
  for (int r = 0; r < kH; r++)
    for (int c = 0; c < kW; c++) {
      if (!inside(c, r)) continue;
      uint32_t& px = pixels[(size_t)(oy + r) * width + ox + c];
      if (px == 0) {
        long a = std::lround(mask[r][c] * p);
        if (a > 0) px = (uint32_t)a << 24 | 0xFFBA3Cu;
      } else {
        // The light peaks at 0.5 on the sweep line and fades to nothing 0.24 of the banner's
        // length away; the row term slants the line.
        double e = (1.0 - std::fabs(((c - 3) * 0.966 + (r - 3) * 0.259) / 192.0 - s) / 0.24) * 0.5;
        if (e > 0) px = launcher_brighten(px, e);
      }
    }
}

void launcher_draw_text(const LauncherState* state, uint32_t* pixels, int width, int height, int mode) {
  if (!pixels || width <= 0 || height <= 0) return;
  memset(pixels, 0, (size_t)width * height * 4);
  if (mode == 1) {
    // The pieces' own spaces count: 39 characters make 312 pixels, so on a layer 768 wide the line
    // starts at 228.
    int total = 0;
    for (const HelpPiece& piece : kHelp) total += 8 * (int)strlen(piece.text);
    int x = (width - total) / 2;
    int y = (int)((long long)height * 955 / 1000);
    for (const HelpPiece& piece : kHelp) {
      launcher_draw_shadow_text(pixels, width, height, piece.text, -1, x, y, piece.colour, nullptr);
      x += 8 * (int)strlen(piece.text);
    }
    return;
  }
  int bx = (width - 192) / 2;
  int by = (int)((long long)height * 336 / 1000);
  launcher_draw_shadow_text(pixels, width, height, kBanner, -1, bx, by, 0, kBannerRows);
  launcher_glow_banner(pixels, width, height, bx, by, state->tick);

  int x = (int)((long long)width * 86 / 1000);
  int y = (int)((long long)height * 875 / 1000) - 11;
  const char* message = launcher_message_text(state->message);
  if (!message) {
    int row = state->selected >= 0 && state->selected < kLauncherRows ? state->selected : 0;
    launcher_draw_shadow_text(pixels, width, height, kLauncherGameRows[row].title, -1, x, y, kLauncherYellow,
                              nullptr);
    launcher_draw_shadow_text(pixels, width, height, "Released", -1, x, y + kLineSpacing, kWhite, nullptr);
    launcher_draw_shadow_text(pixels, width, height, kLauncherGameRows[row].released, -1, x + 72,
                              y + kLineSpacing, kWhite, nullptr);
    return;
  }
  // The typed part of the message, wrapped where the whole text would wrap so
  // that words do not jump while typing. A very narrow layer still holds one
  // character a line, so the wrap always ends.
  int per_line = (int)(((long long)width * 357 / 384 - x) / 8);
  if (per_line < 1) per_line = 1;
  int length = (int)strlen(message);
  int typed = state->typed < length ? state->typed : length;
  int pos = 0, line = 0;
  while (pos < length && pos < typed) {
    int n = length - pos;
    int next = pos + n;
    if (n > per_line) {
      int cut = -1;
      // Message 2 has 41 characters and a layer 384 wide holds 40 a line, so the search runs back
      // from index 40 to the space at 36, and the next line starts at 37. A word longer than the
      // line has no such space and is cut at per_line.
      for (int i = pos + per_line; i > pos; i--)
        if (message[i] == ' ') {
          cut = i;
          break;
        }
      n = cut > pos ? cut - pos : per_line;
      next = pos + n;
      while (next < length && message[next] == ' ') next++;
    }
    int shown = typed - pos < n ? typed - pos : n;
    launcher_draw_shadow_text(pixels, width, height, message + pos, shown, x, y + line * kLineSpacing, kWhite,
                              nullptr);
    pos = next;
    line++;
  }
}
