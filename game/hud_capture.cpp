/*
 * Reads the HUD's strip of the background map out of VRAM and decodes its tiles into 4-bit colour
 * indexes, with the counter values from work RAM. hud_capture clears the output first and sets
 * valid last, so a scroll off the tile grid leaves valid at 0 although value and maximum are
 * already filled. The two colours come after the cell loop because their palette is taken from a
 * map word that loop stored.
 */
#include "game/hud_capture.h"

#include <cstring>

#include "console/console.h"
#include "game/game_ram.h"

namespace {

constexpr int kHudScrollY = 25;  // the HUD's own scroll is kept 25 lines above its first row

uint8_t ram(const Console* console, uint16_t logical) { return console->work_ram[logical & 0x1FFF]; }
uint16_t ram_word(const Console* console, uint16_t logical) {
  return static_cast<uint16_t>(ram(console, logical) | ram(console, static_cast<uint16_t>(logical + 1)) << 8);
}
uint16_t vram(const Console* console, uint32_t address) { return console->vdc.vram[address & (kVramWords - 1)]; }

uint32_t argb(uint16_t grb) {
  const uint32_t b = grb & 7;
  // Each 3-bit channel is scaled to 8 bits, rounding down: 7 gives 255 and 4 gives 145.
  const uint32_t r = (grb >> 3) & 7;
  const uint32_t g = (grb >> 6) & 7;
  return 0xFF000000u | (r * 255 / 7) << 16 | (g * 255 / 7) << 8 | (b * 255 / 7);
}

}  // namespace

uint32_t hud_tile_colour(const Console* console, int32_t palette, int32_t tile) {
  const uint32_t base = static_cast<uint32_t>(tile & 0x7FF) * 16;
  const uint16_t planes01 = vram(console, base + 4);
  const uint16_t planes23 = vram(console, base + 4 + 8);
  // The leftmost pixel sits in bit 7 of planes 0 and 2 and in bit 15 of planes 1 and 3. Index 0 is
  // looked up like the others, not treated as transparent.
  const int index = ((planes01 >> 7) & 1) | ((planes01 >> 15) & 1) << 1 | ((planes23 >> 7) & 1) << 2 |
                    ((planes23 >> 15) & 1) << 3;
  return argb(console->vce.palette[(16 * (palette & 15) + index) & 511]);
}

void hud_capture(const Console* console, HudCapture* out) {
  std::memset(out, 0, sizeof(*out));
  out->value = ram(console, kGameRamHudValue) | ram(console, kGameRamHudValue + 1) << 8 |
               ram(console, kGameRamHudValue + 2) << 16;
  out->maximum = ram(console, kGameRamHudMaximum);
  const uint16_t mwr = console->vdc.regs[kVdcMwr];
  static constexpr uint32_t kWidths[4] = {32, 64, 128, 128};
  const uint32_t width = kWidths[(mwr >> 4) & 3];
  const uint32_t height = (mwr & 0x40) ? 64 : 32;
  const uint32_t x = ram_word(console, kGameRamHudScrollX) & 0x3FF;
  const uint32_t y = (ram_word(console, kGameRamHudScrollY) & 0x1FF) + kHudScrollY;
  // The vertical test is on the sum: a scroll of 231 gives 256, map row 32, while 232 gives 257
  // and ends the capture.
  if ((x & 7) != 0 || (y & 7) != 0) return;
  for (uint32_t r = 0; r < kHudRows; ++r) {
    for (uint32_t c = 0; c < kHudColumns; ++c) {
      // Columns and rows wrap separately, as the map does: in a map 64 wide, x = 1000 starts at
      // column 125 % 64 = 61, and c = 3 continues at column 0 of the same row.
      const uint32_t cell = ((x >> 3) + c) % width + width * (((y >> 3) + r) % height);
      const uint16_t word = vram(console, cell);
      out->map[r * kHudColumns + c] = word;
      const uint32_t tile = static_cast<uint32_t>(word & 0x7FF) * 16;
      for (uint32_t k = 0; k < 8; ++k) {
        const uint16_t p01 = vram(console, tile + k);
        const uint16_t p23 = vram(console, tile + k + 8);
        for (uint32_t p = 0; p < 8; ++p) {
          const uint32_t bit = 7 - p;
          out->pixels[r * 8 + k][c * 8 + p] = static_cast<uint8_t>(
              ((p01 >> bit) & 1) | ((p01 >> (bit + 8)) & 1) << 1 | ((p23 >> bit) & 1) << 2 | ((p23 >> (bit + 8)) & 1) << 3);
        }
      }
    }
  }
  const int32_t palette = out->map[kHudPaletteWord] >> 12;
  out->colour_a = hud_tile_colour(console, palette, kHudTileA);
  out->colour_b = hud_tile_colour(console, palette, kHudTileB);
  out->valid = 1;
}
