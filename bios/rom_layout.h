// Where things lie in the synthetic BIOS ROM image. Bank $00 is seen at
// $E000-$FFFF (MPR7 = $00); the sound driver's data tables of bank $02 are
// given in the $C000-$DFFF view it reads them in (bank $02 at MPR6).
#pragma once
#include <cstdint>

constexpr uint16_t kBiosJumpTable = 0xE000;
constexpr int kBiosJumpSlots = 86;  // $E000 + 3k, k = 0..85; the last ends at $E101
constexpr uint16_t kBiosVectorByte = 0xFFF5;

constexpr uint8_t kBiosSoundBank = 0x02;
constexpr uint16_t kBiosMusicOctaveBases = 0xC4F6;   // nine bytes
constexpr uint16_t kBiosEffectOctaveBases = 0xCF05;  // the same nine bytes
constexpr uint16_t kBiosNotePeriodsAt = 0xD71A;      // 85 little-endian words
constexpr int kBiosNoteCount = 85;
constexpr uint16_t kBiosTempoBase = 0xD7A1;          // tempo t at kBiosTempoBase + t
constexpr int kBiosTempoMin = 35;
constexpr uint16_t kBiosEnvelopePointersAt = 0xD8A1;  // two sets of eight words
constexpr uint16_t kBiosEnvelopeStrings = 0xD8C1;     // packed, ending at $D972
constexpr uint16_t kBiosWaveformsAt = 0xD9A6;         // 45 waveforms of 32 samples
constexpr int kBiosWaveformCount = 45;
constexpr int kBiosBootDataSize = 74;  // the image's last bytes, written by boot_track

// Image offset of a logical address in the $C000 view of bank $02.
constexpr uint32_t bios_sound_offset(uint16_t logical) {
  return static_cast<uint32_t>(kBiosSoundBank) * 8192u + (logical & 0x1FFFu);
}
