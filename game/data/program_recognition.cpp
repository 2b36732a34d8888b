// Program recognition: the loader at $40DC and the program start at $40E7,
// both with bank $80 in MPR2.
#include "game/data/game_tables.h"
#include "game/game_data.h"

const GuestHook kProgramRecognitionTable[] = {
    {0x40DC, 0x80, 2, 0, 3, nullptr, 0, kProgramHookLoader},
    {0x40E7, 0x80, 2, 0, 4, nullptr, 0, kProgramHookStart},
};
const int32_t kProgramRecognitionCount = 2;
