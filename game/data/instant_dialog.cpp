// Instant dialog: the text printer's code around its read of the wait
// counter, with bank $80 in MPR2 (the same signature at $58D6, $5BD0 and $5BD5).
#include "game/data/game_tables.h"
#include "game/game_data.h"

const GuestHook kInstantDialogTable[] = {
    {0x58D6, 0x80, 2, -10, 26, nullptr, 0, kDialogHookPrinter},
};
const int32_t kInstantDialogCount = 1;
