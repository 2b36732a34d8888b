// Fading, brightening and the HUD background colours. Every colour change
// goes through one 256-entry channel table built per call.
#include <cmath>

#include "picture/layout.h"

namespace {

struct HudColours {
  uint32_t top;
  uint32_t bottom;
};

constexpr HudColours kHudColours[kHudColourCount] = {
    {0x000000, 0x000000},  // Black
    {0x484848, 0x000000},  // Charcoal
    {0x242448, 0x000000},  // Slate
    {0x000048, 0x000000},  // Midnight
    {0x00006D, 0x000024},  // Navy
    {0x24006D, 0x000024},  // Indigo
    {0x480048, 0x000000},  // Plum
    {0x480024, 0x240000},  // Wine
    {0x480000, 0x000000},  // Oxblood
    {0x482400, 0x000000},  // Leather
    {0x484824, 0x000000},  // Walnut
    {0x004848, 0x000000},  // Petrol
    {0x002448, 0x000000},  // Deepsea
    {0x002424, 0x000000},  // Pine
    {0x242424, 0x000000},  // Shadow
};

constexpr int32_t kHudScratchWidth = 512;
constexpr int32_t kHudScratchRows = kHudBandTop + kHudBandRows;

// The console level (0..7) of an 8-bit channel value.
int32_t level_of(int32_t v) { return (7 * v + 127) / 255; }

uint32_t apply_table(uint32_t p, const uint8_t table[256]) {
  return (p & 0xFF000000u) | static_cast<uint32_t>(table[(p >> 16) & 0xFF]) << 16 |
         static_cast<uint32_t>(table[(p >> 8) & 0xFF]) << 8 | table[p & 0xFF];
}

void fade_table_for(int32_t fade, const uint8_t* game_table, uint8_t table[256]) {
  const int32_t r = kLayoutFadeMax - fade;
  const int32_t k = r / 64;
  const int32_t o = r % 64;
  for (int32_t v = 0; v < 256; ++v) {
    const int32_t l = level_of(v);
    int32_t faded = l * 64;
    if (game_table) {
      const int32_t a = game_table[8 * l + k];
      const int32_t b = k + 1 >= 7 ? l : game_table[8 * l + k + 1];
      faded = a * 64 + (b - a) * o;
      if (faded < 0) faded = 0;
      if (faded > kLayoutFadeMax) faded = kLayoutFadeMax;
    }
    table[v] = static_cast<uint8_t>(faded == 0 ? 0 : (faded * 255 + 192) / kLayoutFadeMax);
  }
}

}  // namespace

void layout_fade(uint32_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t scale, int32_t window_x,
                 int32_t window_y, int32_t fade, const uint8_t* fade_table) {
  if (fade < 1) return;
  if (fade > kLayoutFadeMax) fade = kLayoutFadeMax;
  uint8_t table[256];
  fade_table_for(fade, fade_table, table);
  const bool windowed = window_y != kLayoutNoWindow;
  const int32_t wx0 = window_x * scale;
  const int32_t wx1 = (window_x + kPlayfieldWidth) * scale;
  const int32_t wy0 = window_y * scale;
  const int32_t wy1 = (window_y + kPlayfieldHeight) * scale;
  const int32_t total_w = width * scale;
  const int32_t total_h = height * scale;
  for (int32_t y = 0; y < total_h; ++y) {
    uint32_t* row = pixels + static_cast<int64_t>(y) * stride;
    const bool row_in = windowed && y >= wy0 && y < wy1;
    for (int32_t x = 0; x < total_w; ++x) {
      if (row_in && x >= wx0 && x < wx1) {
        x = wx1 - 1;
        continue;
      }
      row[x] = apply_table(row[x], table);
    }
  }
}

void layout_brighten_table(int32_t levels, uint8_t table[256]) {
  for (int32_t v = 0; v < 256; ++v) {
    const int32_t l = level_of(v) + levels;
    table[v] = static_cast<uint8_t>(l >= 7 ? 255 : (l * 255 + 3) / 7);
  }
}

void layout_brighten(uint32_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t levels) {
  if (levels < 1) return;
  uint8_t table[256];
  layout_brighten_table(levels, table);
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = pixels + static_cast<int64_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x) row[x] = apply_table(row[x], table);
  }
}

const uint32_t* layout_darken_hud_band(const uint32_t* source, int32_t width, int32_t scale, int32_t levels) {
  thread_local uint32_t scratch[kHudScratchRows * kHudScratchWidth];
  if (width < 1 || width > kHudScratchWidth || scale < 1) return nullptr;
  uint8_t table[256];
  for (int32_t v = 0; v < 256; ++v) {
    const int32_t l = level_of(v);
    const int32_t d = l - levels < 0 ? 0 : l - levels;
    table[v] = static_cast<uint8_t>(l >= 7 ? v : (d * 255 + 3) / 7);
  }
  for (int32_t y = kHudBandTop; y < kHudScratchRows; ++y) {
    const uint32_t* in = source + static_cast<int64_t>(y) * scale * width * scale;
    uint32_t* out = scratch + static_cast<int64_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) out[x] = apply_table(in[x * scale], table) | 0xFF000000u;
  }
  return scratch;
}

uint32_t layout_hud_colour(int32_t index, double t) {
  if (index < 0 || index >= kHudColourCount) index = 0;
  const HudColours& c = kHudColours[index];
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double top = static_cast<double>((c.top >> shift) & 0xFF);
    const double bottom = static_cast<double>((c.bottom >> shift) & 0xFF);
    long v = std::lround((1.0 - t) * top + t * bottom);
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}
