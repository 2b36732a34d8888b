// CRT effects drawn over an image already in its window rectangle:
// scanlines, a phosphor mask, the image added back for brightness and, for
// the glow effects, a bloom from a chain of shrinking render targets.
// Everything runs on the window thread through SDL's 2D renderer. A texture
// that cannot be created leaves its pass out for that image; the next image
// tries again.
#pragma once
#include <cstdint>

#include <SDL3/SDL_render.h>

#include "frontend/display_settings.h"
#include "frontend/presentation_state.h"

// The crt setting.
enum CrtEffect : int32_t {
  kCrtOff = 0,
  kCrtScanlines = 1,
  kCrtLinesMask = 2,
  kCrtSlotMask = 3,
  kCrtShadowMask = 4,
  kCrtGlow = 5,
  kCrtGlowMask = 6,
  kCrtGlowSlot = 7,
};

constexpr int kScanlineRows = 6;  // texture rows per source line
// Grey per row of a source line, [brightness][row].
constexpr uint8_t kScanlineProfile[2][kScanlineRows] = {{115, 217, 255, 255, 217, 115},
                                                        {150, 228, 255, 255, 228, 150}};
// Mask tints (red, green, blue), [brightness][tint][channel].
constexpr uint8_t kMaskColours[2][3][3] = {{{255, 176, 176}, {176, 255, 176}, {176, 176, 255}},
                                           {{255, 200, 200}, {200, 255, 200}, {200, 200, 255}}};
constexpr float kSlotFactor[2] = {0.72f, 0.82f};
constexpr float kReaddAlpha[2] = {0.20f, 0.25f};  // halved for the glow effects
constexpr float kGlowAlpha[2] = {0.25f, 0.30f};
// Slot cells double from this render output height, shadow cells from the second.
constexpr int kSlotDoubleHeight = 1260;
constexpr int kShadowDoubleHeight = 2000;

enum MaskKind : int32_t { kMaskNone = 0, kMaskAperture = 1, kMaskSlot = 2, kMaskShadow = 3 };

// The mask of an effect, and its cell size in texels (before doubling).
MaskKind crtfx_mask_kind(int32_t crt);
void crtfx_mask_cell(MaskKind kind, int* w, int* h);
// One texel of a mask cell (opaque ARGB) at cell column x, row y.
uint32_t crtfx_mask_texel(MaskKind kind, int brightness, int x, int y);

// A static ARGB8888 texture of w x h pixels with MOD blending; null on failure.
SDL_Texture* crtfx_make_pattern_texture(SDL_Renderer* renderer, int w, int h, const uint32_t* pixels,
                                        SDL_ScaleMode scale_mode);

// Clears target to opaque black and draws the whole texture into
// (0, 0, w, h) of it; the previous render target is bound again after.
void crtfx_draw_into(SDL_Renderer* renderer, SDL_Texture* texture, SDL_Texture* target, int w, int h);

// The effect (crt 1..7) over image, whose src_rect was just drawn into
// dst_rect: patterns, the image added back, the glow. The scanline texture
// and its key are the caller's (game, launcher or overlay); the mask is tiled
// from the anchor so that every image's mask columns line up.
void crtfx_apply(PresentationState* state, SDL_Renderer* renderer, SDL_Texture* image, const SDL_FRect* src_rect,
                 const SDL_FRect* dst_rect, int source_lines, const DisplaySettings* settings,
                 SDL_Texture** scanline_texture, int32_t* scanline_key, float anchor_x, float anchor_y);

// Scanlines (when dst_rect is at least 3 x source_lines high), then the mask.
void crtfx_draw_patterns(PresentationState* state, SDL_Renderer* renderer, const SDL_FRect* dst_rect,
                         int source_lines, const DisplaySettings* settings, SDL_Texture** scanline_texture,
                         int32_t* scanline_key, float anchor_x, float anchor_y);

// The bloom of effects 5-7 over dst_rect. The render target, the draw colour
// and the image's filtering are restored after it.
void crtfx_draw_glow(PresentationState* state, SDL_Renderer* renderer, SDL_Texture* image, const SDL_FRect* src_rect,
                     const SDL_FRect* dst_rect, const DisplaySettings* settings);

// A render target of w x h kept in *target, recreated when the size differs;
// null (and the size cleared) when it cannot be created.
SDL_Texture* crtfx_keep_target(SDL_Renderer* renderer, SDL_Texture** target, int32_t* target_w, int32_t* target_h,
                               int w, int h, SDL_ScaleMode scale_mode);
