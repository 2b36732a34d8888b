/*
 * Redraws a frame's sprites without those of the hero, the boxed objects and the game windows, and
 * supplies an earlier background to go with them. ring_redraw is the per-frame entry: without
 * boxes it only stores VRAM, line states and camera lines for later; with boxes it classifies the
 * SAT entries, adds recent matches from the history and renders the images. The SpriteRing carries
 * the stored frames, flags, history and one render context from call to call. ring_init must come
 * first, and ring_clear forgets the frames without closing the log.
 */
#include "picture/sprite_ring.h"

#include <cstdlib>
#include <cstring>

#include "picture/occlusion.h"
#include "picture/render.h"

namespace {

constexpr int32_t kSplitTop = 25;
constexpr int32_t kSplitBottom = 91;
// The distance between the two probe lines, 91 - 25; keep the three constants in step.
constexpr int32_t kSplitRows = 66;
constexpr uint8_t kHeroKind = 'P';

// All four SAT words must match, so a sprite that moved by one pixel or changed its pattern is a
// different entry.
bool ring_same_entry(const uint16_t* a, const uint16_t* b) { return std::memcmp(a, b, 4 * sizeof(uint16_t)) == 0; }

// The object state the classification reads: 1 the snapshot to draw, 2 the
// displayed one, 0 none.
int32_t ring_object_list(const FrameSnapshot* s, const ObjectSnapshot** o) {
  if (s->objects.mode != kObjectStateNone) {
    *o = &s->objects.snapshot;
    return 1;
  }
  if (s->objects.displayed_valid) {
    *o = &s->objects.displayed;
    return 2;
  }
  *o = nullptr;
  return 0;
}

// The log file, opened on first use; null while the log is off.
FILE* ring_log(SpriteRing* r) {
  if (r->log_state == 0) {
    // Set before the attempt, so an unset variable or a failed open is final and the environment
    // is read once. 0 is untried, 1 open, -1 off.
    r->log_state = -1;
    const char* path = std::getenv("VUD_RING_LOG");
    if (path != nullptr && path[0] != '\0') {
      r->log = std::fopen(path, "w");
      if (r->log != nullptr) {
        r->log_state = 1;
      } else {
        std::fprintf(stderr, "VUD_RING_LOG: could not open %s; the sprite ring log is off.\n", path);
      }
    }
  }
  return r->log_state == 1 ? r->log : nullptr;
}

// The earlier lines stand for this frame's when the two playfield lines
// show one unsplit view.
bool ring_use_previous_lines(const SpriteRing* r, const FrameSnapshot* s) {
  if (!r->have_prev) return false;
  const LineState& a = s->lines[kSplitTop];
  const LineState& b = s->lines[kSplitBottom];
  // An unsplit view advances one BAT row per line, modulo 512: with bg_y 480 at the top line, the
  // bottom line must have (480 + 66) & 511 = 34.
  return a.shown && b.shown && a.bg_x == b.bg_x && b.bg_y == ((a.bg_y + kSplitRows) & 511);
}

bool ring_drawable(const FrameSnapshot* s) {
  return s->width > 0 && s->height > 0 && s->width <= kFrameMaxWidth && s->height <= kFrameLines;
}

}  // namespace

// 32-bit FNV-1a, used to compare log files by content. Size 0 reads nothing and gives the start
// value 0x811C9DC5.
uint32_t ring_fnv1a(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

void ring_init(SpriteRing* r) {
  std::memset(r, 0, sizeof *r);
  // Frame 0 can be a real frame, so the zero left by the memset cannot mean "nothing hidden".
  r->hidden_frame = -1;
  render_context_init(&r->ctx, nullptr, 0, 0);
}

void ring_shutdown(SpriteRing* r) {
  if (r->log != nullptr) std::fclose(r->log);
  r->log = nullptr;
  // -1 rather than 0 keeps a later ring_log call from opening, and so truncating, the file again.
  r->log_state = -1;
}

// The stored VRAM and lines stay in memory but count as absent while both flags are 0. Two storing
// calls in a row are then needed before an earlier frame is available again. The log and the
// running counters are left alone.
void ring_clear(SpriteRing* r) {
  r->have_prev = 0;
  r->stored = 0;
  r->hidden_frame = -1;
  std::memset(r->hidden, 0, sizeof r->hidden);
  std::memset(r->window, 0, sizeof r->window);
  std::memset(r->hero, 0, sizeof r->hero);
  std::memset(r->boxed, 0, sizeof r->boxed);
  r->history_count = 0;
  r->mask_count = 0;
}

// Works in three steps whose order matters: drop stale entries, flag matches, then add. Adding
// last keeps this frame's own additions from matching themselves. flags is only ever added to, and
// the result counts just the flags that were newly set.
int32_t ring_match_history(SpriteRing* r, const FrameSnapshot* s, const uint8_t* add_or_null, uint8_t flags[64]) {
  int32_t kept = 0;
  for (int32_t i = 0; i < r->history_count; ++i) {
    const int32_t f = r->history_frame[i];
    // An entry exactly kRingHistoryFrames old still counts. One from a later frame is dropped too,
    // which covers a frame number that has gone back.
    if (f > s->frame || s->frame > f + kRingHistoryFrames) continue;
    if (kept != i) {
      std::memcpy(r->history[kept], r->history[i], sizeof r->history[i]);
      r->history_frame[kept] = f;
    }
    ++kept;
  }
  r->history_count = kept;

  int32_t set = 0;
  for (int32_t e = 0; e < 64; ++e) {
    for (int32_t i = 0; i < r->history_count; ++i) {
      if (!ring_same_entry(&s->sat[e * 4], r->history[i])) continue;
      if (!flags[e]) ++set;
      flags[e] = 1;
      break;
    }
  }

  if (add_or_null != nullptr) {
    for (int32_t e = 0; e < 64; ++e) {
      if (!add_or_null[e]) continue;
      const uint16_t* entry = &s->sat[e * 4];
      int32_t i = 0;
      while (i < r->history_count && !ring_same_entry(entry, r->history[i])) ++i;
      // A known entry only has its age renewed, so the history holds no duplicates; when the table
      // is full, a new entry is left out.
      if (i < r->history_count) {
        r->history_frame[i] = s->frame;
      } else if (r->history_count < kRingHistory) {
        std::memcpy(r->history[r->history_count], entry, sizeof r->history[0]);
        r->history_frame[r->history_count++] = s->frame;
      }
    }
  }
  return set;
}

// for_masks can be s with earlier line states, and camera_lines must then belong to those same
// lines. Hero and window matching read s itself. hidden is overwritten here, so history matches
// have to be merged afterwards.
void ring_classify_sprites(SpriteRing* r, const FrameSnapshot* s, const FrameSnapshot* for_masks, int32_t box_count,
                           const ScreenBox* boxes, const uint8_t camera_lines[kFrameLines]) {
  std::memset(r->hero, 0, sizeof r->hero);
  std::memset(r->boxed, 0, sizeof r->boxed);

  // The hero's entries: each of its object-state entries flags the first
  // still unflagged SAT entry with the same bytes.
  const ObjectSnapshot* o = nullptr;
  const int32_t list = ring_object_list(s, &o);
  int32_t heroes = 0;
  if (o != nullptr) {
    const int32_t used = o->sat_used < 0 ? 0 : (o->sat_used > 64 ? 64 : o->sat_used);
    for (int32_t j = 0; j < used; ++j) {
      const uint8_t object = o->sat_object[j];
      // The range test comes first because object indexes present and kind.
      if (object >= kObjectCount || !o->present[object] || o->kind[object] != kHeroKind) continue;
      int32_t e = 0;
      while (e < 64 && (r->hero[e] || !ring_same_entry(&s->sat[e * 4], o->sat[j]))) ++e;
      if (e == 64) continue;
      r->hero[e] = 1;
      ++heroes;
    }
  }
  r->hero_sprites += heroes;
  if (heroes > 0) ++r->frames_with_hero;

  // The box objects' masks read the earlier frame's VRAM when there is one.
  if (r->have_prev) std::memcpy(r->prev_scratch.vram, r->vram_prev, sizeof r->vram_prev);
  uint8_t no_camera[kFrameLines] = {};
  const int32_t masks =
      occlusion_ring_masks(for_masks, r->have_prev ? &r->prev_scratch : nullptr,
                           camera_lines != nullptr ? camera_lines : no_camera, boxes, box_count, r->boxed, r->masks);
  // A negative result is counted as a failure and then treated as no masks, so the frame is still
  // drawn.
  if (masks < 0) {
    ++r->classify_failures;
  } else if (masks > 0) {
    r->masks_made += masks;
    ++r->frames_with_masks;
  }
  r->mask_count = masks > 0 ? masks : 0;

  render_flag_listed_sprites(s, r->window);
  for (int32_t e = 0; e < 64; ++e) r->hidden[e] = r->hero[e] | r->boxed[e] | r->window[e];

  FILE* log = ring_log(r);
  if (log == nullptr) return;
  std::fprintf(log, "F %d", static_cast<int>(s->frame));
  for (int32_t b = 0; b < box_count; ++b) {
    std::fprintf(log, " B%d,%d,%d,%d", static_cast<int>(boxes[b].x0), static_cast<int>(boxes[b].first_line),
                 static_cast<int>(boxes[b].x1), static_cast<int>(boxes[b].last_line));
  }
  std::fprintf(log, " lista=%d m=%d sat=%08X\n", static_cast<int>(list), static_cast<int>(r->mask_count),
               static_cast<unsigned>(ring_fnv1a(s->sat, 512)));
  for (int32_t e = 0; e < 64; ++e) {
    if (!r->hidden[e]) continue;
    const uint16_t* entry = &s->sat[e * 4];
    // SAT positions carry an offset of 32 across and 64 down: a stored x of 160 and y of 192 are
    // logged as 128,128.
    std::fprintf(log, " %d %d,%d a%04X p%03X o%d\n", static_cast<int>(e), static_cast<int>(entry[1] & 0x3FF) - 32,
                 static_cast<int>(entry[0] & 0x3FF) - 64, static_cast<unsigned>(entry[3]),
                 static_cast<unsigned>(entry[2]), static_cast<int>(r->window[e]));
  }
}

// The result tells which outputs hold pictures: kRingStored writes none, kRingImages leaves
// previous_bg untouched, and kRingImagesWithBg fills it as well. A frame that is not drawable
// writes no pixels yet returns the same codes.
int32_t ring_redraw(SpriteRing* r, FrameSnapshot* s, int32_t box_count, const ScreenBox* boxes, void* equipment,
                    uint32_t* previous_bg, uint32_t* sprites, const uint32_t* image_or_null, uint32_t* sprite_pixels,
                    const uint8_t camera_lines[kFrameLines]) {
  if (box_count <= 0) {
    r->mask_count = 0;
    r->hidden_frame = -1;
    std::memset(r->hidden, 0, sizeof r->hidden);
    std::memset(r->window, 0, sizeof r->window);
    // Sprites hidden a few frames ago stay hidden after the boxes have gone; hidden_frame names
    // this frame only if at least one matched.
    if (ring_match_history(r, s, nullptr, r->hidden) > 0) r->hidden_frame = s->frame;
    // The last VRAM becomes the earlier one only if the preceding call stored too; after a call
    // with boxes the older copy is kept. The move must come before vram_last is overwritten.
    if (r->stored) {
      std::memcpy(r->vram_prev, r->vram_last, sizeof r->vram_prev);
      r->have_prev = 1;
    }
    std::memcpy(r->vram_last, s->vram, sizeof r->vram_last);
    std::memcpy(r->lines_prev, r->lines_last, sizeof r->lines_prev);
    std::memcpy(r->lines_last, s->lines, sizeof r->lines_last);
    std::memcpy(r->camera_prev, r->camera_last, sizeof r->camera_prev);
    if (camera_lines != nullptr) {
      std::memcpy(r->camera_last, camera_lines, sizeof r->camera_last);
    } else {
      std::memset(r->camera_last, 0, sizeof r->camera_last);
    }
    r->stored = 1;
    return kRingStored;
  }

  r->stored = 0;
  RenderContext* ctx = &r->ctx;
  ctx->equipment = static_cast<EquipmentCache*>(equipment);
  ctx->mode = kRenderSpritesOnly;

  // The earlier background: this frame with the stored VRAM and no logged
  // writes; it is also the VRAM the box objects' masks read.
  const bool previous_lines = ring_use_previous_lines(r, s);
  if (r->have_prev) {
    std::memcpy(&r->prev_scratch, s, sizeof *s);
    std::memcpy(r->prev_scratch.vram, r->vram_prev, sizeof r->vram_prev);
    if (previous_lines) std::memcpy(r->prev_scratch.lines, r->lines_prev, sizeof r->lines_prev);
    // The logged writes belong to this frame and would bring its newer tiles into the stored VRAM.
    r->prev_scratch.write_count = 0;
  }

  uint8_t no_camera[kFrameLines] = {};
  const uint8_t* lines = camera_lines != nullptr ? camera_lines : no_camera;
  if (previous_lines) {
    std::memcpy(&r->lines_scratch, s, sizeof *s);
    std::memcpy(r->lines_scratch.lines, r->lines_prev, sizeof r->lines_prev);
    ++r->prev_lines_used;
    // lines_prev and camera_prev are shifted together, so they describe the same stored frame and
    // must be passed as a pair.
    ring_classify_sprites(r, s, &r->lines_scratch, box_count, boxes, r->camera_prev);
  } else {
    ring_classify_sprites(r, s, s, box_count, boxes, lines);
  }

  uint8_t history_add[64];
  // Boxed sprites are left out: only hero and window entries are remembered for later frames.
  for (int32_t e = 0; e < 64; ++e) history_add[e] = r->hero[e] | r->window[e];
  ring_match_history(r, s, history_add, r->hidden);
  r->hidden_frame = s->frame;

  const size_t pixels = ring_drawable(s) ? static_cast<size_t>(s->width) * static_cast<size_t>(s->height) : 0;

  // The sprites without the hidden ones, under the boxed objects' masks.
  ctx->hidden_sprites = r->hidden;
  ctx->masks = r->mask_count > 0 ? r->masks : nullptr;
  ctx->mask_count = r->mask_count;
  // The context's counter is never reset by the renderer, so this frame's share is the difference.
  const int32_t masked_before = ctx->masked_pixels;
  if (pixels > 0) render_as_captured(ctx, s, sprites);
  r->masked_pixels += ctx->masked_pixels - masked_before;
  // The passes below must draw without masks; otherwise they would lose sprite pixels and raise
  // the counter again.
  ctx->masks = nullptr;
  ctx->mask_count = 0;
  FILE* log = ring_log(r);
  if (log != nullptr) {
    std::fprintf(log, " S %08X\n", static_cast<unsigned>(ring_fnv1a(sprites, pixels * sizeof(uint32_t))));
    std::fflush(log);
  }

  // The caller's image where a sprite other than a window's shows.
  if (sprite_pixels != nullptr && pixels > 0) {
    if (image_or_null == nullptr) {
      std::memset(sprite_pixels, 0, pixels * sizeof(uint32_t));
    } else {
      bool any_window = false;
      for (uint8_t w : r->window) any_window = any_window || w;
      uint32_t* a = r->without_windows;
      uint32_t* b = r->windows_only;
      // Only window sprites are hidden in this pass, so the hero and boxed sprites left out of the
      // first image show here.
      ctx->hidden_sprites = r->window;
      render_as_captured(ctx, s, a);
      uint8_t others[64];
      if (any_window) {
        // The inverse selection draws the window sprites alone.
        for (int32_t e = 0; e < 64; ++e) others[e] = r->window[e] ? 0 : 1;
        ctx->hidden_sprites = others;
        render_as_captured(ctx, s, b);
      }
      for (size_t i = 0; i < pixels; ++i) {
        // A zero alpha byte means no sprite pixel. A pixel survives where the first pass is opaque
        // and the second empty, so 0x00123456 becomes 0xFF123456; wherever a window sprite shows,
        // it becomes 0.
        const bool off = (a[i] >> 24) == 0 || (any_window && (b[i] >> 24) != 0);
        sprite_pixels[i] = off ? 0 : (image_or_null[i] | 0xFF000000u);
      }
    }
  }
  // The pointer may still refer to the local array others, whose scope has ended.
  ctx->hidden_sprites = nullptr;

  if (!r->have_prev) return kRingImages;
  ctx->mode = kRenderBackgroundOnly;
  if (pixels > 0) render_as_captured(ctx, &r->prev_scratch, previous_bg);
  ctx->mode = kRenderSpritesOnly;
  return kRingImagesWithBg;
}
