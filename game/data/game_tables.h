// The product's signature tables, one per feature. Each lists its entries
// (PC, bank, where the signature starts and how long it is); the bytes are
// copies of the supported game's code, so in a build without them each entry
// has none and its feature stays off.
#pragma once
#include <cstdint>

#include "game/guest_hook.h"

extern const GuestHook kProgramRecognitionTable[];
extern const int32_t kProgramRecognitionCount;
extern const GuestHook kCdFadeCutTable[];
extern const int32_t kCdFadeCutCount;
extern const GuestHook kInstantDialogTable[];
extern const int32_t kInstantDialogCount;
extern const GuestHook kIntroTrackingTable[];
extern const int32_t kIntroTrackingCount;
extern const GuestHook kObjectTrackingTable[];
extern const int32_t kObjectTrackingCount;
extern const GuestHook kWindowTrackingTable[];
extern const int32_t kWindowTrackingCount;
extern const GuestHook kFadeTrackingTable[];
extern const int32_t kFadeTrackingCount;
extern const GuestHook kRewardTrackingTable[];
extern const int32_t kRewardTrackingCount;
