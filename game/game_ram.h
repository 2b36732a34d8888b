// Work RAM (bank $F8, logical $2000-$3FFF) that the game knowledge reads.
#pragma once
#include <cstdint>

#include "console/console.h"

constexpr uint16_t kGameRamTextWait = 0x27F6;       // + X: the text printer's per-character wait
constexpr uint16_t kGameRamScriptWord = 0x2062;     // the intro script's word
constexpr uint16_t kGameRamPaletteBuffer = 0x3C00;  // 512 palette words
constexpr uint16_t kGameRamHudScrollX = 0x220E;     // the HUD's own scroll, kept by the game
constexpr uint16_t kGameRamHudScrollY = 0x2212;
constexpr uint16_t kGameRamHudValue = 0x2C4A;       // 24 bits, low byte first
constexpr uint16_t kGameRamHudMaximum = 0x2C48;

// A byte and a little-endian word of work RAM at a logical address.
inline uint8_t game_ram_byte(const Console* c, uint16_t logical) { return c->work_ram[logical & 0x1FFF]; }
inline uint16_t game_ram_word(const Console* c, uint16_t logical) {
  return static_cast<uint16_t>(game_ram_byte(c, logical) | game_ram_byte(c, static_cast<uint16_t>(logical + 1)) << 8);
}
