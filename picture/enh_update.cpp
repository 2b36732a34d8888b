#include "picture/enh_update.h"

#include <cstdlib>
#include <cstring>

#include "picture/motion_image.h"

namespace {

constexpr int32_t kCameraJump = 16;  // more than this is a new area
constexpr uint8_t kFlagNoHpBar = 0x08;

int32_t first_shown_line(const FrameSnapshot* s) {
  for (int32_t n = 0; n < kFrameLines; ++n) {
    if (s->lines[n].shown) return n;
  }
  return -1;
}

// Camera steps wrap with the map: x modulo 512 into -255..256, y modulo 256
// into -127..128.
int32_t camera_step(int32_t now, int32_t last, int32_t size) {
  int32_t d = (now - last) & (size - 1);
  if (d > size / 2) d -= size;
  return d;
}

void clear_popups(EnhancementState* e) { std::memset(e->popups, 0, sizeof e->popups); }

bool has_object(const ObjectSnapshot& o, int32_t object) { return object < kObjectCount && o.present[object]; }

// The union of the object's sprites in the frame's SAT, placed on the frame.
bool object_box(const FrameSnapshot* s, int32_t object, int32_t line_start, int32_t line_offset, int32_t* left,
                int32_t* top, int32_t* right) {
  const ObjectSnapshot& o = s->objects.snapshot;
  const int32_t used = o.sat_used < 0 ? 0 : (o.sat_used > kObjectCount ? kObjectCount : o.sat_used);
  bool found = false;
  for (int32_t j = 0; j < used; ++j) {
    if (o.sat_object[j] != object) continue;
    const uint16_t* entry = &s->sat[j * 4];
    int32_t t, b, l, r;
    if (!enh_sprite_extent(s->vram, entry, &t, &b, &l, &r)) continue;
    const int32_t x = line_start + (entry[1] & 0x3FF) - 32;
    const int32_t y = (entry[0] & 0x3FF) - 64 - line_offset;
    if (!found || x + l < *left) *left = x + l;
    if (!found || y + t < *top) *top = y + t;
    if (!found || x + r > *right) *right = x + r;
    found = true;
  }
  return found;
}

void update_slots(EnhancementState* e, const FrameSnapshot* s, bool same_area, int32_t line_start,
                  int32_t line_offset) {
  const ObjectSnapshot& o = s->objects.snapshot;
  for (int32_t slot = 0; slot < kEnemySlotCount; ++slot) {
    const int32_t object = o.enemy_object[slot];
    const int32_t hp = o.enemy_hp[slot];
    const int32_t max_hp = o.enemy_max_hp[slot];
    int32_t& timer = e->timer[slot];
    const bool same = same_area && object == e->prev_object[slot] && max_hp == e->prev_max_hp[slot];
    if (same) {
      if (max_hp != 0 && object < kObjectCount && object != o.hero) {
        if (hp < e->prev_hp[slot]) {
          timer = hp == 0 ? -1 : 0;
        } else if (hp > e->prev_hp[slot]) {
          timer = -1;
        } else if (timer >= 0 && ++timer >= kHpBarShown) {
          timer = -1;
        }
      }
    } else {
      timer = -1;
    }
    int32_t left = 0, top = 0, right = 0;
    if (max_hp != 0 && has_object(o, object) && object_box(s, object, line_start, line_offset, &left, &top, &right)) {
      e->sprite_left[slot] = left;
      e->sprite_top[slot] = top;
      e->sprite_width[slot] = right - left;
    } else if (!same) {
      e->sprite_width[slot] = 0;
    }
    e->prev_hp[slot] = static_cast<uint8_t>(hp);
    e->prev_max_hp[slot] = static_cast<uint8_t>(max_hp);
    e->prev_object[slot] = static_cast<uint8_t>(object);
  }
}

void build_overlays(EnhancementState* e, const FrameSnapshot* s) {
  OverlayList& list = e->overlays;
  list.count = 0;
  if (e->windows_open) return;
  const ObjectSnapshot& o = s->objects.snapshot;
  if (e->hp_bars) {
    for (int32_t slot = 0; slot < kEnemySlotCount && list.count < kOverlayMax; ++slot) {
      const int32_t object = e->prev_object[slot];
      const int32_t hp = e->prev_hp[slot];
      const int32_t max_hp = e->prev_max_hp[slot];
      if (e->timer[slot] < 0 || e->sprite_width[slot] == 0 || hp <= 0 || hp >= max_hp) continue;
      if (!has_object(o, object) || (o.flags[object] & kFlagNoHpBar)) continue;
      enh_build_hp_bar(&list.images[list.count++], object,
                       e->sprite_left[slot] + e->sprite_width[slot] / 2 - kHpBarWidth / 2, e->sprite_top[slot] - 4,
                       hp, max_hp);
    }
  }
  if (e->popup_mode) {
    for (int32_t i = 0; i < kPopupMax && list.count < kOverlayMax; ++i) {
      if (!e->popups[i].active) continue;
      PopupSlot on_screen = e->popups[i];
      on_screen.x -= e->camera_x;
      on_screen.y -= e->camera_y;
      enh_build_popup(&list.images[list.count++], &on_screen, e->popup_mode);
    }
  }
}

}  // namespace

void enh_spawn_popups(EnhancementState* e, const FrameSnapshot* s) {
  const int32_t count = s->reward_count < 0 ? 0 : (s->reward_count > kRewardEventMax ? kRewardEventMax : s->reward_count);
  for (int32_t i = 0; i < count; ++i) {
    const RewardEvent& r = s->rewards[i];
    if (r.exp == 0 && r.gold == 0) continue;
    const int32_t slot = r.enemy_slot;
    if (slot >= kEnemySlotCount || e->sprite_width[slot] == 0 || r.object_index != e->prev_object[slot]) continue;
    // The first free popup, else the oldest (the first of equal ages).
    int32_t pick = -1;
    for (int32_t k = 0; k < kPopupMax && pick < 0; ++k) {
      if (!e->popups[k].active) pick = k;
    }
    if (pick < 0) {
      pick = 0;
      for (int32_t k = 1; k < kPopupMax; ++k) {
        if (e->popups[k].age > e->popups[pick].age) pick = k;
      }
    }
    PopupSlot& p = e->popups[pick];
    p.active = 1;
    p.age = 0;
    p.exp = r.exp;
    p.gold = r.gold;
    p.x = e->sprite_left[slot] + e->sprite_width[slot] / 2 + e->camera_x;
    p.y = e->sprite_top[slot] + e->camera_y;
  }
}

void enh_update(EnhancementState* e, const FrameSnapshot* s) {
  e->overlays.count = 0;
  const int32_t n = first_shown_line(s);
  if (s->objects.mode == kObjectStateNone || n < 0) {
    e->valid = 0;
    clear_popups(e);
    return;
  }
  const int32_t line_start = s->lines[n].start;
  const int32_t line_offset = static_cast<int32_t>(s->lines[n].display_line) - n;
  const ObjectSnapshot& o = s->objects.snapshot;
  if (e->valid && o.seq == e->last_seq) {
    enh_spawn_popups(e, s);
    build_overlays(e, s);
    return;
  }
  bool reset = !e->valid;
  if (e->valid) {
    const int32_t dx = camera_step(o.camera_x, e->last_camera_x, 512);
    const int32_t dy = camera_step(o.camera_y, e->last_camera_y, 256);
    e->camera_x += dx;
    e->camera_y += dy;
    if (std::abs(dx) > kCameraJump || std::abs(dy) > kCameraJump) reset = true;
  }
  e->last_camera_x = o.camera_x;
  e->last_camera_y = o.camera_y;
  if (reset) {
    clear_popups(e);
    e->camera_x = o.camera_x;
    e->camera_y = o.camera_y;
    for (int32_t& t : e->timer) t = -1;
  }
  for (PopupSlot& p : e->popups) {
    if (p.active && ++p.age >= kPopupLife) p.active = 0;
  }
  update_slots(e, s, e->valid && !reset, line_start, line_offset);
  enh_spawn_popups(e, s);
  e->last_seq = o.seq;
  e->valid = 1;
  e->windows_open = s->windows.count > 0 || s->windows.closed_count > 0;
  build_overlays(e, s);
}

void enh_place_overlays(const EnhancementState* e, const FrameSnapshot* s, const MotionParams* params,
                        double pos_x[kOverlayMax], double pos_y[kOverlayMax]) {
  const ObjectSnapshot& o = s->objects.snapshot;
  const int32_t used = o.sat_used < 0 ? 0 : (o.sat_used > kObjectCount ? kObjectCount : o.sat_used);
  const int32_t count = e->overlays.count < kOverlayMax ? e->overlays.count : kOverlayMax;
  for (int32_t i = 0; i < count; ++i) {
    const OverlayImage& image = e->overlays.images[i];
    pos_x[i] = image.x;
    pos_y[i] = image.y;
    if (params == nullptr || !params->valid) continue;
    if (image.kind == kOverlayPopup) {
      pos_x[i] -= params->cam_dx;
      pos_y[i] -= params->cam_dy;
      continue;
    }
    for (int32_t j = 0; j < used; ++j) {
      if (o.sat_object[j] != image.object_index) continue;
      pos_x[i] += params->sprite_x[j] - (static_cast<int32_t>(s->sat[j * 4 + 1] & 0x3FF) - 32);
      pos_y[i] += params->sprite_y[j] - (static_cast<int32_t>(s->sat[j * 4] & 0x3FF) - 64);
      break;
    }
  }
}

void enh_blend_motion_image(const EnhancementState* e, MotionTracker* t, const FrameSnapshot* s, double f,
                            uint32_t* image) {
  if (e->overlays.count <= 0 || image == nullptr) return;
  // The window thread's only: one parameter record, as the motion image keeps.
  static MotionParams params;
  motion_compute_params(t, s, f, &params);
  double pos_x[kOverlayMax], pos_y[kOverlayMax];
  enh_place_overlays(e, s, &params, pos_x, pos_y);
  const int32_t clip[4] = {0, 0, s->width * 4, s->height * 4};
  enh_blend_overlays(e, pos_x, pos_y, image, s->width * 4, 4, 0, 0, clip, kOverlayMaskAll);
}
