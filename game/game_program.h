// The game's program numbers and the work RAM the front end reads, in one
// place. A program number is the accumulator at the game's program-start
// signature; -1 stands for "no program yet" (start-up, or the loader ran).
#pragma once
#include <cstdint>

constexpr int32_t kGameProgramNone = -1;
constexpr int32_t kGameProgramBanded = 1;     // the screen with a top and a bottom band
constexpr int32_t kGameProgramIntro = 4;      // the options menu stays shut; straight-to-menu presses RUN
constexpr int32_t kGameProgramField = 8;      // field screens
constexpr int32_t kGameProgramFieldAlt = 48;  // field screens too

// The screen kind the picture and the enhancements act on.
constexpr int32_t kScreenOther = 0;
constexpr int32_t kScreenPlayfield = 1;
constexpr int32_t kScreenBanded = 2;

inline int32_t game_screen_kind(int32_t program) {
  if (program == kGameProgramBanded) return kScreenBanded;
  if (program == kGameProgramField || program == kGameProgramFieldAlt) return kScreenPlayfield;
  return kScreenOther;
}

// One work RAM byte test: (byte & mask) == want.
struct GameRamTest {
  uint16_t logical;  // $2000-$3FFF
  uint8_t mask;
  uint8_t want;
};

// All must hold, in program kGameProgramIntro, before straight-to-menu holds
// RUN down: the title is ready for it.
constexpr GameRamTest kGameIntroRunReady[] = {
    {0x2EBF, 0x08, 0x08},
    {0x203A, 0xFF, 0x00},
    {0x2024, 0x01, 0x00},
};

inline bool game_ram_tests_hold(const uint8_t* work_ram, const GameRamTest* tests, int count) {
  for (int i = 0; i < count; ++i) {
    if ((work_ram[tests[i].logical & 0x1FFF] & tests[i].mask) != tests[i].want) return false;
  }
  return true;
}
