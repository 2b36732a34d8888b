// The preparing thread's state for the enemy HP bars and the reward popups:
// what each enemy slot looked like in the previous update, the bar timers,
// the live popups and the overlays made for the current frame. A frame slot
// carries a copy for the window thread, which only reads its overlays.
#pragma once
#include <cstdint>
#include <type_traits>

#include "game/object_snapshot.h"
#include "game/overlay_list.h"
#include "game/popup_slot.h"

constexpr int kPopupMax = 8;

struct EnhancementState {
  int32_t hp_bars;          // the enemy_hp_bars setting
  int32_t popup_mode;       // the reward_popups setting: 0 off, 1 large, 2 small
  int32_t popups_squeezed;  // the playfield with a squeezed Fill HUD: popups are drawn at output scale
  int32_t last_seq;         // object snapshot sequence number of the last update
  int32_t valid;
  uint8_t prev_hp[kEnemySlotCount];
  uint8_t prev_max_hp[kEnemySlotCount];
  uint8_t prev_object[kEnemySlotCount];
  int32_t timer[kEnemySlotCount];  // -1 hidden, else frames since the last hit
  int32_t sprite_left[kEnemySlotCount];  // console pixels
  int32_t sprite_top[kEnemySlotCount];
  int32_t sprite_width[kEnemySlotCount];  // 0: no sprite found
  int32_t last_camera_x;
  int32_t last_camera_y;
  int32_t camera_x;  // accumulated camera
  int32_t camera_y;
  PopupSlot popups[kPopupMax];
  int32_t windows_open;
  OverlayList overlays;
};

static_assert(std::is_trivially_copyable_v<EnhancementState>, "copied whole into frame slots");
