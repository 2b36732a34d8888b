// Helpers for the capture-fix tests: a render context whose own buffer holds
// two frames, a snapshot whose picture is its own redraw, and log writes.
#pragma once
#include <cstring>
#include <vector>

#include "picture/playfield_lines.h"
#include "picture/render.h"
#include "tests/picture/hand_frame.h"

struct FixContext {
  HeapPtr<RenderContext> ctx = zeroed<RenderContext>();
  std::vector<uint32_t> out = std::vector<uint32_t>(2 * kFramePixelCapacity);
  FixContext() { render_context_init(ctx.get(), out.data(), kFrameMaxWidth, 2 * kFrameMaxHeight); }
};

// The snapshot's picture becomes what drawing it as captured gives: a frame
// the renderer reproduces, as the console's frames are.
inline void fix_capture(RenderContext* ctx, FrameSnapshot* s) {
  render_as_captured(ctx, s, ctx->out);
  std::memcpy(s->image, ctx->out, static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * sizeof(uint32_t));
}

inline void fix_log_write(FrameSnapshot* s, uint16_t address, uint16_t value, uint16_t line) {
  s->writes[s->write_count++] = WriteLogEntry{address, value, line};
}

// A copy of a snapshot, to compare whole records with.
inline HeapPtr<FrameSnapshot> fix_copy(const FrameSnapshot* s) {
  HeapPtr<FrameSnapshot> copy = zeroed<FrameSnapshot>();
  std::memcpy(copy.get(), s, sizeof *s);
  return copy;
}

inline bool fix_same(const FrameSnapshot* a, const FrameSnapshot* b) { return std::memcmp(a, b, sizeof *a) == 0; }

// A frame that still shows the previous camera: the displayed camera is at
// X 100, Y 250, so playfield line i (27-154) shows BAT row 250 + (i - 27)
// (8 bits) at X 100 while the other lines scroll elsewhere; the object
// state is one newer (mode 2), its camera 3 pixels right and 2 down and its
// sprite 0 3 pixels right of the frame's. The log holds a SAT write and a
// VRAM write. The picture is left to the caller.
constexpr uint16_t kFixSatWrite = kWriteLogSatBase + 4;  // SAT entry 1's Y
constexpr uint16_t kFixVramWrite = 0x2000;                // the sprite's pattern

inline void fix_camera_frame(FrameSnapshot* s) {
  plain_frame(s);
  for (int i = 0; i < 32 * 32; ++i) s->vram[i] = (i & 1) ? kTileBlue : kTileRed;
  for (int i = kPlayfieldFirstLine; i < kStatusBarFirstLine; ++i) {
    s->lines[i].bg_x = 100;
    s->lines[i].bg_y = static_cast<uint16_t>((250 + i - kPlayfieldFirstLine) & 255);
  }
  hand_sprite(s, 0, 40, 40, 0x0080);
  ObjectFrameState& o = s->objects;
  o.mode = kObjectStateNewer;
  o.camera_x = 100;
  o.camera_y = 250;
  o.snapshot.camera_x = 103;
  o.snapshot.camera_y = 252;
  std::memcpy(o.snapshot.sat, s->sat, sizeof o.snapshot.sat);
  o.snapshot.sat[0][1] = static_cast<uint16_t>(s->sat[1] + 3);
  fix_log_write(s, kFixSatWrite, 0x3F0, 50);
  fix_log_write(s, kFixVramWrite, 0xFFFF, 60);
}
