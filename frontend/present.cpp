// Presentation of the game image, the enlarged image, the launcher canvas and
// the options menu overlay.
#include "frontend/present.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "frontend/crtfx.h"
#include "frontend/image_output.h"

namespace {

// Only filter value 1 is smooth; other values count as sharp.
bool sharp(const DisplaySettings* settings) { return settings->filter != 1; }

// Rounds v up to a multiple of m: 1000 with m = 320 gives 1319 / 320 = 4, so 1280. Needs m above
// zero.
int ceil_multiple(int v, int m) { return (v + m - 1) / m * m; }

SDL_FRect frect(float x, float y, float w, float h) { return SDL_FRect{x, y, w, h}; }

// Clears the whole current render target, so the right target has to be set first. Alpha is 255
// for opaque pictures and 0 where the overlay must stay transparent.
void clear(SDL_Renderer* renderer, uint8_t alpha) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, alpha);
  SDL_RenderClear(renderer);
}

// Draws without blending at alpha 1 with the given filtering.
void draw_opaque(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect* src, const SDL_FRect* dst,
                 SDL_ScaleMode mode) {
  // SDL keeps these settings on the texture between draws, so they are set each time and not
  // assumed from the last use.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureAlphaModFloat(texture, 1.0f);
  SDL_SetTextureScaleMode(texture, mode);
  SDL_RenderTexture(renderer, texture, src, dst);
}

// The window rectangle of the game image; false when nothing can be drawn.
bool game_rect(SDL_Renderer* renderer, int src_w, int src_h, int clocks_per_pixel, const DisplaySettings* settings,
               SDL_FRect* dst, int* fx, int* fy) {
  // SDL reports the size of the current render target here, so this must be called while the
  // target is the one the picture is finally drawn to.
  int win_w = 0, win_h = 0;
  if (!SDL_GetCurrentRenderOutputSize(renderer, &win_w, &win_h)) return false;
  if (win_w <= 0 || win_h <= 0 || src_w <= 0 || src_h <= 0) return false;
  OutputRect rect{};
  output_rect(win_w, win_h, src_w, src_h, clocks_per_pixel, settings, &rect, fx, fy);
  *dst = frect(static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.w),
               static_cast<float>(rect.h));
  return true;
}

}  // namespace

// Places the game image and draws it either directly or through an enlarged intermediate texture,
// then applies the CRT effects to whichever picture was used. The texture holds scale times the
// source size in both directions, while src_w and src_h stay in source pixels.
void present_game_frame(PresentationState* state, SDL_Renderer* renderer, SDL_Texture* texture, int src_w, int src_h,
                        int scale, int clocks_per_pixel, const DisplaySettings* settings) {
  // The clear comes before the size checks, so a frame that cannot be placed leaves black and not
  // the previous picture.
  clear(renderer, 255);
  SDL_FRect dst{};
  int fx = 1, fy = 1;
  if (!game_rect(renderer, src_w, src_h, clocks_per_pixel, settings, &dst, &fx, &fy)) return;
  const SDL_FRect src = frect(0.0f, 0.0f, static_cast<float>(src_w * scale), static_cast<float>(src_h * scale));
  SDL_Texture* image = texture;
  SDL_FRect image_src = src;
  SDL_Texture* prescale = nullptr;
  // Nearest filtering at a fractional scale would make some pixels wider than others. The
  // intermediate texture avoids that; with integer scaling or the smooth filter the direct draw is
  // enough. If the texture cannot be had, prescale is null and the direct draw below takes over.
  if (sharp(settings) && settings->integer_scale == 0) {
    prescale = crtfx_keep_target(renderer, &state->game_prescale, &state->game_prescale_w, &state->game_prescale_h,
                                 src_w * fx, src_h * fy, SDL_SCALEMODE_LINEAR);
  }
  if (prescale != nullptr) {
    // Each source pixel becomes a block of whole pixels, then one slightly
    // soft fit into the rectangle. The blend takes the source's colour and
    // keeps the target's opaque alpha; a renderer that refuses custom blends
    // (the software one) copies instead, which gives the same picture since
    // the target is cleared to opaque black and every image here is opaque.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, prescale);
    clear(renderer, 255);
    const SDL_FRect whole =
        frect(0.0f, 0.0f, static_cast<float>(state->game_prescale_w), static_cast<float>(state->game_prescale_h));
    // Colour is source * 1 + target * 0 and alpha is source * 0 + target * 1, so a source pixel
    // with alpha 0 still ends up opaque with its own colour.
    const SDL_BlendMode keep_alpha =
        SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ZERO, SDL_BLENDOPERATION_ADD,
                                   SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
    SDL_SetTextureAlphaModFloat(texture, 1.0f);
    SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);
    if (!SDL_SetTextureBlendMode(texture, keep_alpha)) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_RenderTexture(renderer, texture, &src, &whole);
    // The custom blend would otherwise stay on the caller's texture and affect its next draw.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetRenderTarget(renderer, previous);
    draw_opaque(renderer, prescale, nullptr, &dst, SDL_SCALEMODE_LINEAR);
    // Image and source rectangle change together; the effects below need a rectangle in the pixels
    // of the texture they are given.
    image = prescale;
    image_src = whole;
  } else {
    draw_opaque(renderer, texture, &src, &dst,
                sharp(settings) ? SDL_SCALEMODE_NEAREST : SDL_SCALEMODE_LINEAR);
  }
  // The launcher and overlay read this position to line up their mask with the game image, so it
  // has to be stored before they are presented. An early return above leaves the last position in
  // place.
  state->game_x = dst.x;
  state->game_y = dst.y;
  // The effects get src_h, the unscaled line count, so a texture assembled at a larger scale does
  // not change the number of lines.
  crtfx_apply(state, renderer, image, &image_src, &dst, src_h, settings, &state->game_scanlines,
              &state->game_scanline_key, dst.x, dst.y);
}

// Shows a texture that already holds each source pixel as fx by fy pixels, so no intermediate
// enlargement is needed. The factors worked out for the rectangle go into rect_fx and rect_fy and
// are not used; the source size follows the caller's fx and fy.
void present_supersampled_frame(PresentationState* state, SDL_Renderer* renderer, SDL_Texture* texture, int src_w,
                                int src_h, int fx, int fy, int clocks_per_pixel, const DisplaySettings* settings) {
  clear(renderer, 255);
  SDL_FRect dst{};
  int rect_fx = 1, rect_fy = 1;
  if (!game_rect(renderer, src_w, src_h, clocks_per_pixel, settings, &dst, &rect_fx, &rect_fy)) return;
  const SDL_FRect src = frect(0.0f, 0.0f, static_cast<float>(src_w * fx), static_cast<float>(src_h * fy));
  // Nearest is kept for sharp integer scaling only. At a fractional scale linear filtering blends
  // just the borders of the enlarged blocks, so the picture still looks sharp.
  const bool nearest = sharp(settings) && settings->integer_scale != 0;
  draw_opaque(renderer, texture, &src, &dst, nearest ? SDL_SCALEMODE_NEAREST : SDL_SCALEMODE_LINEAR);
  state->game_x = dst.x;
  state->game_y = dst.y;
  crtfx_apply(state, renderer, texture, &src, &dst, src_h, settings, &state->game_scanlines,
              &state->game_scanline_key, dst.x, dst.y);
}

// Draws the launcher canvas into a rectangle chosen by the caller. The window is not cleared here,
// so whatever surrounds the rectangle stays.
void present_launcher(PresentationState* state, SDL_Renderer* renderer, SDL_Texture* canvas, const SDL_FRect* dst_rect,
                      const DisplaySettings* settings) {
  // The sizes are cut to whole pixels; a rectangle less than one pixel wide or high draws nothing.
  const int w = static_cast<int>(dst_rect->w), h = static_cast<int>(dst_rect->h);
  if (w <= 0 || h <= 0) return;
  const SDL_FRect src = frect(0.0f, 0.0f, kLauncherCanvasWidth, kLauncherCanvasHeight);
  SDL_Texture* image = canvas;
  SDL_FRect image_src = src;
  SDL_Texture* prescale = nullptr;
  // At an exact multiple of the canvas size nearest filtering already gives equal blocks.
  // Otherwise the canvas is enlarged to the next multiple up and shrunk to fit with linear
  // filtering.
  if (sharp(settings) && (w % kLauncherCanvasWidth != 0 || h % kLauncherCanvasHeight != 0)) {
    prescale = crtfx_keep_target(renderer, &state->launcher_prescale, &state->launcher_prescale_w,
                                 &state->launcher_prescale_h, ceil_multiple(w, kLauncherCanvasWidth),
                                 ceil_multiple(h, kLauncherCanvasHeight), SDL_SCALEMODE_LINEAR);
  }
  if (prescale != nullptr) {
    SDL_SetTextureBlendMode(canvas, SDL_BLENDMODE_NONE);
    SDL_SetTextureAlphaModFloat(canvas, 1.0f);
    SDL_SetTextureScaleMode(canvas, SDL_SCALEMODE_NEAREST);
    crtfx_draw_into(renderer, canvas, prescale, state->launcher_prescale_w, state->launcher_prescale_h);
    draw_opaque(renderer, prescale, nullptr, dst_rect, SDL_SCALEMODE_LINEAR);
    image = prescale;
    image_src = frect(0.0f, 0.0f, static_cast<float>(state->launcher_prescale_w),
                      static_cast<float>(state->launcher_prescale_h));
  } else {
    draw_opaque(renderer, canvas, &src, dst_rect, sharp(settings) ? SDL_SCALEMODE_NEAREST : SDL_SCALEMODE_LINEAR);
  }
  crtfx_apply(state, renderer, image, &image_src, dst_rect, kLauncherSourceLines, settings,
              &state->launcher_scanlines, &state->launcher_scanline_key, state->game_x, state->game_y);
}

// Builds the overlay with its effects in a transparent texture of its own, then blends that onto
// the caller's target once. Inside that texture the origin is the corner of dst_rect, so the mask
// offset is relative: a game image at x = 100 and an overlay at x = 140 give -40.
void present_overlay(PresentationState* state, SDL_Renderer* renderer, SDL_Texture* texture, int src_w, int src_h,
                     int lines, const SDL_FRect* dst_rect, const DisplaySettings* settings) {
  const int w = static_cast<int>(dst_rect->w), h = static_cast<int>(dst_rect->h);
  // Besides skipping empty draws, this keeps src_w and src_h from being zero divisors in the
  // multiple checks below.
  if (src_w <= 0 || src_h <= 0 || w <= 0 || h <= 0) return;
  SDL_Texture* target = crtfx_keep_target(renderer, &state->overlay_target, &state->overlay_w, &state->overlay_h, w,
                                          h, SDL_SCALEMODE_NEAREST);
  if (target == nullptr) {
    // Without its target the overlay is still shown, only without the effect.
    const SDL_FRect src = frect(0.0f, 0.0f, static_cast<float>(src_w), static_cast<float>(src_h));
    SDL_SetTextureScaleMode(texture, sharp(settings) ? SDL_SCALEMODE_NEAREST : SDL_SCALEMODE_LINEAR);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_RenderTexture(renderer, texture, &src, dst_rect);
    // Blending is switched off again so that a later plain copy of this texture is not affected.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    return;
  }
  SDL_Texture* previous = SDL_GetRenderTarget(renderer);
  SDL_SetRenderTarget(renderer, target);
  // Alpha 0 leaves the target transparent, so nothing from an earlier overlay shows through.
  clear(renderer, 0);
  const SDL_FRect src = frect(0.0f, 0.0f, static_cast<float>(src_w), static_cast<float>(src_h));
  const SDL_FRect whole = frect(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
  SDL_Texture* image = texture;
  SDL_FRect image_src = src;
  SDL_Texture* prescale = nullptr;
  // A source 300 wide shown at 700 leaves a remainder of 100, so it is first enlarged to 900 and
  // then reduced to 700.
  if (sharp(settings) && (w % src_w != 0 || h % src_h != 0)) {
    prescale = crtfx_keep_target(renderer, &state->overlay_prescale, &state->overlay_prescale_w,
                                 &state->overlay_prescale_h, ceil_multiple(w, src_w), ceil_multiple(h, src_h),
                                 SDL_SCALEMODE_LINEAR);
  }
  if (prescale != nullptr) {
    // The overlay keeps its transparency: it is copied, never blended, until
    // the last draw onto the window.
    SDL_SetRenderTarget(renderer, prescale);
    clear(renderer, 0);
    const SDL_FRect pre = frect(0.0f, 0.0f, static_cast<float>(state->overlay_prescale_w),
                                static_cast<float>(state->overlay_prescale_h));
    draw_opaque(renderer, texture, &src, &pre, SDL_SCALEMODE_NEAREST);
    // The intermediate texture is finished, so drawing returns to the overlay's target before it
    // is used as a source.
    SDL_SetRenderTarget(renderer, target);
    draw_opaque(renderer, prescale, nullptr, &whole, SDL_SCALEMODE_LINEAR);
    image = prescale;
    image_src = pre;
  } else {
    draw_opaque(renderer, texture, &src, &whole, sharp(settings) ? SDL_SCALEMODE_NEAREST : SDL_SCALEMODE_LINEAR);
  }
  // The mask lines up with the game image's columns.
  crtfx_apply(state, renderer, image, &image_src, &whole, lines, settings, &state->overlay_scanlines,
              &state->overlay_scanline_key, state->game_x - dst_rect->x, state->game_y - dst_rect->y);
  // The caller's target must be back before the next draw, which reads from the overlay's target;
  // a texture cannot be its own source and destination.
  SDL_SetRenderTarget(renderer, previous);
  SDL_SetTextureBlendMode(target, SDL_BLENDMODE_BLEND);
  SDL_SetTextureAlphaModFloat(target, 1.0f);
  SDL_RenderTexture(renderer, target, nullptr, dst_rect);
  SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
}

// Has to run while the renderer still exists, because SDL frees a renderer's textures along with
// it.
void present_destroy(PresentationState* state) {
  SDL_Texture* all[] = {state->game_prescale,      state->game_scanlines,     state->mask,
                        state->glow[0],            state->glow[1],            state->glow[2],
                        state->glow[3],            state->glow[4],            state->glow[5],
                        state->launcher_prescale,  state->launcher_scanlines, state->overlay_target,
                        state->overlay_prescale,   state->overlay_scanlines};
  for (SDL_Texture* t : all) {
    if (t != nullptr) SDL_DestroyTexture(t);
  }
  // Zeroing drops the pointers along with the stored sizes, keys and game position, so a second
  // call finds nothing to destroy.
  std::memset(static_cast<void*>(state), 0, sizeof(*state));
}
