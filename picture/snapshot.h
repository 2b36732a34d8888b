// Frame capture: the console's frame log and the encoder's finished picture
// turned into a FrameSnapshot at publication.
#pragma once
#include <cstdint>

#include "picture/frame_snapshot.h"

// The 3-bit colour level v as 0..255: v * 255 / 7.
constexpr uint8_t snapshot_level(uint32_t v) { return static_cast<uint8_t>((v & 7) * 255 / 7); }

// Fills s from the log (may be null) and the encoder. A missing, incomplete
// or overflowed log gives zeroed lines and no writes, and vram and sat keep
// what the previous capture left; a complete log is copied. Either way a log
// is marked taken (its last line -1). An encoder frame larger than
// 512 x 242 gives width and height 0 and no pixels.
void snapshot_capture(FrameSnapshot* s, VdcFrameLog* log, const VceState* vce, int32_t frame);

// The torn background of a frame: how many background pixels would differ
// had every VRAM write of the frame (up to its last shown line) come before
// its first line. Draws each line before the last written one from the
// frame-start VRAM advanced write by write (A) and from the finished VRAM
// (B); a difference in a pixel with the window-cell bit counts in
// *window_pixels, any other in the result. The grid (a WindowCellGrid, or
// null) is used only on lines of map size map_size. Runs on the game thread
// with scratch buffers of its own.
int32_t snapshot_count_torn_pixels(const uint16_t* vram, const WriteLogEntry* writes, int32_t count,
                                   const LineState* lines, const uint8_t* grid_or_null, int32_t map_size,
                                   int32_t* window_pixels);
