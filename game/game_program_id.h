// Which of the game's programs is running, as program recognition sees it:
// 0 before start-up and for a whole run under --lockstep, kGameProgramNone
// (-1) from start-up and after the loader, else the accumulator at the
// program start (0..255). The game thread writes it; the window thread reads
// it for its log lines, so it is one atomic, stored only on a match and read
// relaxed.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> GameProgramId;

inline int32_t game_program_id() { return GameProgramId.load(std::memory_order_relaxed); }
