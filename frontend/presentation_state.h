// The textures behind scaling and the CRT effects, kept in the window record.
// Every texture is created on first use and recreated when its size or key
// changes; the shutdown destroys them (present_destroy).
#pragma once
#include <cstdint>

struct SDL_Texture;

constexpr int kGlowTargets = 6;

struct PresentationState {
  SDL_Texture* game_prescale;  // Sharp without integer scale: whole-pixel blocks
  int32_t game_prescale_w;
  int32_t game_prescale_h;
  SDL_Texture* game_scanlines;
  int32_t game_scanline_key;  // 0: none
  SDL_Texture* mask;
  int32_t mask_key;  // 0: none
  SDL_Texture* glow[kGlowTargets];  // T1..T6
  int32_t glow_w;                   // T1's size; 0 until the chain exists
  int32_t glow_h;
  float game_y;  // the last game image rectangle, the mask's anchor
  SDL_Texture* launcher_prescale;
  int32_t launcher_prescale_w;
  int32_t launcher_prescale_h;
  SDL_Texture* launcher_scanlines;
  int32_t launcher_scanline_key;
  float game_x;
  SDL_Texture* overlay_target;
  SDL_Texture* overlay_prescale;
  int32_t overlay_w;
  int32_t overlay_h;
  int32_t overlay_prescale_w;
  int32_t overlay_prescale_h;
  SDL_Texture* overlay_scanlines;
  int32_t overlay_scanline_key;
};
