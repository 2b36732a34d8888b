/*
 * Turns one uploaded frame into a displayed image by drawing textured rectangles at the offsets
 * held in g->params. Upload fills the streaming textures and stores their header; assemble then
 * draws the sprite layers into targets of their own, copies the plain frame into the assembled
 * image and stacks sprites and background strips over it, piece by piece. Overlays go onto that
 * image, and the layout copies parts of it into a second target. The order is therefore create,
 * upload, parameters, assemble, overlays, layout, and the last three put the caller's render
 * target back when they have drawn.
 */
#include "frontend/motion_gpu.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "frontend/crtfx.h"
#include "game/enhancement_state.h"
#include "picture/motion_image.h"
#include "picture/view_layout.h"

namespace {

// Nearest scaling keeps each texel a sharp block at the integer factors. Null when SDL cannot make
// the texture; the caller has to check.
SDL_Texture* streaming(SDL_Renderer* r, int w, int h) {
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (t != nullptr) SDL_SetTextureScaleMode(t, SDL_SCALEMODE_NEAREST);
  return t;
}

// Clears the pointer as well, so a second call on the same slot does nothing.
void destroy(SDL_Texture** t) {
  if (*t != nullptr) SDL_DestroyTexture(*t);
  *t = nullptr;
}

// A render target of w x h kept while its size stays; null when it cannot
// be had, a size past the renderer's largest texture included.
SDL_Texture* target(GpuMotion* g, SDL_Texture** t, int32_t* tw, int32_t* th, int32_t w, int32_t h) {
  if (*t != nullptr && *tw == w && *th == h) return *t;
  // The default of 0 stands for a renderer that reports no limit; the size check is then skipped.
  const int64_t max = SDL_GetNumberProperty(SDL_GetRendererProperties(g->renderer),
                                            SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0);
  // The old texture goes too and its recorded size becomes 0, so the slot never pairs a stale
  // texture with a size it does not have.
  if (max > 0 && (w > max || h > max)) {
    destroy(t);
    *tw = *th = 0;
    return nullptr;
  }
  return crtfx_keep_target(g->renderer, t, tw, th, w, h, SDL_SCALEMODE_NEAREST);
}

SDL_FRect frect(int32_t x, int32_t y, int32_t w, int32_t h) {
  return SDL_FRect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
}

// Sprite layers are cleared with alpha 0, so that only drawn sprites cover anything; the finished
// images are cleared with 255 and start as opaque black.
void clear(SDL_Renderer* r, uint8_t alpha) {
  SDL_SetRenderDrawColor(r, 0, 0, 0, alpha);
  SDL_RenderClear(r);
}

int32_t clamp(int32_t v, int32_t limit) { return v < -limit ? -limit : (v > limit ? limit : v); }

}  // namespace

// The record is overwritten without being read, so it must not hold live textures: their pointers
// would be lost. Call motion_gpu_destroy first when reusing one.
int32_t motion_gpu_create(GpuMotion* g, SDL_Renderer* r) {
  std::memset(static_cast<void*>(g), 0, sizeof *g);
  g->uploaded.frame = -1;
  g->renderer = r;
  // Colour stays; the destination's alpha is multiplied by 1 - source alpha.
  g->erase_blend = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                              SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                              SDL_BLENDOPERATION_ADD);
  g->keep_blend = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                             SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  g->frame = streaming(r, kGpuFrameWidth, kGpuFrameHeight);
  g->strips = streaming(r, kGpuStripWidth, kGpuStripRows);
  g->cells = streaming(r, kGpuCellsWidth, kGpuCellsHeight);
  g->masks = streaming(r, kGpuMaskAtlasWidth, kGpuMaskAtlasHeight);
  const bool all = g->frame != nullptr && g->strips != nullptr && g->cells != nullptr && g->masks != nullptr;
  // SDL_SetTextureBlendMode returns false for a custom blend the renderer does not support, so
  // these calls are also the test for support.
  g->usable = all && SDL_SetTextureBlendMode(g->cells, g->erase_blend) &&
                      SDL_SetTextureBlendMode(g->masks, g->erase_blend) &&
                      SDL_SetTextureBlendMode(g->strips, g->keep_blend)
                  ? 1
                  : 0;
  if (!g->usable) {
    motion_gpu_destroy(g);
    return 0;
  }
  return 1;
}

// Must run while the renderer still exists, because SDL frees a renderer's textures together with
// it. The renderer pointer is zeroed too, so the record needs motion_gpu_create before it can draw
// again.
void motion_gpu_destroy(GpuMotion* g) {
  for (SDL_Texture** t : {&g->frame, &g->strips, &g->cells, &g->layers[0], &g->layers[1], &g->layers[2],
                          &g->layers[3], &g->assembled, &g->laid_out, &g->masks, &g->overlays}) {
    destroy(t);
  }
  std::memset(static_cast<void*>(g), 0, sizeof *g);
  g->uploaded.frame = -1;
}

void motion_gpu_upload(GpuMotion* g, const GpuMotionLayers* L) {
  // Stored before the early return: a header that is not built makes motion_gpu_assemble refuse,
  // instead of drawing the previous slot's textures under the new frame.
  g->uploaded = L->header;
  ++g->uploads;
  if (!L->header.built || !g->usable) return;
  const GpuMotionHeader& h = L->header;
  const SDL_Rect frame{0, 0, h.width, h.height};
  SDL_UpdateTexture(g->frame, &frame, L->frame_pixels, h.width * static_cast<int>(sizeof(uint32_t)));
  if (L->strip_rows > 0) {
    // Without window planes only plane 0 is copied, the leftmost kGpuStripPlaneWidth columns. The
    // pitch stays that of the full strip width, since the source rows are that long in both cases.
    const SDL_Rect strips{0, 0, h.window_planes ? kGpuStripWidth : kGpuStripPlaneWidth, L->strip_rows};
    SDL_UpdateTexture(g->strips, &strips, L->strip_pixels, kGpuStripWidth * static_cast<int>(sizeof(uint32_t)));
  }
  SDL_UpdateTexture(g->cells, nullptr, L->cell_pixels, kGpuCellsWidth * static_cast<int>(sizeof(uint32_t)));
  // With no masks the texture keeps its old texels; they are not drawn, because the mask loop runs
  // only up to mask_count.
  if (h.mask_count > 0) {
    SDL_UpdateTexture(g->masks, nullptr, L->mask_pixels, kGpuMaskAtlasWidth * static_cast<int>(sizeof(uint32_t)));
  }
}

// Draws back to front into layer k and leaves that layer as the render target, so the caller has
// to restore its own. It reads g->uploaded and g->params, which must belong to the same frame, and
// g->layers[k] must already have the output size.
void motion_gpu_draw_sprite_layer(GpuMotion* g, int32_t k, int32_t a, int32_t b) {
  SDL_Renderer* r = g->renderer;
  SDL_SetRenderTarget(r, g->layers[k]);
  clear(r, 0);
  const GpuMotionHeader& h = g->uploaded;
  const MotionParams& p = g->params;
  // The camera offset is rounded once, in output pixels, and shared by all masks of the layer, so
  // they shift together by the same whole amount.
  const int32_t cam_x = motion_nearest(a * p.cam_dx);
  const int32_t cam_y = motion_nearest(b * p.cam_dy);
  const int32_t masks = h.mask_count < 0 ? 0 : (h.mask_count > kGpuMaxMasks ? kGpuMaxMasks : h.mask_count);
  // From the highest SAT index down: a mask goes in just before the first
  // sprite below its bound, so it removes only sprites at or above it.
  for (int32_t n = 63; n >= -1; --n) {
    for (int32_t j = 0; j < masks; ++j) {
      const OcclusionMask& m = h.masks[j];
      if (!p.mask_used[j] || m.sat_bound != n + 1) continue;
      const int32_t w = m.width < 0 ? 0 : (m.width > 16 ? 16 : m.width);
      const int32_t mh = m.height < 0 ? 0 : (m.height > 32 ? 32 : m.height);
      // Masks sit 32 texels apart in the atlas, while the clamps above allow at most 16 x 32 of
      // each slot to be read.
      const SDL_FRect src = frect(32 * j, 0, w, mh);
      const SDL_FRect dst = frect(motion_nearest(a * static_cast<double>(m.x)) + a * h.line_start - cam_x,
                                  motion_nearest(b * static_cast<double>(m.y)) - b * h.sprite_line_offset - cam_y,
                                  a * w, b * mh);
      SDL_RenderTexture(r, g->masks, &src, &dst);
    }
    if (n < 0 || !h.has_pixels[n] || p.sprite_hidden[n]) continue;
    // A sprite outside layer k is still drawn, but with the erase blend, so it cuts its shape out
    // of the sprites under it. If sprite 3 is behind the background and overlaps sprite 8 in
    // front, layer 1 loses the overlap; otherwise sprite 8 would wrongly appear over sprite 3.
    const bool belongs = k == 0 || (k == 1 && h.priority[n]) || (k == 2 && h.window_sprite[n]) ||
                         (k == 3 && h.window_sprite[n] && h.priority[n]);
    SDL_SetTextureBlendMode(g->cells, belongs ? SDL_BLENDMODE_BLEND : g->erase_blend);
    // The cells lie eight to a row: sprite 19 is in column 3 of row 2.
    const SDL_FRect src = frect((n % 8) * kGpuCellWidth, (n / 8) * kGpuCellHeight, h.sprite_width[n],
                                h.sprite_height[n]);
    // The parameters' positions already carry the camera for sprites that
    // follow it: no camera term here, unlike the masks.
    const SDL_FRect dst = frect(motion_nearest(a * p.sprite_x[n]) + a * h.line_start,
                                motion_nearest(b * p.sprite_y[n]) - b * h.sprite_line_offset, a * h.sprite_width[n],
                                b * h.sprite_height[n]);
    SDL_RenderTexture(r, g->cells, &src, &dst);
  }
  SDL_SetTextureBlendMode(g->cells, g->erase_blend);
}

namespace {

// Moves the source rectangle rather than the destination, so the piece keeps its place on screen
// while its background slides inside it. piece->run must be a valid run index, and a and b must
// not be 0, since both divide below.
void draw_strip(GpuMotion* g, const GpuPiece* piece, int32_t plane, int32_t a, int32_t b, const SDL_FRect* dst,
                SDL_BlendMode blend) {
  const GpuRun& run = g->uploaded.runs[piece->run];
  // The strip's margin is 17 pixels: offsets stop at 16.
  const int32_t dx = clamp(motion_nearest(a * g->params.line_dx[piece->first_line]), 16 * a);
  const int32_t dy = clamp(motion_nearest(b * g->params.line_dy[piece->first_line]), 16 * b);
  // The shift is a whole number of output pixels divided by the factor: with a = 4 and line_dx =
  // 2.5, dx is 10 and the source moves 2.5 texels. The planes lie side by side, hence the plane *
  // kGpuStripPlaneWidth term.
  const SDL_FRect src{
      static_cast<float>(plane * kGpuStripPlaneWidth + piece->x0 - run.line_start + kGpuStripMargin) +
          static_cast<float>(dx) / static_cast<float>(a),
      static_cast<float>(run.strip_row + (piece->first_line - run.first_line) + kGpuStripMargin) +
          static_cast<float>(dy) / static_cast<float>(b),
      static_cast<float>(piece->x1 - piece->x0), static_cast<float>(piece->end_line - piece->first_line)};
  SDL_SetTextureBlendMode(g->strips, blend);
  SDL_RenderTexture(g->renderer, g->strips, &src, dst);
}

}  // namespace

// Does not check the piece's run; motion_gpu_assemble calls it only for runs within run_count.
void motion_gpu_draw_bg_run(GpuMotion* g, const GpuPiece* piece, int32_t plane, int32_t a, int32_t b,
                            const SDL_FRect* dst) {
  draw_strip(g, piece, plane, a, b, dst, SDL_BLENDMODE_BLEND);
}

int32_t motion_gpu_assemble(GpuMotion* g, const FrameSnapshot* s, int32_t a, int32_t b) {
  const GpuMotionHeader& h = g->uploaded;
  // The frame comparison keeps textures of one frame from being drawn for the snapshot of another.
  if (!g->usable || !h.built || s->frame != h.frame || a <= 0 || b <= 0) {
    ++g->refused;
    return 0;
  }
  const int32_t w = a * h.width;
  const int32_t ht = b * h.height;
  int32_t lw = g->layer_width, lh = g->layer_height;
  bool ok = target(g, &g->assembled, &g->assembled_width, &g->assembled_height, w, ht) != nullptr;
  for (int32_t k = 0; k < 4 && ok; ++k) {
    // The four layers share one recorded size, and target writes the new size through lw and lh.
    // Reloading the old size on each pass matters: otherwise layer 1 would seem to fit already and
    // be returned at its old size.
    lw = g->layer_width;
    lh = g->layer_height;
    ok = target(g, &g->layers[k], &lw, &lh, w, ht) != nullptr;
  }
  if (!ok) {
    // After a failure the layers may differ in size. A recorded size of 0 matches no real request,
    // so the next call does not take one of them as fitting.
    g->layer_width = g->layer_height = 0;
    ++g->refused;
    return 0;
  }
  g->layer_width = w;
  g->layer_height = ht;
  SDL_Renderer* r = g->renderer;
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  // With no pieces nothing is stacked over the frame, so the image is simply the scaled frame.
  const int32_t layers = h.piece_count == 0 ? 0 : (h.window_planes ? 4 : 2);
  for (int32_t k = 0; k < layers; ++k) motion_gpu_draw_sprite_layer(g, k, a, b);
  const int32_t pieces = h.piece_count < 0 ? 0 : (h.piece_count > kGpuMaxPieces ? kGpuMaxPieces : h.piece_count);
  if (layers == 4) {
    // The window sprites' layer goes over window cells only: elsewhere one
    // behind the background would show over it. Plane 1 is opaque exactly
    // on window cells.
    SDL_SetRenderTarget(r, g->layers[2]);
    for (int32_t i = 0; i < pieces; ++i) {
      const GpuPiece& piece = h.pieces[i];
      // Skipping leaves the layer uncut there, which does not show: the stacking below uses layer
      // 2 only for pieces with sprites on and a valid run.
      if (!piece.sprites_on || piece.run < 0 || piece.run >= h.run_count) continue;
      const SDL_FRect rect = frect(a * piece.x0, b * piece.first_line, a * (piece.x1 - piece.x0),
                                   b * (piece.end_line - piece.first_line));
      draw_strip(g, &piece, 1, a, b, &rect, g->keep_blend);
    }
  }
  SDL_SetRenderTarget(r, g->assembled);
  clear(r, 255);
  const SDL_FRect frame_src = frect(0, 0, h.width, h.height);
  const SDL_FRect whole = frect(0, 0, w, ht);
  // Copied without blending as the base, so places that no piece covers still show the frame as it
  // was uploaded.
  SDL_SetTextureBlendMode(g->frame, SDL_BLENDMODE_NONE);
  SDL_RenderTexture(r, g->frame, &frame_src, &whole);
  for (int32_t k = 0; k < layers; ++k) SDL_SetTextureBlendMode(g->layers[k], SDL_BLENDMODE_BLEND);
  // Order decides what hides what. Layer 0 holds all sprites, plane 0 then covers those behind the
  // background, and layer 1 draws the front ones again. Planes 1 and 2 do the same for window
  // sprites with layers 2 and 3. Source and destination are the same rectangle because the layers
  // already have output size.
  for (int32_t i = 0; i < pieces; ++i) {
    const GpuPiece& piece = h.pieces[i];
    const SDL_FRect rect = frect(a * piece.x0, b * piece.first_line, a * (piece.x1 - piece.x0),
                                 b * (piece.end_line - piece.first_line));
    const bool run = piece.run >= 0 && piece.run < h.run_count;
    if (piece.sprites_on) SDL_RenderTexture(r, g->layers[0], &rect, &rect);
    if (run) motion_gpu_draw_bg_run(g, &piece, 0, a, b, &rect);
    if (piece.sprites_on) SDL_RenderTexture(r, g->layers[1], &rect, &rect);
    if (h.window_planes && run) {
      motion_gpu_draw_bg_run(g, &piece, 1, a, b, &rect);
      if (piece.sprites_on) SDL_RenderTexture(r, g->layers[2], &rect, &rect);
      motion_gpu_draw_bg_run(g, &piece, 2, a, b, &rect);
      if (piece.sprites_on) SDL_RenderTexture(r, g->layers[3], &rect, &rect);
    }
  }
  SDL_SetRenderTarget(r, previous);
  ++g->assembled_images;
  return 1;
}

// Uploads all images first and draws them afterwards, so the render target and clip change only
// once. Must follow motion_gpu_assemble, which would otherwise paint over the overlays.
void motion_gpu_draw_overlays(GpuMotion* g, const EnhancementState* e, int32_t a, int32_t b) {
  if (e == nullptr || e->overlays.count <= 0 || g->assembled == nullptr || a <= 0 || b <= 0) return;
  if (g->overlays == nullptr) {
    g->overlays = streaming(g->renderer, kOverlayMaxWidth, kOverlayMax * kOverlayMaxHeight);
    if (g->overlays == nullptr) return;
    SDL_SetTextureBlendMode(g->overlays, SDL_BLENDMODE_BLEND);
  }
  const int32_t count = e->overlays.count > kOverlayMax ? kOverlayMax : e->overlays.count;
  int32_t width[kOverlayMax] = {}, height[kOverlayMax] = {};
  for (int32_t i = 0; i < count; ++i) {
    const OverlayImage& o = e->overlays.images[i];
    // Each image has a slot kOverlayMaxHeight rows tall, so a larger one would spill into the
    // next. A skipped image keeps width 0, which the drawing loop takes as its sign to pass over
    // it.
    if (o.width <= 0 || o.height <= 0 || o.width > kOverlayMaxWidth || o.height > kOverlayMaxHeight) continue;
    width[i] = o.width;
    height[i] = o.height;
    const SDL_Rect rect{0, kOverlayMaxHeight * i, o.width, o.height};
    SDL_UpdateTexture(g->overlays, &rect, o.pixels, o.width * static_cast<int>(sizeof(uint32_t)));
  }
  SDL_Renderer* r = g->renderer;
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, g->assembled);
  // Covers console pixels 24 to 311 across and 27 to 154 down; at a = 3 and b = 2 that is 864 x
  // 256 output pixels from (72, 54).
  const SDL_Rect clip{24 * a, 27 * b, 288 * a, 128 * b};
  SDL_SetRenderClipRect(r, &clip);
  for (int32_t i = 0; i < count; ++i) {
    if (width[i] == 0) continue;
    const OverlayImage& o = e->overlays.images[i];
    const int32_t alpha = o.alpha < 0 ? 0 : (o.alpha > 255 ? 255 : o.alpha);
    SDL_SetTextureAlphaMod(g->overlays, static_cast<uint8_t>(alpha));
    const SDL_FRect src = frect(0, kOverlayMaxHeight * i, width[i], height[i]);
    SDL_FRect dst = frect(motion_nearest(a * g->overlay_x[i]), motion_nearest(b * g->overlay_y[i]), a * width[i],
                          b * height[i]);
    if (o.kind == kOverlayPopup && e->popups_squeezed) {
      // Keeps the popup centred across, with its top edge in place: a width of 160 moves right by
      // 20 and becomes 120. The shift uses the full width, so it has to come before the shrink.
      dst.x += 0.125f * dst.w;
      dst.w *= 0.75f;
      dst.h *= 0.75f;
    }
    SDL_RenderTexture(r, g->overlays, &src, &dst);
  }
  SDL_SetTextureAlphaMod(g->overlays, 255);
  // SDL keeps a clip rectangle for each render target, so this must happen while the assembled
  // texture is still the target; otherwise the next assembly would be clipped too.
  SDL_SetRenderClipRect(r, nullptr);
  SDL_SetRenderTarget(r, previous);
}

// The returned texture belongs to the record and is reused by the next call; the caller must not
// destroy it.
SDL_Texture* motion_gpu_apply_layout(GpuMotion* g, const ViewLayout* v, SDL_Texture* top, int32_t top_scale,
                                     int32_t a, int32_t b) {
  if (g->assembled == nullptr || a <= 0 || b <= 0) return nullptr;
  SDL_Texture* out =
      target(g, &g->laid_out, &g->laid_out_width, &g->laid_out_height, a * v->out_width, b * v->out_height);
  if (out == nullptr) return nullptr;
  SDL_Renderer* r = g->renderer;
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, out);
  clear(r, 255);
  // The pan remainder is in quarter pixels: pan_rem_x = 3 at a = 4 moves the source by 3 output
  // pixels. Only the source moves, so the rectangles stay fixed in the result.
  const int32_t px = v->cropped ? motion_nearest(v->pan_rem_x / 4.0 * a) : 0;
  const int32_t py = v->cropped ? motion_nearest(v->pan_rem_y / 4.0 * b) : 0;
  SDL_SetTextureBlendMode(g->assembled, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(g->assembled, SDL_SCALEMODE_NEAREST);
  const int32_t count = v->rect_count < 0 ? 0 : (v->rect_count > kLayoutRectMax ? kLayoutRectMax : v->rect_count);
  for (int32_t i = 0; i < count; ++i) {
    const LayoutRect& q = v->rects[i];
    const SDL_FRect src = frect(px + a * q.src_x, py + b * q.src_y, a * q.width, b * q.height);
    const SDL_FRect dst = frect(a * q.dst_x, b * q.dst_y, a * q.width, b * q.height);
    SDL_RenderTexture(r, g->assembled, &src, &dst);
  }
  if (top != nullptr && top_scale > 0) {
    const SDL_FRect src = frect(0, 0, top_scale * v->out_width, top_scale * v->out_height);
    const SDL_FRect dst = frect(0, 0, a * v->out_width, b * v->out_height);
    SDL_SetTextureBlendMode(top, SDL_BLENDMODE_BLEND);
    SDL_RenderTexture(r, top, &src, &dst);
    // The caller's texture comes back with blending off, whatever mode it had before the call.
    SDL_SetTextureBlendMode(top, SDL_BLENDMODE_NONE);
  }
  SDL_SetRenderTarget(r, previous);
  return out;
}
