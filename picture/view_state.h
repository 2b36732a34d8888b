// The border crop's state across frames: the screen kind in use and its
// hold, the fade and its freeze, the game's text-window boxes and their
// union, the request to show the whole playfield, and the pan. Used only by
// the thread that prepares frames.
#pragma once
#include <cstdint>

#include "game/fade_channel_state.h"
#include "game/hud_capture.h"
#include "picture/view_layout.h"

constexpr int32_t kViewUnionHold = 8;     // updates the union outlives its boxes
constexpr int32_t kViewShowAllMax = 600;  // updates the whole-playfield request lasts

struct ViewState {
  int32_t kind;           // the screen kind in use (0 while a hold is active)
  int32_t detected_kind;  // the frame's screen kind when 1 or 2, else 0
  int32_t holding;
  int32_t held_kind;
  int32_t frames;           // updates
  int32_t bordered_frames;  // updates in kind 1
  int32_t fade_level;       // 7 minus the newest fade's minimum level, 0..7
  int32_t brighten_steps;   // the newest fade's added steps, 0..7
  int32_t untracked;
  int32_t fade_target;
  int32_t fade;  // 0..448, smoothed
  int32_t smooth_fades;
  FadeChannelState fade_channel;
  int32_t frozen_level;  // the brighten step the state froze at, 0 when not frozen
  int32_t window_box_count;
  LayoutBox window_boxes[kLayoutBoxMax];  // this frame's text windows
  int32_t torn_window;
  int32_t show_all;
  int32_t show_all_frames;
  int32_t union_valid;
  int32_t union_age;
  LayoutBox union_box;
  int32_t whole_playfield;
  int32_t pan_x;  // quarter pixels
  int32_t pan_y;
  double pixel_aspect;    // 1 square, else clocks per pixel / 3.5
  double display_aspect;  // -1 stretch, 0 unknown, else width / height
  int32_t counter_valid;
  int32_t counter_value;
  int32_t box_count;
  int32_t box_centre_x;
  int32_t box_centre_y;
  LayoutBox boxes[kLayoutBoxMax];
  // The sprite ring's images (frame-sized, stride the frame width), cleared
  // at every update.
  const uint32_t* ring_background;
  const uint32_t* ring_sprites;
  const uint32_t* ring_windows;
  int32_t fade_table_valid;
  uint8_t fade_table[kLayoutFadeTableBytes];
  HudCapture hud_copy;
  HudGlyphFn hud_glyph;  // handed to every layout; null: the HUD draws no text
  void* hud_glyph_context;
};
