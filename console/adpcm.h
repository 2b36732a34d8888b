// The ADPCM voice unit: 64 KiB of RAM filled through $1808-$180E or by DMA
// from the drive, and a 4-bit MSM5205-style decoder playing a stretch of it at
// one of sixteen rates derived from 32,100 Hz. Its length counter raises the
// interface flags $04 (half) and $08 (end); its output is filtered and faded
// into one value per 44,100 Hz sample.
#pragma once
#include <cstdint>
#include <type_traits>

struct CdUnit;

constexpr uint32_t kAdpcmRamBytes = 65536;
constexpr int kAdpcmSteps = 49;
constexpr int kAdpcmSlotCycle = 36;  // master clocks of one RAM access cycle (four 9-clock slots)
constexpr uint32_t kAdpcmFrameBufferValues = 2048;
constexpr int16_t kAdpcmSilence = 2048;
constexpr uint32_t kAdpcmLengthMask = 0x1FFFF;
constexpr uint8_t kAdpcmDefaultRate = 15;          // 32,100 Hz
constexpr int32_t kAdpcmDefaultPeriod = 43848429;  // its sample_period

// Step index change by nibble magnitude.
constexpr int8_t kStepAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// AdpcmUnit.control ($180D) bits.
constexpr uint8_t kAdpcmWriteAtLatch = 0x01;  // write address = latch (else latch - 1)
constexpr uint8_t kAdpcmLoadWrite = 0x02;     // rising edge loads the write address
constexpr uint8_t kAdpcmReadAtLatch = 0x04;   // read address = latch (else latch - 1)
constexpr uint8_t kAdpcmLoadRead = 0x08;      // rising edge loads the read address
constexpr uint8_t kAdpcmLoadLength = 0x10;    // length = latch, held
constexpr uint8_t kAdpcmPlay = 0x20;
constexpr uint8_t kAdpcmStopAtEnd = 0x40;     // stop when length is 0
constexpr uint8_t kAdpcmReset = 0x80;         // held: the unit stays reset

struct AdpcmUnit {
  CdUnit* unit;
  uint8_t ram[kAdpcmRamBytes];
  int16_t delta_table[kAdpcmSteps][8];
  uint8_t read_slot_delay[kAdpcmSlotCycle];
  uint8_t write_slot_delay[kAdpcmSlotCycle];
  uint8_t read_latch;
  uint8_t write_latch;
  int32_t read_delay;
  int32_t write_delay;
  uint16_t read_addr;  // also the decoder's
  uint16_t write_addr;
  uint16_t addr_latch;
  uint8_t rate_reg;
  int32_t sample_period;  // master clocks per decoder sample, 16.16 fixed point
  uint8_t control;
  uint8_t dma;
  int32_t dma_timer;
  uint32_t end_flag;
  uint32_t playing;
  uint32_t start_pending;
  uint32_t nibble_phase;  // 0: the high nibble at read_addr comes next
  uint32_t length;        // 17 bits
  int16_t value;          // 0-4095, 2048 silence
  uint8_t step;           // 0-48
  int32_t sample_phase;   // 16.16 master clocks since the last decoder tick
  float out_state;
  float dc_in;
  float dc_out;
  float fade_gain;
  uint32_t custom_mix;
  int64_t accum;  // sum of (value - 2048) x clocks since the last output sample
  uint32_t accum_clocks;
  float lp_a1, lp_a2, lp_gain;
  float lp_y1, lp_y2;
  int16_t frame_buffer[kAdpcmFrameBufferValues];  // the same value left and right
  uint32_t frame_count;
};

static_assert(std::is_trivially_copyable_v<AdpcmUnit>, "copied whole with the console");

// Once at set-up: zeroes the record, sets the back pointer, builds the
// tables and the low-pass coefficients.
void adpcm_init(AdpcmUnit* adpcm, CdUnit* unit);
// Registers $1808-$180E (only the low 4 bits of reg are looked at).
void adpcm_write(AdpcmUnit* adpcm, uint32_t reg, uint8_t value);
// adpcm_advance while the unit does anything timed; out of line.
void adpcm_advance_busy(AdpcmUnit* adpcm, uint32_t clocks);
// Runs the unit forward by master clocks (the PSG's clock callback). Idle,
// the common case at every instruction, only the level's sum grows; that
// stays inline.
// True when adpcm_advance only adds to the level's sum (nothing timed runs).
inline bool adpcm_idle(const AdpcmUnit* adpcm) {
  return !(adpcm->control & (kAdpcmReset | kAdpcmLoadLength)) && adpcm->playing == 0 && adpcm->start_pending == 0 &&
         adpcm->read_delay <= 0 && adpcm->write_delay <= 0 && (adpcm->dma & 3) == 0;
}
inline void adpcm_advance(AdpcmUnit* adpcm, uint32_t clocks) {
  if (adpcm_idle(adpcm)) {
    adpcm->accum += static_cast<int64_t>(adpcm->value - kAdpcmSilence) * clocks;
    adpcm->accum_clocks += clocks;
    return;
  }
  adpcm_advance_busy(adpcm, clocks);
}
// One 44,100 Hz output sample into frame_buffer (the PSG's sample callback).
void adpcm_output_sample(AdpcmUnit* adpcm);

// Internal steps of adpcm_advance, open for tests.
void adpcm_reset(AdpcmUnit* adpcm);
void adpcm_decode_step(AdpcmUnit* adpcm, uint32_t clocks);
void adpcm_access_step(AdpcmUnit* adpcm, uint32_t clocks);
void adpcm_set_half_flag(AdpcmUnit* adpcm, bool on);

// sample_period for a $180E value.
int32_t adpcm_sample_period(uint8_t rate);
// Decoder rate in Hz for a $180E value.
double adpcm_rate_hz(uint8_t rate);
