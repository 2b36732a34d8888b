// The game's own numbers that the front end and the game knowledge act on:
// its program numbers and the work RAM (bank $F8) it keeps them in.
#pragma once
#include <cstdint>

// Programs as program recognition numbers them.
constexpr int32_t kGameProgramLoader = -1;   // the loader, before any program starts
constexpr int32_t kGameProgramBanded = 1;
constexpr int32_t kGameProgramIntro = 4;     // title and intro: intro stage and straight to menu
constexpr int32_t kGameProgramField = 8;
constexpr int32_t kGameProgramField2 = 48;

// Work RAM offsets in bank $F8 (logical $2000 + offset).
constexpr uint16_t kGameRamTextWait = 0x27F6;       // + X: the text printer's per-character wait
constexpr uint16_t kGameRamScriptWord = 0x2062;     // the intro script's word
constexpr uint16_t kGameRamPaletteBuffer = 0x3C00;  // 512 palette words
constexpr uint16_t kGameRamHudScrollX = 0x220E;
constexpr uint16_t kGameRamHudScrollY = 0x2212;
constexpr uint16_t kGameRamHudValue = 0x2C4A;       // 24 bits, low byte first
constexpr uint16_t kGameRamHudMaximum = 0x2C48;
// What the straight-to-menu RUN press waits for in program 4.
constexpr uint16_t kGameRamMenuReady = 0x2EBF;      // bit 3 set
constexpr uint16_t kGameRamMenuBusy = 0x203A;       // 0
constexpr uint16_t kGameRamMenuInput = 0x2024;      // bit 0 clear
