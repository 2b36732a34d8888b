#include "picture/snapshot.h"

#include <cstring>

void snapshot_capture(FrameSnapshot* s, VdcFrameLog* log, const VceState* vce, int32_t frame) {
  // The palette as it stands at the end of the frame.
  std::memcpy(s->palette, vce->palette, sizeof s->palette);
  for (int i = 0; i < 512; ++i) s->argb_palette[i] = vce_colour_cache[s->palette[i] & 0x1FF];
  for (uint32_t v = 0; v < 8; ++v) {
    s->level_blue[v] = s->level_red[v] = s->level_green[v] = snapshot_level(v);
  }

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
  if (log != nullptr) log->last_line = -1;

  s->width = vce->width;
  s->height = vce->height;
  if (s->width > kFrameMaxWidth || s->height > kFrameMaxHeight || s->width < 0 || s->height < 0) {
    s->width = 0;
    s->height = 0;
  }
  std::memcpy(s->image, vce->argb_frame,
              static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * sizeof(uint32_t));
  s->clocks_per_pixel = vce->clocks_per_pixel;
  s->frame = frame;
  s->redraw_identical = -1;
  s->redraw_compared = 0;
  s->torn = 0;
}
