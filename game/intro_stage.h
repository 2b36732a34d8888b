// How far the title and intro sequence has come, for straight to menu: 0 at
// start-up, raised to 1, 2 and 3 by the intro script's words and set to 4
// when the menu is reached. Game thread only.
#pragma once
#include <cstdint>

#include "game/game_data.h"

struct Console;

extern int32_t IntroStage;

// hook_dispatch's intro slot, given the program recognised in the same call.
void hook_intro_stage(Console* console, int32_t program);

// The two PCs the intro hook acts at, for the dispatcher's early test.
constexpr uint16_t kIntroStagePcs[] = {0x494C, 0x5AA4};
inline bool intro_stage_watches(uint16_t pc) { return pc == kIntroStagePcs[0] || pc == kIntroStagePcs[1]; }

// Takes intro tracking's table from data (null or incomplete: off).
void intro_stage_install(const GameData* data);
