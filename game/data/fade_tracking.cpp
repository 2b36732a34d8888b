// Fade tracking: the table-driven fade's first 16 bytes and the brighten's
// first 20, wherever they lie in CD RAM. The game's signatures are words,
// a byte or $FFFF for any byte: a $FFFF word becomes a skipped byte here
// (bit i of the skip mask) with any value in its place.
#include "game/data/game_tables.h"
#include "game/game_data.h"

const GuestHook kFadeTrackingTable[] = {
    {0, 0x80, kHookAnyBank, 0, 16, nullptr, 0, kFadeHookTableFade},
    {0, 0x80, kHookAnyBank, 0, 20, nullptr, 0, kFadeHookBrighten},
};
const int32_t kFadeTrackingCount = 2;
