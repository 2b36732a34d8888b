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
