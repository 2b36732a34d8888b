// The "prep" thread and the three frame slots: a published console frame is
// turned into display-ready data in a slot while the window thread presents
// the previous one. With --prep-inline (or smooth motion assembled on the
// CPU) the window thread runs the same preparation itself.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "console/vce.h"
#include "frontend/presentation.h"
#include "frontend/timing_stat.h"
#include "frontend/window_state.h"
#include "game/fade_channel_state.h"
#include "game/fade_snapshot.h"
#include "game/enhancement_state.h"
#include "picture/frame_snapshot.h"
#include "picture/gpu_motion_layers.h"
#include "picture/motion_tracker.h"
#include "picture/sprite_ring.h"
#include "picture/walk_rhythm.h"
#include "picture/view_layout.h"
#include "picture/view_state.h"
#include "game/hud_capture.h"

struct SDL_Mutex;
struct SDL_Semaphore;
struct SDL_Thread;
struct FrameHandshake;
struct PublishedFrame;
struct RenderContext;
struct EquipmentCache;

constexpr int kPrepSlotCount = 3;
constexpr int kAssembledPixelCapacity = kMotionImageWidth * kMotionImageHeight;
constexpr uint32_t kPrepWaitMs = 50;

// What prep_take_frame copies out of the published frame, so the
// preparation itself runs without frame_mutex.
struct PrepInput {
  int32_t frame;
  int32_t width;
  int32_t height;
  int32_t clocks_per_pixel;
  int32_t hud_counter_gap;
  int32_t program_kind;
  uint32_t pixels[kFramePixelCapacity];
  uint16_t index_image[kFramePixelCapacity];
  HudCapture hud;
  FadeSnapshot fade;
};

struct FrameSlot {
  int32_t frame;  // -1: empty
  int32_t width;
  int32_t height;
  int32_t clocks_per_pixel;
  uint32_t display_image[kFramePixelCapacity];
  uint32_t processed_image[kFramePixelCapacity];  // after fixes, fades and overlays, before the layout
  int32_t composition_scale;                      // 0: no layout, else 1, 2 or 4
  ViewLayout layout;                              // of the assembled image
  uint32_t assembled_image[kAssembledPixelCapacity];
  // The crop composition for GPU smooth motion: the second layout composed
  // with the playfield transparent, drawn over the moving playfield.
  int32_t crop_scale;  // 0: none
  ViewLayout crop_layout;
  uint32_t crop_image[kAssembledPixelCapacity];
  int32_t gpu_layers_built;
  GpuMotionLayers gpu_layers;
  // The FrameSnapshot copy; its frame number is -1 when the slot has none.
  // Its reward fields hold the rewards taken with the frame.
  FrameSnapshot snapshot;
  // The motion tracker as it stood after this frame and the sprite ring's
  // masks it uses, pointing only into this slot: the window thread draws
  // smooth motion from them.
  MotionTracker tracker;
  OcclusionMask occlusion_masks[64];
  ViewState view;  // the border crop's state as this frame left it
  // The HP bars and popups as this frame left them; the window thread
  // draws its overlays.
  EnhancementState enhancements;
  // The sprite ring's images for the Fill box redraw (frame-sized, stride
  // the frame width): the earlier background, the sprites, and the
  // background-only render that the ring cuts down to the sprites' pixels.
  uint32_t ring_background[kFramePixelCapacity];
  uint32_t ring_sprites[kFramePixelCapacity];
  uint32_t ring_render[kFramePixelCapacity];
  int32_t frame_fix;  // the windows' redraw ran and left the renderer's window mask on
  int32_t equipment_drawn;  // visual equipment drew the hero's art into the snapshot's image
  uint32_t hash;      // --prep-hashes only
};

struct PrepState {
  SDL_Mutex* prep_mutex;  // one preparation at a time
  SDL_Mutex* slot_mutex;  // the indices below and params
  SDL_Semaphore* prep_semaphore;
  SDL_Thread* thread;
  std::atomic<int32_t> prep_stop;
  std::atomic<int32_t> prep_enabled;
  FrameSlot* slots[kPrepSlotCount];
  int32_t newest_ready;  // slot index last completed, -1 none
  int32_t on_screen;     // slot index the window shows, -1 none
  int32_t last_written;  // slot index last written, -1 none
  int32_t newest_frame;  // frame number of the newest completed slot, -1 none
  // Written by the window thread under prep_mutex; while set the prep thread
  // takes no frame.
  int32_t hold;
  PresentationParams params;
  PrepInput input;  // under prep_mutex
  // Smooth fades over the prepared images, under prep_mutex.
  FadeChannelState fade_states[kFadeColours][kFadeChannels];
  ViewState view;   // the border crop's state across frames, under prep_mutex
  EnhancementState enhancements;  // the HP bars and popups across frames, under prep_mutex
  SpriteRing ring;  // the Fill box redraw's images, under prep_mutex

  // Where the frames come from, set before the thread starts.
  FrameHandshake* handshake;
  PublishedFrame* published;
  int32_t turbo;
  FILE* hashes;  // --prep-hashes, or null
  const char* hashes_path;
  int32_t hashes_failed;  // a write or the close failed; reported once
  // The preparation's renderer (used under prep_mutex), or null when the
  // smooth-motion buffers could not be had.
  RenderContext* render;
  // Its visual-equipment cache, or null.
  EquipmentCache* equipment;
  // Smooth motion's tracking of the prepared frames, under prep_mutex; its
  // start state comes with the textures.
  MotionTracker tracker;
  WalkRhythm walk_rhythm;  // --walk-rhythm

  // Statistics, read after the threads are joined.
  int64_t prepared_by_thread;
  int64_t prepared_inline;  // counted by the window thread
  TimingStat take_time;
  TimingStat fill_time;
  // Counted by the capture fixes and the view layout when they run.
  int64_t shrunk_missing;  // images with a shrunk window missing its outside sprites
  int64_t torn_fixed;      // torn frames the fixes repaired
  int64_t late_scroll_fixed;  // frames whose late scroll switch was fixed
  TimingStat fix_time;        // the capture fixes and the windows' redraw
  TimingStat ring_time;       // the sprite ring
  // Frames whose redraw was compared with the captured picture, and those
  // that came out identical (the shutdown's smooth-motion line).
  int64_t redraw_compared;
  int64_t redraw_identical;
};

// Start-up's frame slots: three zeroed slots, the mutexes and the semaphore,
// the hash file and, unless inline, the thread. Prints the preparation line.
// -1 (after "No memory for the frame preparation.") when the slots cannot be
// had; the run then ends with exit code 1.
int prep_start(PrepState* prep, FrameHandshake* handshake, PublishedFrame* published, int prep_inline, int turbo,
               const char* hashes_path);

// The slot to fill with the published frame, copied into prep->input, or -1.
// Without force, -1 when the newest prepared frame is not older than the
// published one. Called with frame_mutex held; takes slot_mutex inside. A
// published frame larger than the slots is refused.
int prep_take_frame(PrepState* prep, int force);

// Prepares the slot from prep->input. Called with prep_mutex held.
void prep_fill_slot(PrepState* prep, int slot, const PresentationParams* params);

// Smooth fades over a prepared image: one frame of the states over the
// fade snapshot's palette and, while colours are still moving, every pixel
// whose palette index (border excluded) shows its colour's direct value
// takes the smoothed value. Returns the colours still moving.
int32_t prep_smooth_fades(FadeChannelState (*states)[kFadeChannels], const FadeSnapshot* fade,
                          const uint16_t* index_image, int width, int height, bool enabled, uint32_t* image);

// After a slot was filled: it becomes the newest ready and the last written
// slot, and with --prep-hashes its line is written.
void prep_finish_slot(PrepState* prep, int slot);

// The thread body; context is the PrepState. Returns 0.
int prep_thread_main(void* context);

// FNV-1a over the slot's images, word by word.
uint32_t prep_hash_slot(const FrameSlot* slot);

// FNV-1a step over a byte range: whole 32-bit little-endian words, then the
// remaining bytes one by one.
uint32_t prep_hash_bytes(uint32_t a, const void* data, size_t size);

// Shutdown: the stop flag, one wake-up, the join; the hash file is closed.
void prep_stop_thread(PrepState* prep);

// Frees the slots, mutexes and semaphore.
void prep_free(PrepState* prep);
