#include "picture/motion_camera_match.h"

#include <cstring>

#include "picture/render.h"

namespace {

// The object state cannot describe this frame: smooth motion falls back to
// the lines' own scroll deltas.
int32_t withdraw(FrameSnapshot* s) {
  s->objects.mode = kObjectStateNone;
  return 0;
}

}  // namespace

int32_t motion_match_capture_camera(MotionTracker* t, RenderContext* ctx, FrameSnapshot* s) {
  ObjectFrameState& objects = s->objects;
  if (objects.mode != kObjectStateNewer) return 0;
  if (s->width <= 0 || s->height <= 0 || s->width > kFrameMaxWidth || s->height > kFrameLines) return withdraw(s);
  const size_t pixels = static_cast<size_t>(s->width) * static_cast<size_t>(s->height);
  if (ctx->out == nullptr || pixels > static_cast<size_t>(ctx->out_width) * static_cast<size_t>(ctx->out_height)) {
    return withdraw(s);
  }
  const int32_t dx = motion_dx9(objects.snapshot.camera_x, objects.camera_x);
  const int32_t dy = motion_dy8(objects.snapshot.camera_y, objects.camera_y);
  if (dx < -kMaxMotionStep || dx > kMaxMotionStep || dy < -kMaxMotionStep || dy > kMaxMotionStep) return withdraw(s);
  uint8_t camera_lines[kFrameLines];
  if (motion_mark_camera_lines(s, objects.camera_x, objects.camera_y, camera_lines) == 0) return withdraw(s);
  render_as_captured(ctx, s, ctx->out);
  if (std::memcmp(ctx->out, s->image, pixels * sizeof(uint32_t)) != 0) return withdraw(s);

  for (int32_t i = 0; i < kFrameLines; ++i) {
    if (!camera_lines[i]) continue;
    LineState& line = s->lines[i];
    line.bg_x = static_cast<uint16_t>((line.bg_x + dx) & 0x3FF);
    line.bg_y = static_cast<uint16_t>((line.bg_y & ~0xFF) | ((line.bg_y + dy) & 0xFF));
  }
  static_assert(sizeof s->sat == sizeof objects.snapshot.sat, "the newer snapshot holds a whole SAT");
  std::memcpy(s->sat, objects.snapshot.sat, sizeof s->sat);
  int32_t count = s->write_count;
  if (count < 0) count = 0;
  if (count > kWriteLogCapacity) count = kWriteLogCapacity;
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!(s->writes[i].address & kWriteLogSatBase)) s->writes[kept++] = s->writes[i];
  }
  s->write_count = kept;
  // Drawn through the context's buffer: the renderer reads the image it
  // would be drawing over.
  render_as_captured(ctx, s, ctx->out);
  std::memcpy(s->image, ctx->out, pixels * sizeof(uint32_t));
  // The frame now shows the newer snapshot: it is the displayed one, and a
  // second call finds nothing to match.
  objects.camera_x = static_cast<int16_t>(objects.snapshot.camera_x);
  objects.camera_y = static_cast<int16_t>(objects.snapshot.camera_y);
  objects.mode = kObjectStateDisplayed;
  s->redraw_identical = -1;
  ++t->capture_matches;
  return 1;
}
