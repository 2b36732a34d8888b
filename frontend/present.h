// Presentation: an image scaled into its window rectangle with the player's
// filter (Sharp or Smooth) and integer-scale choice, then the CRT effect over
// it. The game image, an already enlarged image (GPU smooth motion), the
// launcher canvas and the options menu overlay all go through here, so all
// four look alike.
#pragma once
#include <SDL3/SDL_render.h>

#include "frontend/display_settings.h"
#include "frontend/presentation_state.h"

constexpr int kLauncherCanvasWidth = 768;
constexpr int kLauncherCanvasHeight = 432;
constexpr int kLauncherSourceLines = 216;

// Clears the window to opaque black and draws the first (src_w x scale) x
// (src_h x scale) pixels of texture, an image of src_w x src_h at scale times
// its size, into its rectangle; stores the rectangle's origin as the mask
// anchor of the launcher and the overlay.
void present_game_frame(PresentationState* state, SDL_Renderer* renderer, SDL_Texture* texture, int src_w, int src_h,
                        int scale, int clocks_per_pixel, const DisplaySettings* settings);

// As present_game_frame for a texture holding the image enlarged by the
// integer factors fx, fy.
void present_supersampled_frame(PresentationState* state, SDL_Renderer* renderer, SDL_Texture* texture, int src_w,
                                int src_h, int fx, int fy, int clocks_per_pixel, const DisplaySettings* settings);

// The 768 x 432 launcher canvas into the launcher's rectangle.
void present_launcher(PresentationState* state, SDL_Renderer* renderer, SDL_Texture* canvas, const SDL_FRect* dst_rect,
                      const DisplaySettings* settings);

// An overlay (the options menu, src_w x src_h, lines source lines) blended
// over the window in dst_rect, with the CRT effect applied inside it.
void present_overlay(PresentationState* state, SDL_Renderer* renderer, SDL_Texture* texture, int src_w, int src_h,
                     int lines, const SDL_FRect* dst_rect, const DisplaySettings* settings);

// Shutdown: every texture of the block destroyed and the block cleared.
void present_destroy(PresentationState* state);
