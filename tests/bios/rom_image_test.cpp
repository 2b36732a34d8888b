// The synthetic ROM image against the byte rules of its layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bios/rom_layout.h"
#include "console/bios_services.h"

namespace {

// Builds the ROM image for the tests and reads it back through logical addresses, which bank0 and
// bank2 turn into image offsets. Expected values come from two sides: formulas recomputed here,
// and literal bytes that would expose a mistake in a formula. The buffer starts as zeros, not $FF,
// so a filler byte that sbios_build_rom left unwritten fails the last test, which also ties the
// whole image to one checksum.
std::vector<uint8_t> build_image() {
  std::vector<uint8_t> image(kBiosRomSize, 0x00);
  sbios_build_rom(image.data());
  return image;
}

// Standard reflected CRC-32, one bit at a time: 0 - (crc & 1) is all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch.
uint32_t crc32(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint32_t bank0(uint16_t logical) { return logical & 0x1FFFu; }
// Keeps the low 13 bits as the offset in an 8 KB bank and adds two banks: $D71A gives $171A, so
// image offset $571A.
uint32_t bank2(uint16_t logical) { return 0x4000u + (logical & 0x1FFFu); }
uint16_t word_at(const std::vector<uint8_t>& image, uint32_t offset) {
  return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8);
}

// Negative values are mirrored before the floor, so -2.5 becomes -3; floor(x + 0.5) alone would
// give -2.
double round_half_away(double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

// The level of waveform w at sample m, as the layout defines it.
int waveform_sample(int w, int m) {
  const double kPi = 3.14159265358979323846;
  const double p = m / 32.0;
  const double a = 2 * kPi * p;
  double v = 0;
  switch (w & 7) {
    case 0: v = m < 16 ? 1 : 0; break;
    case 1: v = 0.5 + 0.5 * std::sin(a); break;
    case 2: v = p; break;
    case 3: v = p < 0.5 ? 2 * p : 2 - 2 * p; break;
    case 4: v = m < 8 ? 1 : 0; break;
    case 5: v = 0.5 + 0.35 * std::sin(a) + 0.15 * std::sin(3 * a); break;
    case 6: v = 0.5 + 0.5 * std::sin(a) * (p < 0.5 ? 1 : 0.4); break;
    case 7: v = m < 4 ? 1 : 0; break;
  }
  // Bit 3 scales the swing around 0.5 by a factor that runs between 1.0 and 0.4 twice per wave.
  // Wave 8 has v = 1 at sample 0 and keeps level 31; at sample 8 the factor is 0.4, so v becomes
  // 0.7 and the level 22.
  if (w & 8) v = (0.3 * std::cos(4 * kPi * p) + 0.7) * (v - 0.5) + 0.5;
  int s = static_cast<int>(round_half_away(30 * v + 1));
  return s < 0 ? 0 : (s > 31 ? 31 : s);
}

TEST(RomImage, JumpTableSlotsJumpToThemselves) {
  auto image = build_image();
  for (int k = 0; k <= 85; ++k) {
    const uint16_t slot = static_cast<uint16_t>(0xE000 + 3 * k);
    ASSERT_EQ(image[bank0(slot)], 0x4C) << k;
    ASSERT_EQ(word_at(image, bank0(slot) + 1), slot) << k;
  }
  // The last slot straddles $E100.
  EXPECT_EQ(image[bank0(0xE0FF)], 0x4C);
  EXPECT_EQ(image[bank0(0xE100)], 0xFF);
  EXPECT_EQ(image[bank0(0xE101)], 0xE0);
  // The 86 slots of three bytes end at $E101, so this is the first filler byte after the table.
  EXPECT_EQ(image[bank0(0xE102)], 0xFF);
}

TEST(RomImage, VectorsAndSingleBytes) {
  auto image = build_image();
  EXPECT_EQ(image[bank0(0xE8F7)], 0x40);
  EXPECT_EQ(image[bank0(0xFFF5)], 0x80);
  EXPECT_EQ(word_at(image, bank0(0xFFF6)), 0xE74F);
  EXPECT_EQ(word_at(image, bank0(0xFFF8)), 0xE889);
  EXPECT_EQ(word_at(image, bank0(0xFFFA)), 0xE6CC);
  // Points at the $40 checked above, an RTI, so this interrupt returns at once.
  EXPECT_EQ(word_at(image, bank0(0xFFFC)), 0xE8F7);
  EXPECT_EQ(word_at(image, bank0(0xFFFE)), 0xE0F3);
}

TEST(RomImage, OctaveBasesNotePeriodsAndTempi) {
  auto image = build_image();
  // Byte offsets into the period words at $D71A, 24 per octave from the second entry on: $48 is
  // word 36, three octaves up, where 111875 / (32.703 x 8) = 427.6 is stored as 428.
  const uint8_t bases[9] = {0x28, 0x00, 0x18, 0x30, 0x48, 0x60, 0x78, 0x90, 0xA8};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(image[bank2(static_cast<uint16_t>(0xC4F6 + i))], bases[i]);
    EXPECT_EQ(image[bank2(static_cast<uint16_t>(0xCF05 + i))], bases[i]);
  }
  EXPECT_EQ(word_at(image, bank2(0xD71A)), 3421);
  EXPECT_EQ(word_at(image, bank2(0xD71A + 24)), 1710);
  EXPECT_EQ(word_at(image, bank2(0xD71A + 168)), 27);
  for (int k = 0; k < 85; ++k) {
    const double period = round_half_away(111875.0 / (32.70319566 * std::pow(2.0, k / 12.0)));
    ASSERT_EQ(word_at(image, bank2(static_cast<uint16_t>(0xD71A + 2 * k))), period) << k;
  }
  EXPECT_EQ(image[bank2(0xD7C4)], 125);
  EXPECT_EQ(image[bank2(0xD7A1 + 128)], 34);
  EXPECT_EQ(image[bank2(0xD7A1 + 255)], 17);
  // The base is biased so that the tempo itself is the index: $D7A1 + 35 = $D7C4, the byte right
  // after the 85 period words.
  for (int t = 35; t <= 255; ++t) {
    ASSERT_EQ(image[bank2(static_cast<uint16_t>(0xD7A1 + t))], round_half_away(4369.375 / t)) << t;
  }
  // No tempo below 35: those bytes are the note periods' tail.
  EXPECT_EQ(word_at(image, bank2(0xD7C2)), 27);
}

TEST(RomImage, EnvelopePointersAndPackedStrings) {
  auto image = build_image();
  const uint16_t pointers[16] = {0xD8C1, 0xD8CB, 0xD8D5, 0xD8DF, 0xD8E9, 0xD8F3, 0xD8FD, 0xD907,
                                 0xD913, 0xD91F, 0xD92E, 0xD93B, 0xD945, 0xD94F, 0xD95B, 0xD967};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(word_at(image, bank2(static_cast<uint16_t>(0xD8A1 + 2 * i))), pointers[i]) << i;
  }
  // Spot rows: set 1 row 1 (the longest) and the last row up to $D972.
  const uint8_t row9[15] = {0xFB, 0x00, 0xFA, 0xFC, 0x00, 0x20, 0x01, 0x00, 0x5C, 0x03, 0x00, 0xFE, 0x00, 0x80, 0xFF};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(image[bank2(static_cast<uint16_t>(0xD91F + i))], row9[i]);
  const uint8_t row15[12] = {0xFB, 0x00, 0xFE, 0xFC, 0x00, 0x7C, 0x06, 0x00, 0xFC, 0x00, 0x00, 0xFF};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(image[bank2(static_cast<uint16_t>(0xD967 + i))], row15[i]);
  EXPECT_EQ(image[bank2(0xD972)], 0xFF);
  EXPECT_EQ(image[bank2(0xD8C1 + 8)], 0x00);  // a zero inside a string is copied
}

TEST(RomImage, WaveformsFollowTheirShapes) {
  auto image = build_image();
  for (int w = 0; w < 45; ++w) {
    for (int m = 0; m < 32; ++m) {
      ASSERT_EQ(image[bank2(static_cast<uint16_t>(0xD9A6 + 32 * w + m))], waveform_sample(w, m)) << w << " " << m;
    }
  }
  // Wave 13 is shape 5 with bit 3 set; the literal levels hold the image to fixed numbers,
  // independent of waveform_sample.
  const uint8_t wave13[32] = {16, 20, 23, 24, 23, 22, 20, 19, 18, 19, 20, 22, 23, 24, 23, 20,
                              16, 12, 9,  8,  9,  10, 12, 13, 14, 13, 12, 10, 9,  8,  9,  12};
  for (int m = 0; m < 32; ++m) EXPECT_EQ(image[bank2(static_cast<uint16_t>(0xD9A6 + 32 * 13 + m))], wave13[m]);
  // Only the low four bits of the number choose a wave, so 21 repeats 5 and 44 repeats 12.
  for (int m = 0; m < 32; ++m) {
    EXPECT_EQ(image[bank2(static_cast<uint16_t>(0xD9A6 + 32 * 21 + m))],
              image[bank2(static_cast<uint16_t>(0xD9A6 + 32 * 5 + m))]);
    EXPECT_EQ(image[bank2(static_cast<uint16_t>(0xD9A6 + 32 * 44 + m))],
              image[bank2(static_cast<uint16_t>(0xD9A6 + 32 * 12 + m))]);
  }
}

// Every byte outside the listed regions is $FF, so the whole-image checksum
// pins exactly the rules above.
TEST(RomImage, EverythingElseIsFFAndTheChecksumIsStable) {
  auto image = build_image();
  std::vector<bool> listed(kBiosRomSize, false);
  auto mark = [&](uint32_t from, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) listed[from + i] = true;
  };
  mark(bank0(0xE000), 86 * 3);
  mark(bank0(0xE8F7), 1);
  mark(bank0(0xFFF5), 11);
  mark(bank2(0xC4F6), 9);
  mark(bank2(0xCF05), 9);
  // One region, because the tables adjoin: periods up to $D7C3, tempi to $D8A0, pointers to $D8C0,
  // strings to $D972.
  mark(bank2(0xD71A), 0xD973 - 0xD71A);  // periods, tempi, pointers, strings
  mark(bank2(0xD9A6), 45 * 32);
  for (uint32_t i = 0; i < static_cast<uint32_t>(kBiosRomSize); ++i) {
    if (!listed[i]) {
      ASSERT_EQ(image[i], 0xFF) << std::hex << i;
    }
  }
  EXPECT_EQ(crc32(image), 0x8A7EC1EBu);
  EXPECT_EQ(crc32(build_image()), crc32(image));
}

}  // namespace
