/*
 * Gives the program number its storage; 0 stands until start-up stores -1.
 */
#include "game/game_program_id.h"

std::atomic<int32_t> GameProgramId{0};
