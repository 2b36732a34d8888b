// The border crop modes (the "crop" setting). The settings' words are
// "off", "frame", "full", "compact", "wide", "fill" and the menu's labels
// "Off", "Original", "Full", "Compact", "Wide", "Fill", for 0..5. The
// settings never give Off; it still means no crop.
#pragma once
#include <cstdint>

enum CropMode : int32_t {
  kCropOff = 0,
  kCropOriginal = 1,
  kCropFull = 2,
  kCropCompact = 3,
  kCropWide = 4,
  kCropFill = 5,
};
