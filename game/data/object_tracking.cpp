// Object tracking: the object loop's four hooks with bank $80 in MPR2, the
// slot reassignment with bank $86 in MPR3, and the hero hook in any bank.
#include "game/data/game_tables.h"
#include "game/game_data.h"

const GuestHook kObjectTrackingTable[] = {
    {0x4D58, 0x80, 2, 0, 5, nullptr, 0, kObjectHookLoopStart},
    {0x4DAC, 0x80, 2, 0, 5, nullptr, 0, kObjectHookObject},
    {0x4E60, 0x80, 2, 0, 5, nullptr, 0, kObjectHookSprite},
    {0x4DAA, 0x80, 2, 0, 5, nullptr, 0, kObjectHookCommit},
    {0x7108, 0x86, 3, 0, 6, nullptr, 0, kObjectHookReassign},
    {0x75A5, 0x00, kHookAnyBank, 0, 7, nullptr, 0, kObjectHookHero},
};
const int32_t kObjectTrackingCount = 6;
