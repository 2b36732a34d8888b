// The reward hook: it watches the game's defeat, gold and EXP routines and
// turns each defeated enemy into a RewardEvent of the frame. Game thread only;
// the publisher takes the frame's events with each published frame.
#pragma once
#include <cstdint>

#include "game/game_data.h"
#include "game/reward_event.h"

struct Console;

constexpr uint16_t kRewardPcFirst = 0x707C;
constexpr uint16_t kRewardPcLast = 0x7998;

// The events collected since the last take.
struct RewardList {
  int32_t count;
  RewardEvent events[kRewardEventMax];
  int32_t dropped;  // events lost because the list was full
};

// hook_dispatch's reward slot: acts only for a PC in $707C-$7998 at one of
// the table's entries whose bank is in MPR3 and whose signature matches.
void hook_rewards(Console* console);

// Takes reward tracking's table from data (null or incomplete: off) and
// forgets any pending defeat and collected event.
void rewards_install(const GameData* data);
bool rewards_hooks_on();

// Moves the collected events out (the list is emptied).
void rewards_take(RewardList* out);
