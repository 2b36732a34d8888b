#include "frontend/publish.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "console/console.h"
#include "console/vdc_frame_log.h"
#include "game/equip.h"
#include "game/fade_smooth.h"
#include "game/fade_track.h"
#include "game/game_program.h"
#include "game/game_program_id.h"
#include "game/game_window_tracker.h"
#include "game/object_tracker.h"
#include "picture/layout_hud.h"
#include "picture/snapshot.h"

int32_t publish_program_kind(int32_t game_program_id) { return game_screen_kind(game_program_id); }

void publish_signal_once(SDL_Semaphore* sem) {
  if (sem != nullptr && SDL_GetSemaphoreValue(sem) == 0) SDL_SignalSemaphore(sem);
}

void publish_staging_clear(PublishStaging* staging) {
  std::memset(staging, 0, sizeof *staging);
  staging->split = kWindowSplitEmpty;
}

namespace {

// The frame record's game-knowledge parts: what the trackers staged, or the
// empty states when none run.
void publish_snapshot_extras(FrameSnapshot* s, const PublishStaging* staging) {
  if (staging != nullptr) {
    s->objects = staging->objects;
    s->windows = staging->windows;
    s->window_split = staging->split;
  } else {
    std::memset(&s->objects, 0, sizeof s->objects);
    std::memset(&s->windows, 0, sizeof s->windows);
    s->window_split = kWindowSplitEmpty;
  }
}

// The hero's equipment from work RAM and CD RAM, and the state of his two
// palettes against the art's reference palettes. Without the art both
// palettes stay kind 0 and the art set 0.
void publish_hero_equipment(FrameSnapshot* s, const Console* console, const FadeSnapshot* fade) {
  const VisualEquipmentData* data = equip_data_current();
  equip_read_equipment(console, data, &s->hero_equipment);
  std::memset(s->hero_fades, 0, sizeof s->hero_fades);
  if (!equip_data_complete(data)) return;
  for (int p = 0; p < 2; ++p) {
    equip_detect_palette_fade(data->art->palettes[p], fade, kHeroPaletteFirst + p, &s->hero_fades[p]);
  }
}

constexpr int kHeroReferenceFirst = 13 * 16 + 256 + 1;  // sprite palette 13, colour 1
constexpr int kHeroReferenceLast = 13 * 16 + 256 + 15;

}  // namespace

int32_t publish_torn_window_pixels(const VdcFrameLog* log, const GameWindowSnapshot* windows, WindowCellGrid* grid) {
  if (log == nullptr || log->last_line < 0 || log->overflow) return 0;
  int32_t map_size = -1;
  for (int32_t l = kFrameLines - 1; l >= 0 && map_size < 0; --l) {
    if (log->lines[l].shown) map_size = (log->lines[l].mwr >> 4) & 7;
  }
  if (map_size >= 0 && motion_build_window_grid(windows, static_cast<uint32_t>(map_size), grid) == 0) map_size = -1;
  int32_t window_pixels = 0;
  snapshot_count_torn_pixels(log->vram_copy, log->writes, log->write_count, log->lines,
                             map_size >= 0 ? grid->cells : nullptr, map_size, &window_pixels);
  return window_pixels;
}

void publish_smooth_snapshot_palette(FrameSnapshot* snapshot, FadeChannelState (*states)[kFadeChannels],
                                     const FadeSnapshot* fade, bool smooth_fades) {
  uint32_t argb[kFadeColours];
  fade_smooth_palette(states, snapshot->palette, fade, argb, smooth_fades);
  if (!smooth_fades) return;
  std::memcpy(snapshot->argb_palette, argb, sizeof argb);
  uint8_t* levels[kFadeChannels] = {snapshot->level_blue, snapshot->level_red, snapshot->level_green};
  bool set[kFadeChannels][8] = {};
  for (int i = kHeroReferenceFirst; i <= kHeroReferenceLast; ++i) {
    for (int c = 0; c < kFadeChannels; ++c) {
      const int32_t v = fade_channel_value(snapshot->palette[i], c);
      if (set[c][v]) continue;
      set[c][v] = true;
      levels[c][v] = static_cast<uint8_t>(states[i][c].current * 255 / kFadeUnitsMax);
    }
  }
}

void game_thread_publish(PublishContext* context) {
  const VceState& vce = context->console->vce;
  const int32_t width = vce.width;
  const int32_t height = vce.height;
  if (width < 1 || height < 1) return;
  // The encoder never makes a bigger picture; the bound keeps a damaged
  // record from running the copies off the end.
  if (width > kFrameMaxWidth || height > kFrameMaxHeight) return;
  PublishStaging* staging = context->staging;
  // The object pick into the staging record, while frame capture is on.
  if (object_tracker != nullptr && context->frame_capture_on && staging != nullptr) {
    object_tracker_pick(object_tracker, &staging->objects);
  }
  // The window split seen during the frame, and the tracker's record emptied.
  const bool windows = context->hook_installed && staging != nullptr;
  if (windows) window_split_take(&staging->split);
  if (staging != nullptr) fade_snapshot(context->console, &staging->fade);
  // The game windows, then the torn pixels inside them.
  if (windows && game_window_tracker.enabled) {
    gamewin_update_at_publish(context->console);
    gamewin_snapshot(&staging->objects, &staging->windows);
  }
  int32_t torn_window_pixels = 0;
  if (context->frame_capture_on && context->hook_installed && staging != nullptr) {
    torn_window_pixels = publish_torn_window_pixels(context->frame_log, &staging->windows, &staging->grid);
  }
  FrameHandshake* h = context->handshake;
  PublishedFrame* f = context->frame;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  SDL_LockMutex(h->frame_mutex);
  std::memcpy(f->pixels, vce.argb_frame, pixels * sizeof(uint32_t));
  f->width = width;
  f->height = height;
  f->clocks_per_pixel = vce.clocks_per_pixel;
  hud_capture(context->console, &f->hud);
  HudItem hud_items[kHudItemMax];
  const int hud_item_count = layout_parse_hud(&f->hud, hud_items);
  f->hud_counter_gap = layout_hud_counter_gap(&f->hud, hud_items, hud_item_count);
  f->counter += 1;
  h->published = h->taken.load();
  if (staging != nullptr) {
    f->fade = staging->fade;
  } else {
    fade_snapshot(context->console, &f->fade);
  }
  f->program_kind = publish_program_kind(game_program_id());
  // The finished frame's indices: index_frame already holds rows of the next
  // frame when the step that ended this one ran on into it.
  std::memcpy(f->index_image, vce.previous_index_frame, pixels * sizeof(uint16_t));
  if (context->frame_capture_on) {
    snapshot_capture(&f->snapshot, context->frame_log, &vce, f->counter);
    if (staging != nullptr) {
      publish_smooth_snapshot_palette(&f->snapshot, staging->fade_states, &f->fade, context->smooth_fades != 0);
    }
    publish_snapshot_extras(&f->snapshot, context->staging);
    publish_hero_equipment(&f->snapshot, context->console, &f->fade);
    f->snapshot.torn = torn_window_pixels > 0 ? 1 : 0;
    if (f->snapshot.torn && context->stats != nullptr) ++context->stats->torn_frames;
  }
  // The reward events the hooks collect join here with the reward hook.
  SDL_UnlockMutex(h->frame_mutex);
  publish_signal_once(h->frame_ready_semaphore);
  publish_signal_once(context->prep_semaphore);
}
