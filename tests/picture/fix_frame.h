// Helpers for the capture-fix tests: a render context whose own buffer holds
// two frames, a snapshot whose picture is its own redraw, and log writes.
#pragma once
#include <cstring>
#include <vector>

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
