// One small ARGB image drawn over the playfield: an enemy's HP bar or a
// reward popup. Pixels are row-major with the image width as the stride; an
// alpha byte of 0 is transparent.
#pragma once
#include <cstdint>
#include <type_traits>

constexpr int32_t kOverlayHpBar = 0;
constexpr int32_t kOverlayPopup = 1;
constexpr int kOverlayMaxWidth = 96;
constexpr int kOverlayMaxHeight = 20;
constexpr int kOverlayPixels = kOverlayMaxWidth * kOverlayMaxHeight;

struct OverlayImage {
  int32_t kind;          // kOverlayHpBar or kOverlayPopup
  int32_t object_index;  // the enemy's object, -1 for popups
  int32_t x;             // console pixels of the image's top-left
  int32_t y;
  int32_t width;   // at most kOverlayMaxWidth
  int32_t height;  // at most kOverlayMaxHeight
  int32_t alpha;   // 0..255, for the whole image
  uint32_t pixels[kOverlayPixels];
};

static_assert(std::is_trivially_copyable_v<OverlayImage>, "copied whole into frame slots");
