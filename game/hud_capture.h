// The status bar's map cells and decoded pixels, taken once per published
// frame for the HUD re-layout and the counter value. All zero (valid 0) is
// "no capture".
#pragma once
#include <cstdint>
#include <type_traits>

struct Console;

constexpr int kHudColumns = 40;
constexpr int kHudRows = 6;
constexpr int kHudPixelWidth = kHudColumns * 8;   // 320; console column = capture column + 8
constexpr int kHudPixelHeight = kHudRows * 8;     // 48; console row = capture row + 179
constexpr int32_t kHudTileA = 506;
constexpr int32_t kHudTileB = 507;
constexpr int kHudPaletteWord = 88;  // the map word whose palette colours tiles 506 and 507

struct HudCapture {
  uint8_t valid;
  uint16_t map[kHudColumns * kHudRows];  // BAT words, row-major
  uint8_t pixels[kHudPixelHeight][kHudPixelWidth];  // 4-bit colour indexes
  int32_t value;    // the 24-bit number at $2C4A-$2C4C, low byte first
  int32_t maximum;  // the byte at $2C48
  uint32_t colour_a;  // ARGB of tile 506 in map word 88's palette
  uint32_t colour_b;  // ARGB of tile 507
};

static_assert(std::is_trivially_copyable_v<HudCapture>, "copied whole into frame records");

// Fills the capture from the console's VRAM, VDC and work RAM. It stays
// invalid when the HUD's scroll is not a multiple of 8 in either direction.
void hud_capture(const Console* console, HudCapture* out);

// The ARGB colour of a background tile's first pixel of row 4 in a background
// palette (0..15).
uint32_t hud_tile_colour(const Console* console, int32_t palette, int32_t tile);
