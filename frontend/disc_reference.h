// The supported copy of the game disc as identification knows it: its track
// count, the CRC-32 of its track layout and of its first data track, and the
// subtitle its data track holds. The values come only from that copy (README,
// "Values taken from your own copy"); this build ships without them.
#pragma once
#include <cstdint>

constexpr int32_t kDiscSupportedTracks = 43;
constexpr int kDiscSubtitleSize = 19;

struct DiscReference {
  int32_t known;  // 1: the three values below are the supported copy's
  uint32_t layout_crc;
  uint32_t data_crc;
  char subtitle[kDiscSubtitleSize + 1];
};

// The table of this build.
extern const DiscReference kDiscReference;

// The table identification uses: kDiscReference, or the one a test put in.
const DiscReference* disc_reference();

// Test seam (the product never calls it): identification compares with
// reference from now on; null goes back to kDiscReference.
void disc_reference_set_for_test(const DiscReference* reference);

// A table is usable only whole: known with all three values, or unknown with
// none of them.
constexpr bool disc_reference_consistent(const DiscReference& r) {
  bool any = r.layout_crc != 0 || r.data_crc != 0 || r.subtitle[0] != '\0';
  bool all = r.layout_crc != 0 && r.data_crc != 0;
  int length = 0;
  while (length < kDiscSubtitleSize && r.subtitle[length] != '\0') ++length;
  all = all && length == kDiscSubtitleSize;
  return r.known ? all : !any;
}
