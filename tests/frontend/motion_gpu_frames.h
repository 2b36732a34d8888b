// Frame pairs for GPU smooth motion: a previous and a current snapshot with
// noisy tiles and sprites (so a pixel out of place shows), tracked by a
// motion tracker, for comparing the GPU image with the CPU image; and the
// game windows' record and window sprites, which the benchmarks use too.
#pragma once
#include <cstdint>
#include <cstring>

#include "console/vce.h"
#include "picture/motion_tracker.h"
#include "picture/render.h"
#include "tests/picture/hand_frame.h"

namespace gpu_frames {

constexpr int kWidth = 336;
constexpr int kHudFirst = 200;  // lines from here on are a still band that never follows the camera

inline uint32_t lcg(uint32_t* seed) {
  *seed = *seed * 1103515245u + 12345u;
  return *seed >> 8;
}

// A frame whose lines 0..199 follow a camera at (cam_x, cam_y) and whose
// lines 200.. show a still band; 16 noisy tiles at $1000 on a 32 x 32 map,
// noisy sprite patterns from $2000, distinct colours everywhere.
inline void noisy_frame(FrameSnapshot* s, int frame, int seq, int cam_x, int cam_y) {
  std::memset(s, 0, sizeof *s);
  s->width = kWidth;
  s->height = kFrameLines;
  s->frame = frame;
  s->redraw_identical = 1;
  uint32_t seed = 7;
  for (int i = 0; i < 32 * 32; ++i) {
    const int cx = i % 32, cy = i / 32;
    s->vram[i] = static_cast<uint16_t>((((cx + cy) & 1) << 12) | (0x100 + (cx * 7 + cy * 3) % 16));
  }
  for (int w = 0x1000; w < 0x1100; ++w) s->vram[w] = static_cast<uint16_t>(lcg(&seed));
  for (int w = 0x2000; w < 0x3000; ++w) s->vram[w] = static_cast<uint16_t>(lcg(&seed));
  for (int i = 0; i < 512; ++i) s->palette[i] = static_cast<uint16_t>((i * 37 + 11) & 0x1FF);
  for (int i = 0; i < 512; ++i) s->argb_palette[i] = vce_colour_cache[s->palette[i]];
  for (int l = 0; l < kFrameLines; ++l) {
    LineState& line = s->lines[l];
    line = {1, 0xC0, 0, static_cast<uint16_t>(kWidth), 0, 0, 0, static_cast<uint16_t>(l)};
    if (l < kHudFirst) {
      line.bg_x = static_cast<uint16_t>(cam_x & 511);
      line.bg_y = static_cast<uint16_t>((cam_y + l - 27) & 255);
    } else {
      line.bg_x = 5;
      line.bg_y = static_cast<uint16_t>(0x100 + l - kHudFirst);
    }
  }
  for (int i = 0; i < 64; ++i) s->sat[i * 4] = 0x3F0;  // below the frame
  ObjectSnapshot& o = s->objects.snapshot;
  s->objects.mode = 1;
  o.seq = seq;
  o.camera_x = static_cast<uint16_t>(cam_x);
  o.camera_y = static_cast<uint16_t>(cam_y);
  hand_objects_unlinked(&o);
}

// SAT entry i at (x, y) (frame x, sprite line y) with pattern word `pattern`.
inline void sprite(FrameSnapshot* s, int i, int x, int y, uint16_t pattern, uint16_t attributes) {
  s->sat[i * 4 + 0] = static_cast<uint16_t>(y + 64);
  s->sat[i * 4 + 1] = static_cast<uint16_t>(x + 32);
  s->sat[i * 4 + 2] = pattern;
  s->sat[i * 4 + 3] = attributes;
}

// Object o at (x, y), shown by SAT entry i.
inline void object(FrameSnapshot* s, int o, int x, int y, int sat_entry, bool persists) {
  ObjectSnapshot& os = s->objects.snapshot;
  os.present[o] = 1;
  os.x[o] = static_cast<uint16_t>(x);
  os.y[o] = static_cast<uint16_t>(y);
  os.remap[o] = persists ? static_cast<uint8_t>(o) : kNoObject;
  os.sat_object[sat_entry] = static_cast<uint8_t>(o);
  if (os.sat_used <= sat_entry) os.sat_used = sat_entry + 1;
}

// One open window over `width` x `height` BAT cells from (cell_x, cell_y),
// as the window tracker records it.
inline void open_window(FrameSnapshot* s, int cell_x, int cell_y, int width, int height) {
  GameWindowRecord r{};
  r.x = r.cell_x = static_cast<uint8_t>(cell_x);
  r.y = r.cell_y = static_cast<uint8_t>(cell_y);
  r.width = static_cast<uint8_t>(width);
  r.height = static_cast<uint8_t>(height);
  r.attribute = 1;
  r.state = kWindowOpen;
  r.top = static_cast<uint8_t>(cell_y);
  r.bottom = static_cast<uint8_t>(cell_y + height);
  s->windows.count = 1;
  s->windows.windows[0] = r;
}

// SAT entry i (already placed) marked as a window sprite, with the SAT
// words the window tracker keeps for it.
inline void window_sprite(FrameSnapshot* s, int i) {
  s->windows.sat_valid = 1;
  s->windows.sprite_in_window[i] = 1;
  std::memcpy(s->windows.sat[i], &s->sat[i * 4], 8);
}

// The captured picture: the frame drawn as the console would.
inline void capture_image(RenderContext* ctx, FrameSnapshot* s) { render_as_captured(ctx, s, s->image); }

}  // namespace gpu_frames
