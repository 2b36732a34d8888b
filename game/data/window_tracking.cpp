// Window tracking: the grid-off code with bank $82 in MPR3, the window
// routine's six PCs with bank $81 in MPR3, and the raster split's three with
// bank $80 in MPR2.
#include "game/data/game_tables.h"
#include "game/game_data.h"

const GuestHook kWindowTrackingTable[] = {
    {0x7AAB, 0x82, 3, 0, 12, nullptr, 0, kWindowHookGridOff},
    {0x7AE1, 0x82, 3, 0, 13, nullptr, 0, kWindowHookGridOffLong},
    {0x6031, 0x81, 3, 0, 5, nullptr, 0, kWindowHookOpen},
    {0x6037, 0x81, 3, 0, 5, nullptr, 6, kWindowHookOpeningStep},
    {0x6040, 0x81, 3, 0, 5, nullptr, 0, kWindowHookOpened},
    {0x604D, 0x81, 3, 0, 5, nullptr, 0, kWindowHookCloseStart},
    {0x6057, 0x81, 3, 0, 5, nullptr, 0, kWindowHookClosingStep},
    {0x605D, 0x81, 3, 0, 5, nullptr, 6, kWindowHookClosed},
    {0x4AD8, 0x80, 2, 0, 3, nullptr, 0, kWindowHookSplitEnd},
    {0x4AE1, 0x80, 2, 0, 3, nullptr, 0, kWindowHookSplitStart},
    {0x4B05, 0x80, 2, 0, 3, nullptr, 0, kWindowHookSplitUpdate},
};
const int32_t kWindowTrackingCount = 11;
