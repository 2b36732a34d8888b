// One console frame captured for the picture pipeline: VRAM and the SAT as
// they stood at the frame's first line, the palette, every line's state, the
// VDC writes of the frame with the line they came before, and the encoder's
// picture, together with the game-knowledge state of that frame. Everything
// after the game thread draws from this record, never from the live console.
//
// LineState and WriteLogEntry are the console's frame-log records (one
// definition, the same layout in the log and here). Their bg_x, bg_y and
// display_line are the BG X scroll, the BAT pixel row shown on the line and
// the line in sprite coordinates.
#pragma once
#include <cstdint>
#include <type_traits>

#include "console/console.h"
#include "console/vce.h"
#include "console/vdc.h"
#include "console/vdc_frame_log.h"
#include "game/game_window_snapshot.h"
#include "game/hero_equipment.h"
#include "game/hero_palette_fade.h"
#include "game/object_frame_state.h"
#include "game/reward_event.h"
#include "game/window_split.h"

static_assert(kFrameLines == kFrameLogRows, "a snapshot holds every line of the frame log");

struct FrameSnapshot {
  uint16_t vram[kVramWords];
  uint16_t sat[kSatWords];
  uint16_t palette[512];  // at the end of the frame: bits 0-2 blue, 3-5 red, 6-8 green
  uint32_t argb_palette[512];
  uint8_t level_blue[8];
  uint8_t level_red[8];
  uint8_t level_green[8];
  LineState lines[kFrameLines];
  WriteLogEntry writes[kWriteLogCapacity];
  int32_t write_count;
  uint32_t image[kFramePixelCapacity];  // the encoder's picture, rows packed with width as the stride
  int32_t width;  // both 0 when the encoder's frame was larger than 512 x 242
  int32_t height;
  int32_t clocks_per_pixel;
  int32_t frame;
  int32_t redraw_identical;  // -1 not compared, 1 the redraw equals image, 0 it does not
  int32_t redraw_compared;   // 1 once the preparation compared the redraw
  ObjectFrameState objects;
  HeroEquipment hero_equipment;
  HeroPaletteFade hero_fades[2];
  GameWindowSnapshot windows;
  WindowSplit window_split;
  int32_t torn;  // the frame showed torn pixels inside game windows
  int32_t reward_count;
  RewardEvent rewards[kRewardEventMax];
};

static_assert(std::is_trivially_copyable_v<FrameSnapshot>, "frame slots hold copies");
