// The "prep" thread and the frame slots.
#include "frontend/prep.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/file_io.h"
#include "console/vdc.h"
#include "frontend/image_output.h"
#include "frontend/menufont.h"
#include "frontend/prep_enhancements.h"
#include "frontend/prep_equipment.h"
#include "frontend/prep_ring.h"
#include "frontend/prep_view.h"
#include "frontend/publish.h"
#include "game/enh.h"
#include "game/fade_smooth.h"
#include "picture/motion_gpu_layers.h"
#include "picture/motion_image.h"
#include "picture/motion_camera_match.h"
#include "picture/motion_late_scroll.h"
#include "picture/motion_masks.h"
#include "picture/motion_torn_window.h"
#include "picture/layout.h"
#include "picture/render.h"

namespace {

constexpr uint32_t kFnvPrime = 16777619u;

uint64_t now_ns() { return SDL_GetTicksNS(); }

size_t image_bytes(const FrameSlot* slot) {
  return static_cast<size_t>(slot->width) * static_cast<size_t>(slot->height) * sizeof(uint32_t);
}

// The windows' redraw: with the first shown line's background on and game
// windows in the snapshot (now or at the previous publication), the
// snapshot is drawn as captured with the window mask off and on; the pixels
// that differ go into the snapshot's image, and when there are any the
// working image takes that image. The mask stays on, and the slot keeps its
// state as the frame-fix flag.
void prep_window_redraw(RenderContext* ctx, FrameSlot* s, uint32_t* working) {
  FrameSnapshot* snapshot = &s->snapshot;
  const LineState* first = nullptr;
  for (int l = 0; l < kFrameLines && first == nullptr; ++l) {
    if (snapshot->lines[l].shown) first = &snapshot->lines[l];
  }
  if (first == nullptr || !(first->control & 0x80)) return;
  if (snapshot->windows.count <= 0 && snapshot->windows.previous_count <= 0) return;
  const size_t pixels = static_cast<size_t>(s->width) * static_cast<size_t>(s->height);
  if (ctx->out == nullptr || 2 * pixels > static_cast<size_t>(ctx->out_width) * static_cast<size_t>(ctx->out_height)) {
    return;
  }
  uint32_t* without = ctx->out;
  uint32_t* with = ctx->out + pixels;
  ctx->grid_enabled = 0;
  render_as_captured(ctx, snapshot, without);
  ctx->grid_enabled = 1;
  render_as_captured(ctx, snapshot, with);
  size_t changed = 0;
  for (size_t i = 0; i < pixels; ++i) {
    if (without[i] != with[i]) {
      snapshot->image[i] = with[i];
      ++changed;
    }
  }
  if (changed > 0) std::memcpy(working, snapshot->image, pixels * sizeof(uint32_t));
  s->frame_fix = ctx->grid_enabled;
}

// The capture fixes, in their order, on the slot's snapshot; after each
// that changed the picture the snapshot's image becomes the working image.
// Frames fixed are counted for the shutdown's report.
void prep_capture_fixes(PrepState* prep, FrameSlot* s, uint32_t* working) {
  FrameSnapshot* snapshot = &s->snapshot;
  if (motion_fix_torn_window(prep->render, snapshot) > 0) {
    std::memcpy(working, snapshot->image, image_bytes(s));
    ++prep->torn_fixed;
  }
  int32_t playfield_lines = 0;
  int32_t hud_lines = 0;
  if (motion_fix_late_scroll(prep->render, snapshot, &playfield_lines, &hud_lines) == 1) {
    std::memcpy(working, snapshot->image, image_bytes(s));
    ++prep->late_scroll_fixed;
  }
  if (motion_match_capture_camera(&prep->tracker, prep->render, snapshot) == 1) {
    std::memcpy(working, snapshot->image, image_bytes(s));
  }
}

// The crop composition GPU smooth motion draws over its moving playfield:
// the second layout at its scale (2 or 4 by code, else 1), composed from the
// processed image with the playfield's alpha cleared, then faded.
void prep_crop_composition(FrameSlot* s, const ViewState* view, const PresentationParams* params) {
  static uint32_t source[kFramePixelCapacity];
  if (!layout_build(static_cast<CropMode>(params->display.crop), view, s->width, s->height, &s->crop_layout)) return;
  ViewLayout* layout = &s->crop_layout;
  layout->hud_colour = params->display.hud_background;
  layout->fade = view->fade;
  if (layout->hud) layout->hud = &s->view.hud_copy;
  const int scale = layout->scale_code == 2 ? 2 : (layout->scale_code == 3 ? 4 : 1);
  std::memcpy(source, s->processed_image, image_bytes(s));
  for (int y = kPlayfieldY; y < kPlayfieldY + kPlayfieldHeight && y < s->height; ++y) {
    for (int x = kPlayfieldX; x < kPlayfieldX + kPlayfieldWidth && x < s->width; ++x) {
      source[static_cast<size_t>(y) * s->width + x] &= 0x00FFFFFFu;
    }
  }
  layout_compose(source, s->width, 1, layout, s->crop_image, scale);
  const int stride = layout->out_width * scale;
  layout_fade(s->crop_image, stride, layout->out_width, layout->out_height, scale, layout->fade_origin_x,
              layout->fade_origin_y, view->fade, layout->fade_table_valid ? layout->fade_table : nullptr);
  s->crop_scale = scale;
}

// One line however many writes fail: a full disk would fail every frame.
void report_hashes_failure(PrepState* prep, int error) {
  if (prep->hashes_failed) return;
  prep->hashes_failed = 1;
  std::fprintf(stderr, "--prep-hashes: could not write %s: %s\n", prep->hashes_path, file_error_text(error));
}

}  // namespace

int prep_start(PrepState* prep, FrameHandshake* handshake, PublishedFrame* published, int prep_inline, int turbo,
               const char* hashes_path) {
  for (int i = 0; i < kPrepSlotCount; ++i) {
    prep->slots[i] = static_cast<FrameSlot*>(std::calloc(1, sizeof(FrameSlot)));
    if (prep->slots[i] == nullptr) {
      std::fprintf(stderr, "No memory for the frame preparation.\n");
      return -1;
    }
    prep->slots[i]->frame = -1;
    prep->slots[i]->snapshot.frame = -1;
  }
  ring_init(&prep->ring);
  prep->newest_ready = prep->on_screen = prep->last_written = prep->newest_frame = -1;
  prep->hold = 0;
  // The popups' large text uses the menu font.
  enh_set_glyph_source(menufont_find_glyph);
  prep->handshake = handshake;
  prep->published = published;
  prep->turbo = turbo;
  prep->prep_mutex = SDL_CreateMutex();
  prep->slot_mutex = SDL_CreateMutex();
  prep->prep_semaphore = SDL_CreateSemaphore(0);
  if (prep->prep_mutex == nullptr || prep->slot_mutex == nullptr || prep->prep_semaphore == nullptr) {
    std::fprintf(stderr, "No memory for the frame preparation.\n");
    return -1;
  }
  prep->hashes_path = hashes_path;
  prep->hashes_failed = 0;
  if (hashes_path != nullptr) {
    prep->hashes = std::fopen(hashes_path, "w");
    if (prep->hashes == nullptr) std::fprintf(stderr, "--prep-hashes: could not open %s\n", hashes_path);
  }
  prep->prep_stop.store(0);
  prep->prep_enabled.store(prep_inline ? 0 : 1);
  if (!prep_inline) {
    // A thread that cannot be made leaves the preparation to the window.
    prep->thread = SDL_CreateThread(prep_thread_main, "prep", prep);
  }
  std::printf("New-frame preparation: %s.\n", prep_inline ? "on the window thread (--prep-inline)" : "on its own thread");
  return 0;
}

int prep_take_frame(PrepState* prep, int force) {
  PublishedFrame* f = prep->published;
  if (f->counter < 0 || f->width <= 0 || f->height <= 0) return -1;
  // The slots hold the largest picture the encoder makes; anything else is a
  // damaged record and is never copied.
  if (f->width > kFrameMaxWidth || f->height > kFrameMaxHeight) return -1;
  if (!force && prep->newest_frame >= f->counter) return -1;
  int slot = -1;
  SDL_LockMutex(prep->slot_mutex);
  for (int i = 0; i < kPrepSlotCount; ++i) {
    if (i != prep->on_screen && i != prep->last_written) {
      slot = i;
      break;
    }
  }
  SDL_UnlockMutex(prep->slot_mutex);
  if (slot < 0) return -1;
  PrepInput* in = &prep->input;
  in->frame = f->counter;
  in->width = f->width;
  in->height = f->height;
  in->clocks_per_pixel = f->clocks_per_pixel != 0 ? f->clocks_per_pixel : 4;
  in->hud_counter_gap = f->hud_counter_gap;
  in->program_kind = f->program_kind;
  in->hud = f->hud;
  const size_t pixels = static_cast<size_t>(f->width) * static_cast<size_t>(f->height);
  std::memcpy(in->pixels, f->pixels, pixels * sizeof(uint32_t));
  std::memcpy(in->index_image, f->index_image, pixels * sizeof(uint16_t));
  in->fade = f->fade;
  FrameSlot* s = prep->slots[slot];
  // A snapshot from an older frame (capture off since) is not this frame's.
  if (f->snapshot.frame == f->counter) {
    std::memcpy(&s->snapshot, &f->snapshot, sizeof s->snapshot);
  } else {
    s->snapshot.frame = -1;
  }
  int32_t rewards = f->reward_count;
  if (rewards < 0) rewards = 0;
  if (rewards > kRewardEventMax) rewards = kRewardEventMax;
  s->snapshot.reward_count = rewards;
  std::memcpy(s->snapshot.rewards, f->rewards, sizeof s->snapshot.rewards);
  f->reward_count = 0;
  return slot;
}

void prep_fill_slot(PrepState* prep, int slot, const PresentationParams* params) {
  const uint64_t start = now_ns();
  const PrepInput* in = &prep->input;
  FrameSlot* s = prep->slots[slot];
  s->frame = in->frame;
  s->width = in->width;
  s->height = in->height;
  s->clocks_per_pixel = in->clocks_per_pixel;
  SDL_LockMutex(prep->slot_mutex);
  const int previous_slot = prep->last_written;
  SDL_UnlockMutex(prep->slot_mutex);
  const size_t bytes = image_bytes(s);
  // The working image starts as the frame as published.
  uint32_t* working = s->processed_image;
  std::memcpy(working, in->pixels, bytes);
  s->frame_fix = 0;
  FrameSnapshot* snapshot = &s->snapshot;
  const bool fixes = params->frame_capture_on && snapshot->frame == s->frame && snapshot->width == s->width &&
                     snapshot->height == s->height;
  if (fixes && prep->render != nullptr) {
    const uint64_t fix_start = now_ns();
    prep_capture_fixes(prep, s, working);
    prep_window_redraw(prep->render, s, working);
    timing_stat_add(&prep->fix_time, now_ns() - fix_start);
  }
  // Visual equipment: the hero redrawn with what he carries, on the game's
  // own screens only.
  const bool equipment = fixes && params->display.visual_equipment && in->program_kind == 1 &&
                         snapshot->hero_equipment.art_set != 0 && prep->render != nullptr &&
                         prep->equipment != nullptr;
  if (equipment) prep_visual_equipment(prep->render, prep->equipment, snapshot, working, s->display_image);
  s->equipment_drawn = equipment ? 1 : 0;
  // The enemy HP bars and reward popups.
  prep_enh_update(&prep->enhancements, snapshot, in, params, fixes);
  prep_view_inputs(&prep->view, in, fixes ? snapshot : nullptr);
  prep_view_update(&prep->view, s->width, s->height, params->display.smooth_fades);
  prep_ring_step(prep, s, prep_ring_wanted(in, params, fixes), equipment ? prep->equipment : nullptr);
  prep_smooth_fades(prep->fade_states, &in->fade, in->index_image, s->width, s->height,
                    params->display.smooth_fades != 0, working);
  prep_enh_blend(&prep->enhancements, in, params, working, s->width, s->height);
  prep_view_follow(&prep->view, in, params);
  // The display image is faded outside the playfield; the layout composes
  // from the unfaded image and fades its own border and HUD band once.
  std::memcpy(s->display_image, working, bytes);
  const ViewState* view = &prep->view;
  layout_fade(s->display_image, s->width, s->width, s->height, 1, kPlayfieldX, kPlayfieldY, view->fade,
              view->fade_table_valid ? view->fade_table : nullptr);
  s->composition_scale =
      output_assemble_image(working, s->width, s->height, view, params->display.crop, params->display.hud_background,
                            params->has_assembled_texture, s->assembled_image, &s->layout, &prep->enhancements);
  // A Fill box redraw without the ring's sprites loses those outside the
  // shrunk window.
  if (s->composition_scale > 0 && s->layout.box_count > 0 && s->layout.ring_sprites == nullptr) {
    ++prep->shrunk_missing;
  }
  s->view = prep->view;
  if (s->layout.hud) s->layout.hud = &s->view.hud_copy;
  s->crop_scale = 0;
  s->gpu_layers_built = 0;
  // The redraw check: smooth motion may use the snapshot only when drawing
  // it as captured reproduces the console's picture.
  const bool wanted = params->frame_capture_on && params->display.smooth_motion;
  if (wanted && prep->render != nullptr && s->snapshot.frame == s->frame) {
    ++prep->redraw_compared;
    // With the art drawn into the frame the drawing must carry it too.
    if (equipment) prep->render->equipment = prep->equipment;
    prep->redraw_identical += render_check_redraw(prep->render, &s->snapshot);
    prep->render->equipment = nullptr;
    // The motion since the previous prepared frame, when that is the frame
    // just before this one.
    const FrameSnapshot* previous = nullptr;
    if (previous_slot >= 0 && previous_slot != slot) {
      const FrameSnapshot* p = &prep->slots[previous_slot]->snapshot;
      if (p->frame >= 0 && p->frame == s->snapshot.frame - 1) previous = p;
    }
    motion_track(&prep->tracker, previous, &s->snapshot);
    motion_walk_rhythm_update(&prep->walk_rhythm, &prep->tracker, s->frame);
    if (params->gpu_path) {
      motion_gpu_build_layers(&s->gpu_layers, params->gpu_motion_usable != 0, &prep->tracker, prep->render,
                              &s->snapshot, s->frame_fix != 0);
      s->gpu_layers_built = s->gpu_layers.header.built;
    }
    if (params->has_composition_texture) prep_crop_composition(s, view, params);
  } else {
    s->snapshot.frame = -1;
  }
  motion_copy_tracker(&s->tracker, s->occlusion_masks, &prep->tracker);
  s->enhancements = prep->enhancements;
  if (prep->hashes != nullptr) s->hash = prep_hash_slot(s);
  timing_stat_add(&prep->fill_time, now_ns() - start);
}

int32_t prep_smooth_fades(FadeChannelState (*states)[kFadeChannels], const FadeSnapshot* fade,
                          const uint16_t* index_image, int width, int height, bool enabled, uint32_t* image) {
  uint32_t smoothed[kFadeColours];
  const int32_t moving = fade_smooth_palette(states, fade->palette, fade, smoothed, enabled);
  if (moving == 0 || width < 1 || height < 1 || width > kFrameMaxWidth || height > kFrameMaxHeight) return moving;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < pixels; ++i) {
    const uint16_t index = index_image[i];
    // The border is the view layout's to fade; forced black is no colour.
    if (index >= kFadeColours || index == kBorderPixel) continue;
    if (image[i] == vce_colour_cache[fade->palette[index] & 0x1FF]) image[i] = smoothed[index];
  }
  return moving;
}

void prep_finish_slot(PrepState* prep, int slot) {
  SDL_LockMutex(prep->slot_mutex);
  prep->newest_ready = slot;
  prep->last_written = slot;
  prep->newest_frame = prep->slots[slot]->frame;
  SDL_UnlockMutex(prep->slot_mutex);
  if (prep->hashes != nullptr) {
    const FrameSlot* s = prep->slots[slot];
    errno = 0;
    if (std::fprintf(prep->hashes, "%ld %08X\n", static_cast<long>(s->frame), s->hash) < 0) {
      report_hashes_failure(prep, errno != 0 ? errno : EIO);
    }
  }
}

int prep_thread_main(void* context) {
  PrepState* prep = static_cast<PrepState*>(context);
  if (!prep->turbo) SDL_SetCurrentThreadPriority(SDL_THREAD_PRIORITY_HIGH);
  while (prep->prep_stop.load() == 0) {
    SDL_WaitSemaphoreTimeout(prep->prep_semaphore, kPrepWaitMs);
    if (prep->prep_stop.load() != 0) break;
    if (prep->prep_enabled.load() == 0) continue;
    const uint64_t take_start = now_ns();
    SDL_LockMutex(prep->prep_mutex);
    int slot = -1;
    SDL_LockMutex(prep->handshake->frame_mutex);
    if (!prep->hold) slot = prep_take_frame(prep, 0);
    SDL_UnlockMutex(prep->handshake->frame_mutex);
    if (slot < 0) {
      SDL_UnlockMutex(prep->prep_mutex);
      continue;
    }
    timing_stat_add(&prep->take_time, now_ns() - take_start);
    PresentationParams params;
    SDL_LockMutex(prep->slot_mutex);
    params = prep->params;
    SDL_UnlockMutex(prep->slot_mutex);
    prep_fill_slot(prep, slot, &params);
    prep_finish_slot(prep, slot);
    ++prep->prepared_by_thread;
    SDL_UnlockMutex(prep->prep_mutex);
    SDL_SignalSemaphore(prep->handshake->frame_ready_semaphore);
  }
  return 0;
}

uint32_t prep_hash_bytes(uint32_t a, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    const uint32_t w = static_cast<uint32_t>(p[i]) | static_cast<uint32_t>(p[i + 1]) << 8 |
                       static_cast<uint32_t>(p[i + 2]) << 16 | static_cast<uint32_t>(p[i + 3]) << 24;
    a = (a ^ w) * kFnvPrime;
  }
  for (; i < size; ++i) a = (a ^ p[i]) * kFnvPrime;
  return a;
}

uint32_t prep_hash_slot(const FrameSlot* slot) {
  uint32_t a = 0xFFFFFFFFu;
  const size_t bytes = image_bytes(slot);
  a = prep_hash_bytes(a, slot->display_image, bytes);
  a = prep_hash_bytes(a, slot->processed_image, bytes);
  if (slot->composition_scale > 0) {
    const size_t s = static_cast<size_t>(slot->composition_scale);
    a = prep_hash_bytes(a, slot->assembled_image,
                        static_cast<size_t>(slot->layout.out_width) * slot->layout.out_height * s * s * 4);
  }
  if (slot->crop_scale > 0) {
    const size_t s = static_cast<size_t>(slot->crop_scale);
    a = prep_hash_bytes(a, slot->crop_image,
                        static_cast<size_t>(slot->crop_layout.out_width) * slot->crop_layout.out_height * s * s * 4);
  }
  if (slot->gpu_layers_built) {
    const GpuMotionLayers& L = slot->gpu_layers;
    const GpuMotionHeader& h = L.header;
    a = prep_hash_bytes(a, &h, sizeof h);
    a = prep_hash_bytes(a, L.frame_pixels, static_cast<size_t>(h.width) * h.height * sizeof(uint32_t));
    a = prep_hash_bytes(a, L.strip_pixels, static_cast<size_t>(L.strip_rows) * kGpuStripWidth * sizeof(uint32_t));
    a = prep_hash_bytes(a, L.cell_pixels, sizeof L.cell_pixels);
    a = prep_hash_bytes(a, L.mask_pixels, sizeof L.mask_pixels);
  }
  const FrameSnapshot& snapshot = slot->snapshot;
  if (snapshot.frame == slot->frame && snapshot.width > 0 && snapshot.height > 0 &&
      snapshot.width <= kFrameMaxWidth && snapshot.height <= kFrameLines) {
    a = prep_hash_bytes(a, snapshot.image,
                        static_cast<size_t>(snapshot.width) * static_cast<size_t>(snapshot.height) * sizeof(uint32_t));
    // The parameters count mask misses in the tracker: a scratch copy keeps
    // the slot's as it is.
    MotionTracker* scratch = static_cast<MotionTracker*>(std::malloc(sizeof(MotionTracker)));
    if (scratch != nullptr) {
      std::memcpy(scratch, &slot->tracker, sizeof *scratch);
      MotionParams params;
      for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        motion_compute_params(scratch, &snapshot, f, &params);
        a = prep_hash_bytes(a, &params, sizeof params);
      }
      std::free(scratch);
    }
  }
  return ~a;
}

void prep_stop_thread(PrepState* prep) {
  prep->prep_stop.store(1);
  if (prep->prep_semaphore != nullptr) SDL_SignalSemaphore(prep->prep_semaphore);
  if (prep->thread != nullptr) SDL_WaitThread(prep->thread, nullptr);
  prep->thread = nullptr;
  if (prep->hashes != nullptr) {
    errno = 0;
    const bool failed = std::ferror(prep->hashes) != 0;
    if (std::fclose(prep->hashes) != 0 || failed) report_hashes_failure(prep, errno != 0 ? errno : EIO);
  }
  prep->hashes = nullptr;
  ring_shutdown(&prep->ring);
}

void prep_free(PrepState* prep) {
  for (FrameSlot*& slot : prep->slots) {
    std::free(slot);
    slot = nullptr;
  }
  if (prep->prep_mutex != nullptr) SDL_DestroyMutex(prep->prep_mutex);
  if (prep->slot_mutex != nullptr) SDL_DestroyMutex(prep->slot_mutex);
  if (prep->prep_semaphore != nullptr) SDL_DestroySemaphore(prep->prep_semaphore);
  prep->prep_mutex = prep->slot_mutex = nullptr;
  prep->prep_semaphore = nullptr;
}
