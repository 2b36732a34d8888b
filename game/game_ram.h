// Work RAM (bank $F8, logical $2000-$3FFF) that the game knowledge reads.
#pragma once
#include <cstdint>

constexpr uint16_t kGameRamTextWait = 0x27F6;       // + X: the text printer's per-character wait
constexpr uint16_t kGameRamScriptWord = 0x2062;     // the intro script's word
constexpr uint16_t kGameRamPaletteBuffer = 0x3C00;  // 512 palette words
constexpr uint16_t kGameRamHudScrollX = 0x220E;     // the HUD's own scroll, kept by the game
constexpr uint16_t kGameRamHudScrollY = 0x2212;
constexpr uint16_t kGameRamHudValue = 0x2C4A;       // 24 bits, low byte first
constexpr uint16_t kGameRamHudMaximum = 0x2C48;
