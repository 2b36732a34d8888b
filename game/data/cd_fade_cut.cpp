// The CD fade event at $4247 with bank $80 in MPR2: six bytes from PC - 3.
#include "game/data/game_tables.h"
#include "game/game_data.h"

const GuestHook kCdFadeCutTable[] = {
    {0x4247, 0x80, 2, -3, 6, nullptr, 0, kCdFadeHookCut},
};
const int32_t kCdFadeCutCount = 1;
