// Intro tracking in program 4, with bank $80 in MPR2: the menu's code at
// $494C, the script runner at $5AA4 and the three script targets it checks.
#include "game/data/game_tables.h"
#include "game/game_data.h"

const GuestHook kIntroTrackingTable[] = {
    {0x494C, 0x80, 2, 0, 5, nullptr, 0, kIntroHookMenu},
    {0x5AA4, 0x80, 2, 0, 4, nullptr, 0, kIntroHookScript},
    {0x4C4A, 0x80, 2, 0, 9, nullptr, 0, kIntroHookTarget1},
    {0x4C6D, 0x80, 2, 0, 9, nullptr, 0, kIntroHookTarget2},
    {0x4D3D, 0x80, 2, 0, 9, nullptr, 0, kIntroHookTarget3},
};
const int32_t kIntroTrackingCount = 5;
