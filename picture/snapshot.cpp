/*
 * Freezes a finished frame into a FrameSnapshot and measures how far its background changed while
 * it was being drawn. snapshot_capture takes the palette and picture from the encoder, copies
 * VRAM, SAT, line states and writes only from a whole log, and then marks that log taken.
 * snapshot_count_torn_pixels replays such writes in step with the lines and compares each line
 * with the same line drawn from the finished VRAM. Neither keeps state between calls.
 */
#include "picture/snapshot.h"

#include <cstring>

#include "picture/render.h"

void snapshot_capture(FrameSnapshot* s, VdcFrameLog* log, const VceState* vce, int32_t frame) {
  // The palette as it stands at the end of the frame.
  std::memcpy(s->palette, vce->palette, sizeof s->palette);
  for (int i = 0; i < 512; ++i) s->argb_palette[i] = vce_colour_cache[s->palette[i] & 0x1FF];
  for (uint32_t v = 0; v < 8; ++v) {
    s->level_blue[v] = s->level_red[v] = s->level_green[v] = snapshot_level(v);
  }

  // Zeroed lines count as not shown, so the torn count of such a frame is 0.
  if (log == nullptr || log->last_line < 0 || log->overflow) {
    std::memset(s->lines, 0, sizeof s->lines);
    s->write_count = 0;
  } else {
    std::memcpy(s->vram, log->vram_copy, sizeof s->vram);
    std::memcpy(s->sat, log->sat_copy, sizeof s->sat);
    std::memcpy(s->lines, log->lines, sizeof s->lines);
    // The overflow flag keeps the count in range; a damaged count must still
    // not run the copy past the table.
    int32_t count = log->write_count;
    if (count < 0) count = 0;
    if (count > kWriteLogCapacity) count = kWriteLogCapacity;
    s->write_count = count;
    std::memcpy(s->writes, log->writes, static_cast<size_t>(count) * sizeof(WriteLogEntry));
  }
  // A second capture from a log that was not refilled now takes the empty branch above.
  if (log != nullptr) log->last_line = -1;

  s->width = vce->width;
  s->height = vce->height;
  // A size of 0 x 0 makes the image copy below move no bytes.
  if (s->width > kFrameMaxWidth || s->height > kFrameMaxHeight || s->width < 0 || s->height < 0) {
    s->width = 0;
    s->height = 0;
  }
  std::memcpy(s->image, vce->argb_frame,
              static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * sizeof(uint32_t));
  s->clocks_per_pixel = vce->clocks_per_pixel;
  s->frame = frame;
  // -1 stands for not checked yet; render_check_redraw replaces it with 0 or 1.
  s->redraw_identical = -1;
  s->redraw_compared = 0;
  s->torn = 0;
}

namespace {

// The torn count's VRAM copies and line buffers (per call, on the calling
// thread's stack).
struct TornScratch {
  uint16_t a[kVramWords];
  uint16_t b[kVramWords];
  uint16_t line_a[kLineBufferSize];
  uint16_t line_b[kLineBufferSize];
  uint8_t applied[kWriteLogCapacity];  // only for a log whose lines go down
};

}  // namespace

int32_t snapshot_count_torn_pixels(const uint16_t* vram, const WriteLogEntry* writes, int32_t count,
                                   const LineState* lines, const uint8_t* grid_or_null, int32_t map_size,
                                   int32_t* window_pixels) {
  *window_pixels = 0;
  if (count < 0) count = 0;
  if (count > kWriteLogCapacity) count = kWriteLogCapacity;
  int32_t last = -1;
  for (int32_t l = kFrameLines - 1; l >= 0 && last < 0; --l) {
    if (lines[l].shown) last = l;
  }
  int32_t end = 0;
  for (int32_t i = 0; i < count; ++i) {
    const WriteLogEntry& w = writes[i];
    if (!(w.address & kWriteLogSatBase) && w.line <= last && w.line > end) end = w.line;
  }
  if (end <= 0) return 0;
  static_assert(sizeof(TornScratch) < 176 * 1024, "the scratch lives on the stack");
  TornScratch t;
  std::memcpy(t.a, vram, sizeof t.a);
  std::memcpy(t.b, vram, sizeof t.b);
  for (int32_t i = 0; i < count; ++i) {
    const WriteLogEntry& w = writes[i];
    if (!(w.address & kWriteLogSatBase) && w.line <= last) t.b[w.address] = w.value;
  }
  bool in_order = true;
  for (int32_t i = 1; i < count && in_order; ++i) in_order = writes[i].line >= writes[i - 1].line;
  if (!in_order) std::memset(t.applied, 0, static_cast<size_t>(count));
  int32_t torn = 0;
  int32_t next = 0;
  for (int32_t j = 0; j < end && j < kFrameLines; ++j) {
    // A catches up with the writes not yet applied that came before line j,
    // in log order.
    if (in_order) {
      for (; next < count && writes[next].line <= j; ++next) {
        if (!(writes[next].address & kWriteLogSatBase)) t.a[writes[next].address] = writes[next].value;
      }
    } else {
      for (int32_t i = next; i < count; ++i) {
        if (t.applied[i] || writes[i].line > j) continue;
        t.applied[i] = 1;
        if (!(writes[i].address & kWriteLogSatBase)) t.a[writes[i].address] = writes[i].value;
      }
      while (next < count && t.applied[next]) ++next;
    }
    const LineState& line = lines[j];
    // This skip must follow the catch-up, or A would miss writes made before hidden lines.
    if (!line.shown || !(line.control & 0x80)) continue;
    const int32_t size = (line.mwr >> 4) & 7;
    const uint8_t* grid = size == map_size ? grid_or_null : nullptr;
    const int32_t n = line.width < kLineBufferSize ? line.width : kLineBufferSize;
    render_bg_line(t.a, size, line.bg_x, line.bg_y, n, t.line_a, grid);
    render_bg_line(t.b, size, line.bg_x, line.bg_y, n, t.line_b, grid);
    for (int32_t i = 0; i < n; ++i) {
      if (t.line_a[i] == t.line_b[i]) continue;
      // Both lines used the same grid, so bit 10 agrees in them and testing one is enough.
      if (t.line_a[i] & 0x400) {
        ++*window_pixels;
      } else {
        ++torn;
      }
    }
  }
  return torn;
}
