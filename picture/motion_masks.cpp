/*
 * Decides which occlusion masks an in-between image needs. For each tracked frame
 * motion_request_masks asks the cache for masks at the grid positions an object may touch, and
 * motion_collect_masks appends the sprite ring's masks behind them. For each display time
 * motion_choose_masks looks the positions up again and marks slots and hidden sprites in the
 * parameters. It takes every slot from ring_start on as a ring mask, so cache slots have to be
 * added before the collecting. motion_copy_tracker makes a tracker copy that holds its own ring
 * masks.
 */
#include "picture/motion_masks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/occlusion.h"

namespace {

// One log line, built whole so that it reaches standard output in one write.
struct LogLine {
  char text[2048];
  size_t length;
};

void motion_log_add(LogLine* line, const char* format, ...) {
  if (line->length >= sizeof line->text) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line->text + line->length, sizeof line->text - line->length, format, args);
  va_end(args);
  // vsnprintf returns the length the text wanted, not what fitted: at length 2000 a text of 100
  // gives 2100, which the next line cuts to 2047. Later additions then have room for the
  // terminator alone.
  if (n > 0) line->length += static_cast<size_t>(n);
  if (line->length > sizeof line->text - 1) line->length = sizeof line->text - 1;
}

void motion_log_write(const LogLine* line) {
  std::fwrite(line->text, 1, line->length, stdout);
  std::fflush(stdout);
}

int32_t motion_mask_pixels(const OcclusionMask& m) {
  int32_t n = 0;
  for (uint32_t row : m.rows) n += __builtin_popcount(row);
  return n;
}

int32_t motion_find_slot(const MaskCache& c, int32_t tracked, int32_t gx, int32_t gy) {
  const int32_t count = c.slot_count < kMaskSlots ? c.slot_count : kMaskSlots;
  for (int32_t i = 0; i < count; ++i) {
    // A slot matches only on position and tracked index together. Ring masks carry the index -1
    // and so are not found here.
    if (c.key_x[i] == gx && c.key_y[i] == gy && c.key_object[i] == tracked) return i;
  }
  return -1;
}

void motion_add_distinct(int32_t* values, int32_t* count, int32_t v) {
  for (int32_t i = 0; i < *count; ++i) {
    if (values[i] == v) return;
  }
  // 8 is the size of the caller's arrays; further values are dropped.
  if (*count < 8) values[(*count)++] = v;
}

void motion_log_masks(const MotionTracker* t, const FrameSnapshot* s, const TrackedObject& tr, double px,
                      double py, double a, const int32_t* gx, const int32_t* gy, const int32_t* slots, int32_t n) {
  const MaskCache& c = t->masks;
  LogLine line{};
  motion_log_add(&line, "masks: frame %ld a%d at %.2f,%.2f game %d,%d f %.2f before %d:", static_cast<long>(s->frame),
                 tr.object, px, py, tr.x, tr.y, a, tr.sat_bound);
  // "rule" marks a mask whose slot is flagged fresh; the number is its count of set pixels.
  for (int32_t i = 0; i < n; ++i) {
    motion_log_add(&line, " %d,%d(%d pixels%s)", gx[i], gy[i], motion_mask_pixels(c.slots[slots[i]]),
                   c.fresh[slots[i]] ? " rule" : "");
  }
  motion_log_add(&line, " hides:");
  for (int32_t j = 0; j < 64; ++j) {
    if (tr.hides[j]) motion_log_add(&line, " s%d", j);
  }
  motion_log_add(&line, "\n");
  motion_log_write(&line);
}

void motion_log_rule(const MotionTracker* t, const FrameSnapshot* s, const TrackedObject& tr, double px, double py,
                     double a, const int32_t* gx, const int32_t* gy, const int32_t* slots, int32_t n) {
  const MaskCache& c = t->masks;
  LogLine line{};
  motion_log_add(&line, "masks: frame %ld a%d at %.2f,%.2f (game %d,%d; grid %d,%d dir %d,%d f %.2f):",
                 static_cast<long>(s->frame), tr.object, px, py, tr.x, tr.y, tr.grid_x, tr.grid_y, tr.dir_x, tr.dir_y,
                 a);
  for (int32_t i = 0; i < n; ++i) motion_log_add(&line, " %d,%d%s", gx[i], gy[i], c.fresh[slots[i]] ? "*" : "");
  for (int32_t i = 0; i < c.sprite_mask_count; ++i) {
    const SpriteMask& m = c.sprite_masks[i];
    if (m.object == tr.object) motion_log_add(&line, " %d,%d(-%d)", m.x, m.y, m.spare);
  }
  for (int32_t i = 0; i < c.carried_count; ++i) {
    const SpriteMask& m = c.carried[i];
    if (m.object == tr.object) motion_log_add(&line, " %d,%d(-%d)", m.x, m.y, m.spare);
  }
  motion_log_add(&line, "\n");
  motion_log_write(&line);
}

}  // namespace

void motion_request_masks(MotionTracker* t, const FrameSnapshot* s) {
  MaskCache& c = t->masks;
  for (int32_t k = 0; k < c.tracked_count; ++k) {
    const TrackedObject& tr = c.tracked[k];
    int32_t xs[8], ys[8];
    int32_t nx = 0, ny = 0;
    // Both position kinds are asked for, so masks are requested for either setting of
    // walk_smoothing.
    for (int32_t smoothed = 0; smoothed < 2; ++smoothed) {
      for (int32_t f = 0; f < 2; ++f) {
        double x = 0, y = 0;
        motion_object_offset(t, tr.object, f, smoothed != 0, &x, &y);
        int32_t gx[4], gy[4];
        const int32_t n = occlusion_grid_candidates(&tr, x, y, gx, gy);
        for (int32_t i = 0; i < n; ++i) {
          motion_add_distinct(xs, &nx, gx[i]);
          motion_add_distinct(ys, &ny, gy[i]);
        }
      }
    }
    // Columns and rows are combined freely, because between the two ends an object can be in a
    // column of one and a row of the other. Columns 32 and 48 with rows 64 and 80 ask for four
    // masks, even if no single position listed 32,80.
    for (int32_t i = 0; i < nx; ++i) {
      for (int32_t j = 0; j < ny; ++j) occlusion_find_or_add(&c, s, k, xs[i], ys[j]);
    }
    if (tr.has_partner) occlusion_find_or_add(&c, s, k, tr.partner_x, tr.partner_y);
  }
}

void motion_collect_masks(MotionTracker* t, const FrameSnapshot* s) {
  MaskCache& c = t->masks;
  if (c.slot_count > kMaskSlots) c.slot_count = kMaskSlots;
  // Set before the early return, so a frame without ring masks leaves an empty range and not the
  // previous frame's.
  t->ring_start = c.slot_count;
  // Ring masks belong to one frame; those of another frame would hide the wrong places.
  if (t->ring_frame != s->frame || t->ring_masks == nullptr) return;
  for (int32_t i = 0; i < t->ring_mask_count && c.slot_count < kMaskSlots; ++i) {
    c.slots[c.slot_count] = t->ring_masks[i];
    c.key_x[c.slot_count] = 0;
    c.key_y[c.slot_count] = 0;
    c.key_object[c.slot_count] = -1;
    c.fresh[c.slot_count] = 0;
    ++c.slot_count;
  }
}

void motion_choose_masks(MotionTracker* t, const FrameSnapshot* s, double a, MotionParams* out) {
  MaskCache& c = t->masks;
  bool fresh_image = false;
  for (int32_t k = 0; k < c.tracked_count && k < kMaxTrackedObjects; ++k) {
    const TrackedObject& tr = c.tracked[k];
    double px = 0, py = 0;
    motion_object_offset(t, tr.object, a, t->walk_smoothing != 0, &px, &py);
    // Where the game itself drew the object it hid what it had to.
    if (px == tr.x && py == tr.y) continue;
    // Room for four grid candidates and the partner position, which is added only when it is not
    // among them, so no slot is listed twice.
    int32_t gx[5], gy[5];
    int32_t n = occlusion_grid_candidates(&tr, px, py, gx, gy);
    if (tr.has_partner) {
      bool listed = false;
      for (int32_t i = 0; i < n && !listed; ++i) listed = gx[i] == tr.partner_x && gy[i] == tr.partner_y;
      if (!listed) {
        gx[n] = tr.partner_x;
        gy[n] = tr.partner_y;
        ++n;
      }
    }
    int32_t slots[5];
    // All slots are looked up before anything is written to out, so an object that lacks one mask
    // leaves neither marked masks nor hidden sprites behind.
    bool missing = false;
    for (int32_t i = 0; i < n && !missing; ++i) {
      slots[i] = motion_find_slot(c, k, gx[i], gy[i]);
      missing = slots[i] < 0;
    }
    if (missing) {
      // Without all its masks the object is drawn without any.
      ++c.misses;
      continue;
    }
    bool fresh = false;
    for (int32_t i = 0; i < n; ++i) {
      out->mask_used[slots[i]] = 1;
      if (c.fresh[slots[i]]) fresh = true;
    }
    // Noted per object but counted once after the loop, so fresh_images counts images and not
    // objects.
    if (fresh) fresh_image = true;
    if (std::getenv("VUD_MASK_LOG") != nullptr) motion_log_masks(t, s, tr, px, py, a, gx, gy, slots, n);
    if (fresh && std::getenv("VUD_MASK_RULE_LOG") != nullptr) motion_log_rule(t, s, tr, px, py, a, gx, gy, slots, n);
    // Combined with OR, since several objects may hide the same SAT entry.
    for (int32_t j = 0; j < 64; ++j) out->sprite_hidden[j] |= tr.hides[j];
  }
  if (fresh_image) ++c.fresh_images;
  // The sprite ring's masks always apply.
  for (int32_t k = t->ring_start < 0 ? 0 : t->ring_start; k < c.slot_count && k < kMaskSlots; ++k) {
    out->mask_used[k] = 1;
  }
}

void motion_copy_tracker(MotionTracker* dst, OcclusionMask masks[64], const MotionTracker* src) {
  // Copies the pointers as they are, still leading into src or its ring buffer; the lines below
  // redirect them.
  std::memcpy(dst, src, sizeof *dst);
  int32_t n = 0;
  if (src->ring_masks != nullptr) {
    n = src->ring_mask_count < 0 ? 0 : (src->ring_mask_count > 64 ? 64 : src->ring_mask_count);
    // memmove allows the two ranges to overlap, as when the source's ring masks already lie in
    // this buffer.
    std::memmove(masks, src->ring_masks, static_cast<size_t>(n) * sizeof(OcclusionMask));
    dst->ring_masks = masks;
  }
  // Without ring masks the count becomes 0, whatever the source held, to agree with the null
  // pointer.
  dst->ring_mask_count = n;
  // Redirected only when it leads to the source's own array. A null pointer or one to other
  // storage is kept, so such storage has to outlive the copy.
  if (src->edge_columns.line_flags == src->camera_lines) dst->edge_columns.line_flags = dst->camera_lines;
  if (src->edge_columns.previous_vram == src->edge_vram) dst->edge_columns.previous_vram = dst->edge_vram;
}
