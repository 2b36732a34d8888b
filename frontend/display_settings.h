// The player's display and enhancement choices, owned by the window thread
// and read by the picture pipeline and the enhancements.
#pragma once
#include <cstdint>

struct DisplaySettings {
  int32_t fullscreen;        // 0..1
  int32_t width;             // 0 (desktop size) or 320..16384
  int32_t height;            // 0 or 240..16384
  int32_t refresh_rate;      // 0 (auto) or 24..1000 Hz
  int32_t vsync;             // 0..1
  int32_t window_scale;      // 2..6
  int32_t integer_scale;     // 0..1
  int32_t filter;            // 0 sharp, 1 smooth
  int32_t crt;               // 0..7, kCrtWords
  int32_t crt_brightness;    // 0 normal, 1 bright
  int32_t aspect;            // 0 tv, 1 square, 2 stretch
  int32_t crop;              // 1..5, kCropWords
  int32_t hud_background;    // 0..14, kHudBackgroundWords
  int32_t smooth_motion;     // 0..1
  int32_t smooth_fades;      // 0..1
  int32_t visual_equipment;  // 0..1
  int32_t enemy_hp_bars;     // 0..1
  int32_t reward_popups;     // 0 off, 1 large, 2 small
  int32_t instant_dialog;    // 0..1
};
