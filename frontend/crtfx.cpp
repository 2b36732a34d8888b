// CRT effects: the pattern textures, the mask tiling and the glow chain.
#include "frontend/crtfx.h"

#include <SDL3/SDL.h>

#include <cstdlib>

namespace {

// The mask texture holds a whole number of cells of every kind and scale, so
// that far fewer tiles are drawn where the renderer cannot wrap a texture
// (the software renderer draws every tile on its own). The picture is the
// same as tiling one cell.
constexpr int kPatternTile = 48;

// Turns the setting into a table index: 1 stays 1 and any other value becomes 0, so the brightness
// tables are read only at entries 0 and 1.
int brightness_of(const DisplaySettings* settings) { return settings->crt_brightness == 1 ? 1 : 0; }

// Packs one ARGB8888 pixel with full alpha. Each channel must be 0 to 255, as a larger one would
// spill into its neighbour: opaque(1, 2, 3) is $FF010203.
uint32_t opaque(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// Adding d - 1 before the division rounds up: 135 halved twice is (135 + 3) / 4 = 34. A size of 0
// gives 1, so a texture made from the result always has pixels.
int ceil_half(int v, int times) {
  // ceil(v / 2^times), at least 1
  const int d = 1 << times;
  const int r = (v + d - 1) / d;
  return r < 1 ? 1 : r;
}

// Takes the address of the owner's pointer so that it can be nulled as well; a second call on the
// same pointer then does nothing.
void destroy(SDL_Texture** texture) {
  if (*texture != nullptr) SDL_DestroyTexture(*texture);
  *texture = nullptr;
}

// Blend mode and modulation stay with a texture between draws, so the glow helpers call this after
// a draw to keep their settings out of the next one.
void reset_texture(SDL_Texture* texture) {
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureAlphaModFloat(texture, 1.0f);
  SDL_SetTextureColorModFloat(texture, 1.0f, 1.0f, 1.0f);
}

// Clears the whole bound target and leaves the draw colour black. A caller that needs the old
// colour has to save it first, as crtfx_draw_glow does.
void clear_black(SDL_Renderer* renderer) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
}

// One step of the glow chain: from's region into to's region, with to
// cleared to opaque black first.
void glow_step(SDL_Renderer* renderer, SDL_Texture* from, const SDL_FRect* from_region, SDL_Texture* to,
               const SDL_FRect* to_region) {
  // The target stays bound on return, which the squaring step in crtfx_draw_glow relies on. from
  // must have blend mode NONE for a plain copy.
  SDL_SetRenderTarget(renderer, to);
  clear_black(renderer);
  SDL_RenderTexture(renderer, from, from_region, to_region);
}

// Adds from's region into the bound target's region at alpha 0.5.
void glow_add_half(SDL_Renderer* renderer, SDL_Texture* from, const SDL_FRect* from_region,
                   const SDL_FRect* to_region) {
  // ADD scales the source by its alpha, so a source value of 100 adds 50 to what is already there,
  // and sums past full brightness are clamped.
  SDL_SetTextureBlendMode(from, SDL_BLENDMODE_ADD);
  SDL_SetTextureAlphaModFloat(from, 0.5f);
  SDL_RenderTexture(renderer, from, from_region, to_region);
  reset_texture(from);
}

// Draws from's region into the bound target's region with its colour halved.
void glow_draw_half(SDL_Renderer* renderer, SDL_Texture* from, const SDL_FRect* from_region,
                    const SDL_FRect* to_region) {
  // The halving goes through the colour because blend mode NONE writes the source colour without
  // weighing it by alpha. It replaces what is in the region, so it has to come before
  // glow_add_half.
  SDL_SetTextureColorModFloat(from, 0.5f, 0.5f, 0.5f);
  SDL_RenderTexture(renderer, from, from_region, to_region);
  reset_texture(from);
}

// The six targets, recreated together when T1's size changes; false when any
// is missing.
bool keep_glow_targets(PresentationState* state, SDL_Renderer* renderer, int out_w, int out_h) {
  // T1 is half the output, rounded up and at least 1. The stored size of 0 therefore never
  // matches, and a failed build is tried again on the next call.
  const int t1w = ceil_half(out_w, 1), t1h = ceil_half(out_h, 1);
  bool complete = state->glow_w == t1w && state->glow_h == t1h;
  for (SDL_Texture* t : state->glow) complete = complete && t != nullptr;
  if (complete) return true;
  for (SDL_Texture*& t : state->glow) destroy(&t);
  state->glow_w = state->glow_h = 0;
  // T1, then halves: T2 = T1 / 2, T3 and T4 = T1 / 4, T5 = T1 / 8, T6 = T1 / 16.
  const int shifts[kGlowTargets] = {0, 1, 2, 2, 3, 4};
  // For a 1920 x 1080 output T1 is 960 x 540, T2 480 x 270, T3 and T4 240 x 135, T5 120 x 68 and
  // T6 60 x 34; the last two heights are rounded up from 67.5 and 33.75.
  for (int i = 0; i < kGlowTargets; ++i) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                       ceil_half(t1w, shifts[i]), ceil_half(t1h, shifts[i]));
    if (t == nullptr) {
      // All or nothing: the targets already made are freed too, and their pointers nulled, so no
      // partial chain is left behind.
      for (SDL_Texture*& made : state->glow) destroy(&made);
      return false;
    }
    // Linear filtering does the blurring: each step down mixes neighbouring pixels and each step
    // up smooths between them.
    SDL_SetTextureScaleMode(t, SDL_SCALEMODE_LINEAR);
    state->glow[i] = t;
  }
  // The size is stored only once every target exists, since it is what marks the set as complete.
  state->glow_w = t1w;
  state->glow_h = t1h;
  return true;
}

// Scale is 1 or 2 and brightness 0 or 1, so the last two terms fill 0 to 3 and no two combinations
// share a key: scale 2 at brightness 1 gives kind * 4 + 3.
int mask_key(MaskKind kind, int scale, int brightness) { return kind * 4 + (scale - 1) * 2 + brightness; }

// Returns the cached mask while kind, scale and brightness stay the same, and otherwise builds a
// new one. The state owns the texture; a later call with another key destroys it, so callers must
// not hold on to it.
SDL_Texture* keep_mask(PresentationState* state, SDL_Renderer* renderer, MaskKind kind, int scale, int brightness) {
  const int key = mask_key(kind, scale, brightness);
  if (state->mask != nullptr && state->mask_key == key) return state->mask;
  destroy(&state->mask);
  state->mask_key = 0;
  uint32_t* pixels = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * kPatternTile * kPatternTile));
  if (pixels == nullptr) return nullptr;
  int cw = 0, ch = 0;
  crtfx_mask_cell(kind, &cw, &ch);
  for (int y = 0; y < kPatternTile; ++y) {
    for (int x = 0; x < kPatternTile; ++x) {
      // Dividing by scale repeats each texel, and the remainder restarts the cell. With a 6-wide
      // cell at scale 2, x = 11 gives column 5 and x = 12 column 0 again.
      pixels[y * kPatternTile + x] = crtfx_mask_texel(kind, brightness, (x / scale) % cw, (y / scale) % ch);
    }
  }
  state->mask = crtfx_make_pattern_texture(renderer, kPatternTile, kPatternTile, pixels, SDL_SCALEMODE_NEAREST);
  std::free(pixels);
  // After a failure the key stays 0 and the mask null, so the next call builds it again.
  if (state->mask != nullptr) state->mask_key = key;
  return state->mask;
}

// Same caching as keep_mask, but the texture and its key belong to the caller. The texture is one
// pixel wide, with kScanlineRows rows for each source line, and is stretched over the picture when
// drawn.
SDL_Texture* keep_scanlines(SDL_Renderer* renderer, SDL_Texture** texture, int32_t* key, int lines, int brightness) {
  // Brightness takes the lowest bit, so each pair has its own key: 240 lines at brightness 1 give
  // 481.
  const int want = lines * 2 + brightness;  // lines >= 1, so never 0
  if (*texture != nullptr && *key == want) return *texture;
  destroy(texture);
  *key = 0;
  const int rows = kScanlineRows * lines;
  uint32_t* pixels = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * static_cast<size_t>(rows)));
  if (pixels == nullptr) return nullptr;
  for (int i = 0; i < rows; ++i) {
    // The profile restarts for every source line. The greys are multiplied into the picture, so a
    // darker grey makes a darker row.
    const uint32_t grey = kScanlineProfile[brightness][i % kScanlineRows];
    pixels[i] = opaque(grey, grey, grey);
  }
  *texture = crtfx_make_pattern_texture(renderer, 1, rows, pixels, SDL_SCALEMODE_LINEAR);
  // SDL_UpdateTexture has copied the pixels by now, so the buffer can go whether or not the
  // texture was made.
  std::free(pixels);
  if (*texture != nullptr) *key = want;
  return *texture;
}

// In C++ the remainder takes the sign of v, so -2 % 6 is -2; adding m and reducing again gives 4.
// m must be positive.
int positive_mod(int v, int m) { return (v % m + m) % m; }

}  // namespace

// Modes without a mask, kCrtScanlines and kCrtGlow among them, fall to the default, as do unknown
// values.
MaskKind crtfx_mask_kind(int32_t crt) {
  switch (crt) {
    case kCrtLinesMask:
    case kCrtGlowMask:
      return kMaskAperture;
    case kCrtSlotMask:
    case kCrtGlowSlot:
      return kMaskSlot;
    case kCrtShadowMask:
      return kMaskShadow;
    default:
      return kMaskNone;
  }
}

// The cell is the repeat period of crtfx_mask_texel, so the two must change together. The aperture
// pattern does not vary with y and needs one row. kMaskNone has no cell of its own, and
// crtfx_draw_patterns returns before asking for one.
void crtfx_mask_cell(MaskKind kind, int* w, int* h) {
  *w = kind == kMaskAperture ? 3 : 6;
  *h = kind == kMaskAperture ? 1 : 4;
}

// x and y are unscaled positions inside one cell. The tint picks one of three colours, for
// aperture and slot masks a new one in each column.
uint32_t crtfx_mask_texel(MaskKind kind, int brightness, int x, int y) {
  int tint = x % 3;
  // Each tint is two columns wide here. At x = 0, rows 0 and 1 give tint 0, while rows 2 and 3
  // give (0 + 3) / 2 = 1; there tint 0 starts at x = 3.
  if (kind == kMaskShadow) tint = ((x + 3 * (y / 2)) % 6) / 2;  // pairs of rows shifted by 3 columns
  const uint8_t* c = kMaskColours[brightness][tint];
  uint32_t r = c[0], g = c[1], b = c[2];
  if (kind == kMaskSlot && ((y == 3 && x < 3) || (y == 1 && x >= 3))) {
    // The slot's dark gap, staggered between the two halves of the cell.
    const float f = kSlotFactor[brightness];
    // Adding 0.5 before the cast rounds to the nearest whole value instead of down.
    r = static_cast<uint32_t>(static_cast<float>(r) * f + 0.5f);
    g = static_cast<uint32_t>(static_cast<float>(g) * f + 0.5f);
    b = static_cast<uint32_t>(static_cast<float>(b) * f + 0.5f);
  }
  return opaque(r, g, b);
}

// pixels holds w * h packed ARGB values. The caller owns the returned texture; null means that
// creation or upload failed, and nothing is left allocated.
SDL_Texture* crtfx_make_pattern_texture(SDL_Renderer* renderer, int w, int h, const uint32_t* pixels,
                                        SDL_ScaleMode scale_mode) {
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (texture == nullptr) return nullptr;
  if (!SDL_UpdateTexture(texture, nullptr, pixels, w * static_cast<int>(sizeof(uint32_t)))) {
    SDL_DestroyTexture(texture);
    return nullptr;
  }
  // MOD multiplies the texture into what is already drawn: white leaves a pixel alone and black
  // puts it out, so a pattern can only darken.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_MOD);
  SDL_SetTextureScaleMode(texture, scale_mode);
  return texture;
}

// Stretches the whole texture over the top left w x h of target, using the blend and scale modes
// the texture has at the time. The previous target is bound again at the end, but the draw colour
// stays black.
void crtfx_draw_into(SDL_Renderer* renderer, SDL_Texture* texture, SDL_Texture* target, int w, int h) {
  SDL_Texture* previous = SDL_GetRenderTarget(renderer);
  SDL_SetRenderTarget(renderer, target);
  clear_black(renderer);
  const SDL_FRect whole{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)};
  SDL_RenderTexture(renderer, texture, nullptr, &whole);
  SDL_SetRenderTarget(renderer, previous);
}

// Keeps one render target in the caller's variables and remakes it only when the size changes. An
// unchanged target keeps its picture; a new one has undefined contents and must be drawn in full.
// scale_mode counts only when the target is made.
SDL_Texture* crtfx_keep_target(SDL_Renderer* renderer, SDL_Texture** target, int32_t* target_w, int32_t* target_h,
                               int w, int h, SDL_ScaleMode scale_mode) {
  if (*target != nullptr && *target_w == w && *target_h == h) return *target;
  destroy(target);
  *target_w = *target_h = 0;
  // An empty size frees the old target and leaves none, with the stored size at 0.
  if (w <= 0 || h <= 0) return nullptr;
  *target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (*target == nullptr) return nullptr;
  SDL_SetTextureScaleMode(*target, scale_mode);
  // With NONE, drawing this target elsewhere copies its pixels instead of mixing them by alpha.
  SDL_SetTextureBlendMode(*target, SDL_BLENDMODE_NONE);
  *target_w = w;
  *target_h = h;
  return *target;
}

void crtfx_apply(PresentationState* state, SDL_Renderer* renderer, SDL_Texture* image, const SDL_FRect* src_rect,
                 const SDL_FRect* dst_rect, int source_lines, const DisplaySettings* settings,
                 SDL_Texture** scanline_texture, int32_t* scanline_key, float anchor_x, float anchor_y) {
  const int32_t crt = settings->crt;
  // Relies on the order of the kCrt values: the effects run from kCrtScanlines to kCrtGlowSlot,
  // and those from kCrtGlow on also glow. Anything outside the range draws nothing.
  if (crt < kCrtScanlines || crt > kCrtGlowSlot) return;
  crtfx_draw_patterns(state, renderer, dst_rect, source_lines, settings, scanline_texture, scanline_key, anchor_x,
                      anchor_y);
  // The patterns darken the picture; part of the image added back restores
  // its brightness.
  const float alpha = kReaddAlpha[brightness_of(settings)] * (crt >= kCrtGlow ? 0.5f : 1.0f);
  // A pixel p under pattern factor m ends as p * m + p * alpha: with m = 0.5 and alpha = 0.3, 200
  // becomes 100 + 60 = 160. Glow modes add only half as much here because the glow brings light of
  // its own.
  SDL_SetTextureBlendMode(image, SDL_BLENDMODE_ADD);
  SDL_SetTextureAlphaModFloat(image, alpha);
  SDL_RenderTexture(renderer, image, src_rect, dst_rect);
  // The image leaves with blend mode NONE and full alpha, whatever it had before.
  SDL_SetTextureBlendMode(image, SDL_BLENDMODE_NONE);
  SDL_SetTextureAlphaModFloat(image, 1.0f);
  if (crt >= kCrtGlow) crtfx_draw_glow(state, renderer, image, src_rect, dst_rect, settings);
}

void crtfx_draw_patterns(PresentationState* state, SDL_Renderer* renderer, const SDL_FRect* dst_rect,
                         int source_lines, const DisplaySettings* settings, SDL_Texture** scanline_texture,
                         int32_t* scanline_key, float anchor_x, float anchor_y) {
  const int brightness = brightness_of(settings);
  // Scanlines need at least three output rows per source line, so 240 lines need a height of 720.
  // On a smaller picture they are left out, but the mask is still drawn.
  if (source_lines > 0 && dst_rect->h >= 3.0f * static_cast<float>(source_lines)) {
    SDL_Texture* lines = keep_scanlines(renderer, scanline_texture, scanline_key, source_lines, brightness);
    if (lines != nullptr) SDL_RenderTexture(renderer, lines, nullptr, dst_rect);
  }
  const MaskKind kind = crtfx_mask_kind(settings->crt);
  if (kind == kMaskNone) return;
  // Inside a render target (the options menu's overlay) the render output is
  // the target's own size, so the doubling follows that target's height.
  int out_w = 0, out_h = 0;
  SDL_GetCurrentRenderOutputSize(renderer, &out_w, &out_h);
  int scale = 1;
  // Only slot and shadow masks double on tall outputs; the aperture mask stays at scale 1.
  if ((kind == kMaskSlot && out_h >= kSlotDoubleHeight) || (kind == kMaskShadow && out_h >= kShadowDoubleHeight)) {
    scale = 2;
  }
  SDL_Texture* mask = keep_mask(state, renderer, kind, scale, brightness);
  // Without a mask the scanlines already drawn stand alone.
  if (mask == nullptr) return;
  int cw = 0, ch = 0;
  crtfx_mask_cell(kind, &cw, &ch);
  // From here the cell is measured in output pixels, as the offsets below are.
  cw *= scale;
  ch *= scale;
  const int x = static_cast<int>(dst_rect->x), y = static_cast<int>(dst_rect->y);
  // The offset is how far the rectangle starts into a cell counted from the anchor, so areas drawn
  // separately with one anchor share one grid. With x = 100, anchor 3 and a cell of 6 it is 97 % 6
  // = 1; tiling starts at 99, which is 16 whole cells from the anchor.
  const int ox = positive_mod(x - static_cast<int>(anchor_x), cw);
  const int oy = positive_mod(y - static_cast<int>(anchor_y), ch);
  const SDL_FRect tiles{dst_rect->x - static_cast<float>(ox), dst_rect->y - static_cast<float>(oy),
                        dst_rect->w + static_cast<float>(ox), dst_rect->h + static_cast<float>(oy)};
  const bool clip = ox != 0 || oy != 0;
  // The tiles then start left of or above the rectangle, and without the clip the mask would
  // darken pixels outside it.
  if (clip) {
    const SDL_Rect r{x, y, static_cast<int>(dst_rect->w), static_cast<int>(dst_rect->h)};
    SDL_SetRenderClipRect(renderer, &r);
  }
  // At tile scale 1 each mask texel covers one output pixel; the doubling is already in the
  // texture.
  SDL_RenderTextureTiled(renderer, mask, nullptr, 1.0f, &tiles);
  // This turns clipping off altogether, so a clip rectangle set by the caller does not outlast the
  // call.
  if (clip) SDL_SetRenderClipRect(renderer, nullptr);
}

void crtfx_draw_glow(PresentationState* state, SDL_Renderer* renderer, SDL_Texture* image, const SDL_FRect* src_rect,
                     const SDL_FRect* dst_rect, const DisplaySettings* settings) {
  // The render output is the bound target's size inside the overlay target.
  int out_w = 0, out_h = 0;
  // With no usable output size or no complete set of targets the glow is skipped, before any
  // render state has changed.
  if (!SDL_GetCurrentRenderOutputSize(renderer, &out_w, &out_h) || out_w <= 0 || out_h <= 0) return;
  if (!keep_glow_targets(state, renderer, out_w, out_h)) return;
  SDL_Texture** t = state->glow;

  // Target, draw colour and the image's scale mode are saved here because the chain changes all
  // three.
  SDL_Texture* previous = SDL_GetRenderTarget(renderer);
  uint8_t cr = 0, cg = 0, cb = 0, ca = 0;
  SDL_GetRenderDrawColor(renderer, &cr, &cg, &cb, &ca);
  SDL_ScaleMode image_mode = SDL_SCALEMODE_LINEAR;
  SDL_GetTextureScaleMode(image, &image_mode);

  // The chain uses only the top left of each target, sized from the picture and capped at T1. A
  // 1440 x 1080 picture gives r1 720 x 540, r4 180 x 135 and r16 45 x 33.75; the fractions fit
  // because texture sizes are rounded up.
  const float b = SDL_min(dst_rect->w / 2.0f, static_cast<float>(state->glow_w));
  const float c = SDL_min(dst_rect->h / 2.0f, static_cast<float>(state->glow_h));
  const SDL_FRect r1{0.0f, 0.0f, b, c}, r2{0.0f, 0.0f, b / 2, c / 2}, r4{0.0f, 0.0f, b / 4, c / 4},
      r8{0.0f, 0.0f, b / 8, c / 8}, r16{0.0f, 0.0f, b / 16, c / 16};

  // The image at half size.
  SDL_SetRenderTarget(renderer, t[0]);
  clear_black(renderer);
  SDL_SetTextureScaleMode(image, SDL_SCALEMODE_LINEAR);
  SDL_SetTextureBlendMode(image, SDL_BLENDMODE_BLEND);
  SDL_SetTextureAlphaModFloat(image, 1.0f);
  SDL_RenderTexture(renderer, image, src_rect, &r1);
  SDL_SetTextureBlendMode(image, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(image, image_mode);
  // Every target must be back at NONE and full modulation here, or the steps below would blend
  // instead of copy.
  for (SDL_Texture* target : state->glow) reset_texture(target);

  // Down the chain; the quarter image is squared so that only bright parts glow.
  glow_step(renderer, t[0], &r1, t[1], &r2);
  glow_step(renderer, t[1], &r2, t[2], &r4);
  // T4 gets its own copy of the quarter image, because T3 cannot be both the source and the target
  // of the multiplication that follows.
  glow_step(renderer, t[2], &r4, t[3], &r4);
  SDL_SetTextureBlendMode(t[2], SDL_BLENDMODE_MOD);
  // T4 is still bound, so this multiplies the copy by its equal: of 255, a value of 200 falls to
  // about 157, but 50 falls to about 10.
  SDL_RenderTexture(renderer, t[2], &r4, &r4);
  SDL_SetTextureBlendMode(t[2], SDL_BLENDMODE_NONE);
  glow_step(renderer, t[3], &r4, t[4], &r8);
  glow_step(renderer, t[4], &r8, t[5], &r16);

  // Back up: each level is half its own picture and half the blurrier one.
  SDL_SetRenderTarget(renderer, t[1]);
  clear_black(renderer);
  glow_draw_half(renderer, t[4], &r8, &r8);
  glow_add_half(renderer, t[5], &r16, &r8);
  // T1 becomes half of T4 and half of that sum, so T4 weighs 1/2 and T5 and T6 1/4 each. The
  // weights add up to 1, and an evenly lit area keeps its level.
  SDL_SetRenderTarget(renderer, t[0]);
  clear_black(renderer);
  glow_draw_half(renderer, t[3], &r4, &r4);
  glow_add_half(renderer, t[1], &r8, &r4);

  // The caller's target has to be bound again before the glow is added, as the result belongs in
  // the picture and not in the chain.
  SDL_SetRenderTarget(renderer, previous);
  SDL_SetRenderDrawColor(renderer, cr, cg, cb, ca);
  SDL_SetTextureBlendMode(t[0], SDL_BLENDMODE_ADD);
  SDL_SetTextureAlphaModFloat(t[0], kGlowAlpha[brightness_of(settings)]);
  // Only the r4 region of T1 holds the result. Stretching it over the picture, eightfold when the
  // size was not capped, gives the last and widest smoothing.
  SDL_RenderTexture(renderer, t[0], &r4, dst_rect);
  reset_texture(t[0]);
}
