// The sprite ring: what the Fill view's redraw under object boxes needs and
// the captured frame does not hold. For a frame with boxes it draws the
// frame's sprites without the hero, the game windows' sprites and the boxed
// objects; the caller's image cut to the remaining non-window sprites; and
// the background of an earlier box-free frame. Between boxed frames it keeps
// the VRAM and line states of the last two box-free frames and an
// eight-frame history of the SAT entries that belonged to the hero or to
// windows. Runs on the preparing thread only.
#pragma once
#include <cstdint>
#include <cstdio>

#include "console/vdc.h"
#include "picture/frame_snapshot.h"
#include "picture/occlusion_mask.h"
#include "picture/render_context.h"
#include "picture/screen_box.h"

constexpr int kRingHistory = 64;
// A history entry stays while the frame is at most this many frames later.
constexpr int32_t kRingHistoryFrames = 8;

// ring_redraw's results.
constexpr int32_t kRingStored = 0;        // no boxes: the frame was stored
constexpr int32_t kRingImages = 1;        // images made, no earlier background
constexpr int32_t kRingImagesWithBg = 2;  // images made, previous_bg too

struct SpriteRing {
  uint16_t vram_prev[kVramWords];
  uint16_t vram_last[kVramWords];
  int32_t have_prev;
  int32_t stored;  // a frame was stored since the last frame with boxes
  LineState lines_prev[kFrameLines];
  LineState lines_last[kFrameLines];
  uint8_t camera_prev[kFrameLines];
  uint8_t camera_last[kFrameLines];
  int32_t prev_lines_used;
  uint8_t hidden[64];
  int32_t hidden_frame;  // frame of `hidden`, -1 none
  uint8_t window[64];
  uint16_t history[kRingHistory][4];
  int32_t history_frame[kRingHistory];
  int32_t history_count;
  OcclusionMask masks[64];
  int32_t mask_count;
  int32_t classify_failures;
  int32_t masks_made;
  int32_t frames_with_masks;
  int32_t masked_pixels;
  int32_t hero_sprites;
  int32_t frames_with_hero;
  // The last classification's hero and box-object flags.
  uint8_t hero[64];
  uint8_t boxed[64];
  RenderContext ctx;
  // VUD_RING_LOG: 0 not read yet, 1 writing to log, -1 off.
  int32_t log_state;
  FILE* log;
  // Scratch snapshots: the frame with the earlier lines, and the earlier
  // background.
  FrameSnapshot lines_scratch;
  FrameSnapshot prev_scratch;
  // The sprites without the windows', and the windows' alone.
  uint32_t without_windows[kFramePixelCapacity];
  uint32_t windows_only[kFramePixelCapacity];
};

// The start state: nothing stored, no history, no classification, the log
// not yet looked at.
void ring_init(SpriteRing* r);
// Closes the log file when one is open.
void ring_shutdown(SpriteRing* r);

// For frames that do not run the ring: the stored frames, the history, the
// classification and the masks are forgotten, so a later boxed frame never
// shows a background from before. The counters, the log and the context stay.
void ring_clear(SpriteRing* r);

// A frame with boxes (box_count > 0, frame coordinates) fills sprites,
// sprite_pixels (when image_or_null is given) and, with an earlier stored
// frame, previous_bg (each width x height of s) and returns kRingImages or
// kRingImagesWithBg; a frame without boxes is stored and returns kRingStored.
// camera_lines may be null (no camera lines). equipment is the equipment
// cache for the drawing, or null. sprite_pixels may be image_or_null itself.
int32_t ring_redraw(SpriteRing* r, FrameSnapshot* s, int32_t box_count, const ScreenBox* boxes, void* equipment,
                    uint32_t* previous_bg, uint32_t* sprites, const uint32_t* image_or_null, uint32_t* sprite_pixels,
                    const uint8_t camera_lines[kFrameLines]);

// Sets r->hero (the hero's SAT entries), r->boxed (objects overlapping the
// boxes, with their masks from for_masks' lines), r->window (the windows'
// sprites) and r->hidden = all three; logs the frame when the log is on.
void ring_classify_sprites(SpriteRing* r, const FrameSnapshot* s, const FrameSnapshot* for_masks, int32_t box_count,
                           const ScreenBox* boxes, const uint8_t camera_lines[kFrameLines]);

// Drops history entries older than kRingHistoryFrames, flags every SAT entry
// of s equal to a history entry, then refreshes or appends the entries
// flagged in add_or_null. Returns the number of flags newly set.
int32_t ring_match_history(SpriteRing* r, const FrameSnapshot* s, const uint8_t* add_or_null, uint8_t flags[64]);

// 32-bit FNV-1a over size bytes.
uint32_t ring_fnv1a(const void* data, size_t size);
