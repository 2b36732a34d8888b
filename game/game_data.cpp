/*
 * Supplies the hook tables in use: a set installed by game_data_set, or else the product's own.
 */
#include "game/game_data.h"

#include "game/data/game_tables.h"

// Indexed by GameFeature, so the order must follow the enum, as must the rows in
// game_data_product.
const char* const kGameFeatureNames[kFeatureCount] = {
    "program recognition",
    "the CD music cut on fades",
    "instant dialog",
    "intro tracking",
    "object tracking",
    "window tracking",
    "fade tracking",
    "reward tracking",
};

const GameData* game_data_product() {
  static const GameData data = {{
      {kProgramRecognitionTable, kProgramRecognitionCount},
      {kCdFadeCutTable, kCdFadeCutCount},
      {kInstantDialogTable, kInstantDialogCount},
      {kIntroTrackingTable, kIntroTrackingCount},
      {kObjectTrackingTable, kObjectTrackingCount},
      {kWindowTrackingTable, kWindowTrackingCount},
      {kFadeTrackingTable, kFadeTrackingCount},
      {kRewardTrackingTable, kRewardTrackingCount},
  }};
  return &data;
}

namespace {
const GameData* current_data = nullptr;
}

// Keeps only the pointer, so the caller's data must outlive its use.
void game_data_set(const GameData* data) { current_data = data; }

const GameData* game_data_current() { return current_data != nullptr ? current_data : game_data_product(); }
