/*
 * Fills a caller-supplied buffer with a ROM image that holds data and entry addresses but almost
 * no machine code. The buffer is first set to 0xFF, then the jump table, the return instruction
 * and the interrupt vectors go into bank $00, and last the sound driver's tables go into bank $02.
 * Two address mappings turn logical addresses into image offsets, one for each bank. The addresses
 * written as vectors and jump slots are the same ones the routine tables use as keys, so the two
 * must change together.
 */
#include <cstring>

#include "bios/rom_layout.h"
#include "console/bios_services.h"

namespace {

// The computed tables are stored as data, not computed at start-up, so that
// no compiler flag or maths library can move a rounding: each holds
// round-half-away-from-zero of its formula, checked by the tests.

// round(111875 / (32.70319566 x 2^(k/12))), k semitones up from the lowest note.
constexpr uint16_t kBiosNotePeriods[kBiosNoteCount] = {
    3421, 3229, 3048, 2877, 2715, 2563, 2419, 2283, 2155, 2034, 1920, 1812,
    1710, 1614, 1524, 1438, 1358, 1281, 1209, 1142, 1078, 1017, 960,  906,
    855,  807,  762,  719,  679,  641,  605,  571,  539,  509,  480,  453,
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,  227,
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120,  113,
    107,  101,  95,   90,   85,   80,   76,   71,   67,   64,   60,   57,
    53,   50,   48,   45,   42,   40,   38,   36,   34,   32,   30,   28,
    27,
};

// round(4369.375 / t) for tempo t = 35..255.
constexpr uint8_t kBiosTempoTable[256 - kBiosTempoMin] = {
    125, 121, 118, 115, 112, 109, 107, 104, 102, 99, 97, 95, 93, 91, 89, 87, 86, 84, 82, 81,
    79,  78,  77,  75,  74,  73,  72,  70,  69,  68, 67, 66, 65, 64, 63, 62, 62, 61, 60, 59,
    58,  57,  57,  56,  55,  55,  54,  53,  53,  52, 51, 51, 50, 50, 49, 49, 48, 47, 47, 46,
    46,  46,  45,  45,  44,  44,  43,  43,  42,  42, 42, 41, 41, 40, 40, 40, 39, 39, 39, 38,
    38,  38,  37,  37,  37,  36,  36,  36,  36,  35, 35, 35, 34, 34, 34, 34, 33, 33, 33, 33,
    32,  32,  32,  32,  31,  31,  31,  31,  31,  30, 30, 30, 30, 30, 29, 29, 29, 29, 29, 28,
    28,  28,  28,  28,  27,  27,  27,  27,  27,  27, 26, 26, 26, 26, 26, 26, 26, 25, 25, 25,
    25,  25,  25,  25,  24,  24,  24,  24,  24,  24, 24, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    22,  22,  22,  22,  22,  22,  22,  22,  22,  21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 20,
    20,  20,  20,  20,  20,  20,  20,  20,  20,  20, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19,
    19,  19,  18,  18,  18,  18,  18,  18,  18,  18, 18, 18, 18, 18, 18, 17, 17, 17, 17, 17,
    17,
};

// From the second entry on, values rise by 0x18, which is 24 bytes or twelve two-byte periods: one
// octave of kBiosNotePeriods. The last, 0xA8 = 168 = 2 x 84, is the byte offset of the final
// period, 27. The first entry stands outside this progression, so the table cannot be replaced by
// a multiplication.
constexpr uint8_t kOctaveBases[9] = {0x28, 0x00, 0x18, 0x30, 0x48, 0x60, 0x78, 0x90, 0xA8};

// Envelope source rows, set 0 then set 1; each is copied up to and including
// its last $FF.
constexpr uint8_t kEnvelopeRows[16][16] = {
    {0xFB, 0x00, 0xA0, 0xFC, 0x00, 0x7C, 0x00, 0x00, 0x00, 0xFF},
    {0xFB, 0x00, 0xF8, 0xFC, 0x00, 0x7C, 0x10, 0x00, 0xFE, 0xFF},
    {0xFB, 0x00, 0xFC, 0xFC, 0x00, 0x7C, 0x10, 0x00, 0xFE, 0xFF},
    {0xFB, 0x00, 0xFE, 0xFC, 0x00, 0x7C, 0x10, 0x00, 0xFE, 0xFF},
    {0xFB, 0x00, 0xF8, 0xFC, 0x00, 0x7C, 0x00, 0x80, 0xFF, 0xFF},
    {0xFB, 0x00, 0xF8, 0xFC, 0x00, 0x7C, 0x00, 0x00, 0xFF, 0xFF},
    {0xFB, 0x00, 0xF8, 0xFC, 0x00, 0x7C, 0x00, 0x00, 0xFE, 0xFF},
    {0xFB, 0x00, 0xFA, 0xFC, 0x00, 0x30, 0x02, 0x00, 0x24, 0x00, 0x80, 0xFF},
    {0xFB, 0x00, 0xFA, 0xFC, 0x00, 0x38, 0x03, 0x00, 0x18, 0x00, 0x80, 0xFF},
    {0xFB, 0x00, 0xFA, 0xFC, 0x00, 0x20, 0x01, 0x00, 0x5C, 0x03, 0x00, 0xFE, 0x00, 0x80, 0xFF},
    {0xFB, 0x00, 0xFC, 0xFC, 0x00, 0x08, 0x03, 0x00, 0x24, 0x04, 0x00, 0xFE, 0xFF},
    {0xFB, 0x00, 0xFC, 0xFC, 0x00, 0x7C, 0x00, 0xC0, 0xFF, 0xFF},
    {0xFB, 0x00, 0xFA, 0xFC, 0x00, 0x68, 0x00, 0x60, 0x00, 0xFF},
    {0xFB, 0x00, 0xFA, 0xFC, 0x00, 0x7C, 0x05, 0x00, 0xF4, 0x00, 0x40, 0xFF},
    {0xFB, 0x00, 0xFA, 0xFC, 0x00, 0x7C, 0x09, 0x00, 0xF8, 0x00, 0x40, 0xFF},
    {0xFB, 0x00, 0xFE, 0xFC, 0x00, 0x7C, 0x06, 0x00, 0xFC, 0x00, 0x00, 0xFF},
};

// The sixteen distinct waveforms (w & 15): shape w & 7, modulated when w & 8;
// sample = round(30 v + 1).
constexpr uint8_t kBiosWaveforms[16][32] = {
    {31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31,
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1},
    {16, 19, 22, 24, 27, 28, 30, 31, 31, 31, 30, 28, 27, 24, 22, 19,
     16, 13, 10, 8,  5,  4,  2,  1,  1,  1,  2,  4,  5,  8,  10, 13},
    {1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11, 12, 13, 14, 15,
     16, 17, 18, 19, 20, 21, 22, 23, 24, 24, 25, 26, 27, 28, 29, 30},
    {1,  3,  5,  7,  9,  10, 12, 14, 16, 18, 20, 22, 24, 25, 27, 29,
     31, 29, 27, 25, 24, 22, 20, 18, 16, 14, 12, 10, 9,  7,  5,  3},
    {31, 31, 31, 31, 31, 31, 31, 31, 1, 1, 1, 1, 1, 1, 1, 1,
     1,  1,  1,  1,  1,  1,  1,  1,  1, 1, 1, 1, 1, 1, 1, 1},
    {16, 21, 24, 26, 27, 26, 24, 23, 22, 23, 24, 26, 27, 26, 24, 21,
     16, 11, 8,  6,  5,  6,  8,  9,  10, 9,  8,  6,  5,  6,  8,  11},
    {16, 19, 22, 24, 27, 28, 30, 31, 31, 31, 30, 28, 27, 24, 22, 19,
     16, 15, 14, 13, 12, 11, 10, 10, 10, 10, 10, 11, 12, 13, 14, 15},
    {31, 31, 31, 31, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
     1,  1,  1,  1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {31, 31, 30, 28, 27, 25, 23, 22, 22, 22, 23, 25, 27, 28, 30, 31,
     1,  1,  2,  4,  5,  7,  9,  10, 10, 10, 9,  7,  6,  4,  2,  1},
    {16, 19, 21, 23, 23, 23, 23, 22, 22, 22, 23, 23, 23, 23, 21, 19,
     16, 13, 11, 9,  9,  9,  9,  10, 10, 10, 9,  9,  9,  9,  11, 13},
    {1,  2,  4,  6,  8,  10, 11, 12, 13, 13, 13, 13, 13, 14, 14, 15,
     16, 17, 18, 18, 19, 19, 19, 19, 19, 20, 21, 22, 24, 26, 28, 30},
    {1,  3,  6,  8,  11, 13, 14, 15, 16, 17, 18, 19, 21, 24, 26, 29,
     31, 29, 26, 24, 21, 19, 18, 17, 16, 15, 14, 13, 11, 8,  6,  3},
    {31, 31, 30, 28, 27, 25, 23, 22, 10, 10, 9, 7, 6, 4, 2, 1,
     1,  1,  2,  4,  5,  7,  9,  10, 10, 10, 9, 7, 6, 4, 2, 1},
    {16, 20, 23, 24, 23, 22, 20, 19, 18, 19, 20, 22, 23, 24, 23, 20,
     16, 12, 9,  8,  9,  10, 12, 13, 14, 13, 12, 10, 9,  8,  9,  12},
    {16, 19, 21, 23, 23, 23, 23, 22, 22, 22, 23, 23, 23, 23, 21, 19,
     16, 15, 14, 13, 13, 13, 13, 14, 14, 14, 13, 13, 13, 13, 14, 15},
    {31, 31, 30, 28, 6, 7, 9, 10, 10, 10, 9, 7, 6, 4, 2, 1,
     1,  1,  2,  4,  5, 7, 9, 10, 10, 10, 9, 7, 6, 4, 2, 1},
};

// Stores the low byte first, as the guest CPU reads words: 0xE74F becomes 4F E7. Nothing is
// bounds-checked, so offset + 1 must lie inside the image.
void put_word(uint8_t* image, uint32_t offset, uint16_t value) {
  image[offset] = static_cast<uint8_t>(value & 0xFF);
  image[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Bank $00 is seen at $E000.
constexpr uint32_t bank0(uint16_t logical) { return logical & 0x1FFFu; }

// Expects the image to be filled already, because it writes only the table bytes and leaves the
// gaps between them as they were.
void build_sound_tables(uint8_t* image) {
  std::memcpy(image + bios_sound_offset(kBiosMusicOctaveBases), kOctaveBases, sizeof kOctaveBases);
  std::memcpy(image + bios_sound_offset(kBiosEffectOctaveBases), kOctaveBases, sizeof kOctaveBases);
  for (int k = 0; k < kBiosNoteCount; ++k) {
    // The factor 2 is the size of a word. For k = 0 the address $D71A maps to 0x4000 + 0x171A =
    // 0x571A, where 3421 (0x0D5D) is stored as 5D 0D.
    put_word(image, bios_sound_offset(static_cast<uint16_t>(kBiosNotePeriodsAt + 2 * k)), kBiosNotePeriods[k]);
  }
  // Starting at 35 is essential: kBiosTempoBase + 35 is $D7C4, the first byte after the 85 period
  // words, so a lower t would overwrite periods. The last, t = 255, lands on $D8A0, just before
  // the envelope pointers. The loop variable is an int because an 8-bit one could never exceed 255
  // and end the loop.
  for (int t = kBiosTempoMin; t <= 255; ++t) {
    image[bios_sound_offset(static_cast<uint16_t>(kBiosTempoBase + t))] = kBiosTempoTable[t - kBiosTempoMin];
  }
  // Runs through the packed strings as a logical address, not an image offset, since the same
  // value is stored in the pointer table for the driver to follow.
  uint16_t at = kBiosEnvelopeStrings;
  for (int row = 0; row < 16; ++row) {
    put_word(image, bios_sound_offset(static_cast<uint16_t>(kBiosEnvelopePointersAt + 2 * row)), at);
    int length = 0;
    for (int i = 0; i < 16; ++i) {
      // Keeps overwriting length so that the last 0xFF wins. Row 4 has 0xFF at indexes 8 and 9:
      // the length is 10, whereas stopping at the first would lose a byte. The zeros that pad a
      // row to 16 are never copied.
      if (kEnvelopeRows[row][i] == 0xFF) length = i + 1;
    }
    std::memcpy(image + bios_sound_offset(at), kEnvelopeRows[row], static_cast<size_t>(length));
    // Strings follow each other without gaps: row 0 is at $D8C1 and ten bytes long, so row 1 is at
    // $D8CB. A longer row moves all later pointers and the end of the block.
    at = static_cast<uint16_t>(at + length);
  }
  for (int w = 0; w < kBiosWaveformCount; ++w) {
    // Numbers from 16 up repeat the sixteen stored shapes, so w = 44 copies waveform 12. The last
    // copy ends at $DF45, still inside the bank's 8 KB view.
    std::memcpy(image + bios_sound_offset(static_cast<uint16_t>(kBiosWaveformsAt + 32 * w)), kBiosWaveforms[w & 15], 32);
  }
}

}  // namespace

// The caller owns the buffer and must provide at least kBiosRomSize bytes. The fill has to come
// first, as it would erase anything written before it.
void sbios_build_rom(uint8_t* image) {
  std::memset(image, 0xFF, kBiosRomSize);
  // Each jump-table slot jumps to itself, so a slot without a native routine
  // stays put when run as guest code.
  for (int k = 0; k < kBiosJumpSlots; ++k) {
    const uint16_t slot = static_cast<uint16_t>(kBiosJumpTable + 3 * k);
    // 0x4C is the absolute JMP opcode, and its operand is the slot's own address: slot 81 at $E0F3
    // holds 4C F3 E0.
    image[bank0(slot)] = 0x4C;
    put_word(image, bank0(slot) + 1, slot);
  }
  image[bank0(kBiosNmiReturn)] = 0x40;  // RTI: the NMI vector and every unset user vector
  image[bank0(kBiosVectorByte)] = 0x80;
  // The vectors name addresses for which no handler code is written here. They must equal the
  // entries of irq_cd, irq_vdc, irq_timer and boot in the routine tables; the reset address is
  // also jump slot 81.
  put_word(image, bank0(0xFFF6), 0xE74F);  // IRQ2: irq_cd
  put_word(image, bank0(0xFFF8), 0xE889);  // IRQ1: irq_vdc
  put_word(image, bank0(0xFFFA), 0xE6CC);  // timer: irq_timer
  put_word(image, bank0(0xFFFC), kBiosNmiReturn);
  put_word(image, bank0(0xFFFE), 0xE0F3);  // reset: boot
  build_sound_tables(image);
}
