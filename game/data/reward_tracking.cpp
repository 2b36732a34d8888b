// Reward tracking: the game's defeat routine (bank $81 in MPR3) and its gold
// and EXP credits (bank $82 in MPR3), each at two PCs.
#include "game/data/game_tables.h"
#include "game/game_data.h"

const GuestHook kRewardTrackingTable[] = {
    {0x7959, 0x81, 3, 0, 12, nullptr, 1u << 3, kRewardHookDefeat},
    {0x7998, 0x81, 3, 0, 12, nullptr, 1u << 3, kRewardHookDefeat},
    {0x7097, 0x82, 3, 0, 7, nullptr, 0, kRewardHookGold},
    {0x7160, 0x82, 3, 0, 7, nullptr, 0, kRewardHookGold},
    {0x707C, 0x82, 3, 0, 10, nullptr, 0, kRewardHookExp},
    {0x7145, 0x82, 3, 0, 10, nullptr, 0, kRewardHookExp},
};
const int32_t kRewardTrackingCount = 6;
