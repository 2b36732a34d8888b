// The game-data seam: every hook family's signature table, one per feature.
// The product's tables (game/data/) list the entries with no bytes, because
// the bytes come only from the supported disc; a real set drops into
// game/data/ with no code change, and tests install tables of their own.
#pragma once
#include <cstdint>

#include "game/guest_hook.h"

// One feature per table; a feature is on only when its table is complete.
enum GameFeature : int32_t {
  kFeatureProgramRecognition,
  kFeatureCdFadeCut,
  kFeatureInstantDialog,
  kFeatureIntroTracking,
  kFeatureObjectTracking,
  kFeatureWindowTracking,
  kFeatureFadeTracking,
  kFeatureRewardTracking,
  kFeatureCount
};

// The names start-up prints for a feature that stays off.
extern const char* const kGameFeatureNames[kFeatureCount];

struct GameData {
  HookFamily families[kFeatureCount];
};

// Program recognition's actions.
constexpr int32_t kProgramHookLoader = 0;  // $40DC, 3 bytes: the program id returns to -1
constexpr int32_t kProgramHookStart = 1;   // $40E7, 4 bytes: the program id becomes A
// The CD fade event's one action.
constexpr int32_t kCdFadeHookCut = 0;      // $4247, 6 bytes from PC - 3
// Instant dialog: one signature for the printer's three PCs $58D6, $5BD0 and
// $5BD5, the 26 bytes from PC - 10 (the entry names $58D6).
constexpr int32_t kDialogHookPrinter = 0;
// Intro tracking's actions.
constexpr int32_t kIntroHookMenu = 0;      // $494C, 5 bytes: stage 4
constexpr int32_t kIntroHookScript = 1;    // $5AA4, 4 bytes: the script word at $2062 decides
constexpr int32_t kIntroHookTarget1 = 2;   // $4C4A, 9 bytes: stage 1
constexpr int32_t kIntroHookTarget2 = 3;   // $4C6D, 9 bytes: stage 2
constexpr int32_t kIntroHookTarget3 = 4;   // $4D3D, 9 bytes: stage 3
// Object tracking's actions.
constexpr int32_t kObjectHookLoopStart = 0;  // $4D58, 5 bytes
constexpr int32_t kObjectHookObject = 1;     // $4DAC, 5 bytes
constexpr int32_t kObjectHookSprite = 2;     // $4E60, 5 bytes
constexpr int32_t kObjectHookCommit = 3;     // $4DAA, 5 bytes (overlapping $4DAC's)
constexpr int32_t kObjectHookReassign = 4;   // $7108 with bank $86 in MPR3, 6 bytes
constexpr int32_t kObjectHookHero = 5;       // $75A5 and $75A7 in any bank, the same 7 bytes
// Window tracking's actions: grid-off with bank $82 in MPR3, the window
// routine with bank $81 in MPR3, the raster split with bank $80 in MPR2.
constexpr int32_t kWindowHookGridOff = 0;      // $7AAB and $7AFC, the same 12 bytes
constexpr int32_t kWindowHookGridOffLong = 1;  // $7AE1 and $7B32, the same 13 bytes
constexpr int32_t kWindowHookOpen = 2;         // $6031, 5 bytes
constexpr int32_t kWindowHookOpeningStep = 3;  // $6037, 5 bytes, bytes 1 and 2 not compared
constexpr int32_t kWindowHookOpened = 4;       // $6040, 5 bytes
constexpr int32_t kWindowHookCloseStart = 5;   // $604D, 5 bytes
constexpr int32_t kWindowHookClosingStep = 6;  // $6057, 5 bytes
constexpr int32_t kWindowHookClosed = 7;       // $605D, 5 bytes, bytes 1 and 2 not compared
constexpr int32_t kWindowHookSplitEnd = 8;     // $4AD8, 3 bytes
constexpr int32_t kWindowHookSplitStart = 9;   // $4AE1, 3 bytes
constexpr int32_t kWindowHookSplitUpdate = 10; // $4B05, 3 bytes
// Fade tracking's actions: routines that may sit anywhere in CD RAM, so the
// entries have no PC (0) and hold in any bank $80-$87; each is tested where
// the opcode at the PC is the signature's first byte.
constexpr int32_t kFadeHookTableFade = 0;  // 16 bytes from the table fade's STX zp ($86)
constexpr int32_t kFadeHookBrighten = 1;   // 20 bytes from the brighten's LDA (zp) ($B2)
// Reward tracking's actions, two PCs each: a defeat with bank $81 in MPR3
// ($7959 and $7998, 12 bytes, byte 3 not compared), the gold credit ($7097
// and $7160, 7 bytes) and the EXP credit ($707C and $7145, 10 bytes) with
// bank $82 in MPR3.
constexpr int32_t kRewardHookDefeat = 0;
constexpr int32_t kRewardHookGold = 1;
constexpr int32_t kRewardHookExp = 2;

// The tables this build was made with (game/data/).
const GameData* game_data_product();

// The tables start-up installs: the product's unless a test set its own
// (null puts the product's back).
void game_data_set(const GameData* data);
const GameData* game_data_current();
