// The VDC's pattern decoding table, shared by the line output and the
// picture pipeline's renderer: byte i of kPlaneSpread[b] is bit (7 - i) of
// b, one plane byte spread over the eight pixels it covers, leftmost first.
#pragma once
#include <array>
#include <cstdint>

inline constexpr std::array<uint64_t, 256> kPlaneSpread = [] {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>((b >> (7 - i)) & 1) << (8 * i);
    t[b] = v;
  }
  return t;
}();
