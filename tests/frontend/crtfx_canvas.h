// Drawing the presentation functions into a render target of a chosen size
// and reading it back, on whichever renderer a test has (SDL's software
// renderer, or opengl under Xvfb). Inside a target the render output is the
// target's own size, as it is for the options menu's overlay.
#pragma once
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

#include "frontend/crtfx.h"
#include "frontend/present.h"

struct CrtPixels {
  int w = 0;
  int h = 0;
  std::vector<uint32_t> argb;
  uint32_t at(int x, int y) const { return argb[static_cast<size_t>(y) * w + x]; }
};

inline int crt_red(uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
inline int crt_green(uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
inline int crt_blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

// The bound render target read back as ARGB (empty on failure).
inline CrtPixels crt_read_bound(SDL_Renderer* renderer) {
  CrtPixels out;
  SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
  if (read == nullptr) return out;
  SDL_Surface* argb = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ARGB8888);
  SDL_DestroySurface(read);
  if (argb == nullptr) return out;
  out.w = argb->w;
  out.h = argb->h;
  for (int y = 0; y < argb->h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(argb->pixels) + y * argb->pitch);
    out.argb.insert(out.argb.end(), row, row + argb->w);
  }
  SDL_DestroySurface(argb);
  return out;
}

// A w x h texture with the given pixels (a grey fill when pixels is null).
inline SDL_Texture* crt_texture(SDL_Renderer* renderer, int w, int h, const uint32_t* pixels, uint32_t fill) {
  SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (t == nullptr) return nullptr;
  std::vector<uint32_t> own;
  if (pixels == nullptr) {
    own.assign(static_cast<size_t>(w) * h, fill);
    pixels = own.data();
  }
  SDL_UpdateTexture(t, nullptr, pixels, w * 4);
  return t;
}

inline uint32_t crt_grey(int g) {
  const uint32_t v = static_cast<uint32_t>(g);
  return 0xFF000000u | v << 16 | v << 8 | v;
}

// SDL's software renderer over a small surface; the checks draw into targets.
struct CrtSoftwareRenderer {
  SDL_Surface* surface = SDL_CreateSurface(16, 16, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  ~CrtSoftwareRenderer() {
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (surface != nullptr) SDL_DestroySurface(surface);
  }
};

// A render target standing in for the window: bound while the record lives.
struct CrtWindow {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* target = nullptr;
  SDL_Texture* previous = nullptr;
  CrtWindow(SDL_Renderer* r, int w, int h) : renderer(r) {
    target = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    previous = SDL_GetRenderTarget(r);
    if (target != nullptr) SDL_SetRenderTarget(r, target);
  }
  ~CrtWindow() {
    SDL_SetRenderTarget(renderer, previous);
    if (target != nullptr) SDL_DestroyTexture(target);
  }
  CrtPixels read() const { return crt_read_bound(renderer); }
};

inline DisplaySettings crt_settings(int crt, int brightness, int filter, int aspect, int integer) {
  DisplaySettings d{};
  d.crt = crt;
  d.crt_brightness = brightness;
  d.filter = filter;
  d.aspect = aspect;
  d.integer_scale = integer;
  return d;
}

// A game frame of src_w x src_h (grey, or the given pixels) presented at
// scale 1 into a w x h window, read back.
inline CrtPixels crt_present_game(SDL_Renderer* renderer, PresentationState* state, int w, int h, int src_w,
                                  int src_h, const uint32_t* pixels, uint32_t fill, const DisplaySettings& settings,
                                  int clocks_per_pixel = 4) {
  SDL_Texture* texture = crt_texture(renderer, src_w, src_h, pixels, fill);
  if (texture == nullptr) return {};
  CrtWindow window(renderer, w, h);
  if (window.target == nullptr) {
    SDL_DestroyTexture(texture);
    return {};
  }
  present_game_frame(state, renderer, texture, src_w, src_h, 1, clocks_per_pixel, &settings);
  CrtPixels out = window.read();
  SDL_DestroyTexture(texture);
  return out;
}

// The checks that hold on every renderer (within tolerance levels), run on
// the software renderer and on opengl under Xvfb.
void crt_check_scanline_profiles(SDL_Renderer* renderer, int tolerance);
void crt_check_short_rect_keeps_mask(SDL_Renderer* renderer, int tolerance);
void crt_check_glow_readd_without_mask(SDL_Renderer* renderer, int tolerance);
void crt_check_sharp_blocks(SDL_Renderer* renderer);
