/*
 * Holds the program number as one atomic, 0 until something stores to it.
 */
#include "game/game_program.h"

std::atomic<int32_t> GameProgramId{0};
