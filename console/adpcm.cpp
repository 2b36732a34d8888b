// ADPCM unit: registers, RAM access slots, DMA from the drive, the decoder,
// the length counter's flags and the output filters.
#include "console/adpcm.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/scsi.h"

// Without a unit or a clock the time reads as 0, which is still a valid index into the slot delay
// tables.
static inline uint64_t adpcm_now(const AdpcmUnit* adpcm) {
  return adpcm->unit && adpcm->unit->master_clock ? *adpcm->unit->master_clock : 0;
}

static inline void adpcm_set_flag(AdpcmUnit* adpcm, uint8_t flag, bool on) {
  if (adpcm->unit) cdunit_set_irq_flags(adpcm->unit, flag, on);
}

// Only the low four bits count: 0 gives 32100 / 16 = 2006.25 Hz, 15 gives the full 32100 Hz.
double adpcm_rate_hz(uint8_t rate) { return 32100.0 / static_cast<double>(16 - (rate & 15)); }

// Master clocks per sample in 16.16 fixed point, rounded to nearest; adpcm_decode_step compares it
// with sample_phase, which has the same scale.
int32_t adpcm_sample_period(uint8_t rate) {
  return static_cast<int32_t>(static_cast<double>(kMasterClockHz) * 65536.0 / adpcm_rate_hz(rate) + 0.5);
}

void adpcm_init(AdpcmUnit* adpcm, CdUnit* unit) {
  std::memset(adpcm, 0, sizeof(*adpcm));
  adpcm->unit = unit;

  for (int j = 0; j < kAdpcmSteps; ++j) {
    // Single precision on purpose: these are the table's stated values.
    int step = static_cast<int>(std::floor(16.0f * std::pow(1.1f, static_cast<float>(j))));
    for (int m = 0; m < 8; ++m) {
      // Each fraction is truncated on its own before adding, so the sum can be below the exact
      // product. For j = 0 the step is 16: m = 0 gives 2, and m = 7 gives 2 + 4 + 8 + 16 = 30.
      int d = step / 8;
      if (m & 1) d += step / 4;
      if (m & 2) d += step / 2;
      if (m & 4) d += step;
      adpcm->delta_table[j][m] = static_cast<int16_t>(d);
    }
  }

  // The RAM is shared in a 36-clock cycle of four 9-clock slots: reads in
  // slot 3, writes in slots 1 and 2.
  for (int t = 0; t < kAdpcmSlotCycle; ++t) {
    // Finds the distance from clock t to the next matching slot. At t = 0 a write waits 9 clocks
    // and a read 27; at t = 27, already in slot 3, a read waits 1. The search starts at k = 1 and
    // spans a whole cycle, so no delay is 0, the value that means nothing is pending.
    int read = 0, write = 0;
    for (int k = 1; k <= kAdpcmSlotCycle; ++k) {
      int slot = ((t + k) / 9) % 4;
      if (!read && slot == 3) read = k;
      if (!write && (slot == 1 || slot == 2)) write = k;
    }
    adpcm->read_slot_delay[t] = static_cast<uint8_t>(read);
    adpcm->write_slot_delay[t] = static_cast<uint8_t>(write);
  }

  // A resonator given per CPU cycle, carried over to the 44,100 Hz output rate.
  const double p = 62671.0 / 65536.0;
  const double q = 128143.0 / 65536.0;
  const double k = 40.58441553287982;
  // Raising the pole's radius to the power k and multiplying its angle by k makes one output step
  // equal k of the original steps. The gain below then brings a constant input through at its own
  // level.
  double r = std::pow(std::sqrt(p), k);
  double theta = k * std::acos(q / (2.0 * std::sqrt(p)));
  adpcm->lp_a1 = static_cast<float>(2.0 * r * std::cos(theta));
  adpcm->lp_a2 = static_cast<float>(-(r * r));
  adpcm->lp_gain = 1.0f - adpcm->lp_a1 - adpcm->lp_a2;
}

static inline bool adpcm_drive_buffer_empty(const ScsiController* drive) {
  return drive->buffer_count == 0 || drive->buffer_index >= drive->buffer_count;
}

void adpcm_write(AdpcmUnit* adpcm, uint32_t reg, uint8_t value) {
  switch (reg & 0xF) {
    case 0x8:
      adpcm->addr_latch = static_cast<uint16_t>((adpcm->addr_latch & 0xFF00) | value);
      break;
    case 0x9:
      adpcm->addr_latch = static_cast<uint16_t>((adpcm->addr_latch & 0x00FF) | (value << 8));
      break;
    case 0xA:
      // The byte does not reach RAM here: adpcm_access_step stores it when the delay runs out.
      // Another write before then replaces the latch and restarts the wait.
      adpcm->write_latch = value;
      adpcm->write_delay = adpcm->write_slot_delay[adpcm_now(adpcm) % kAdpcmSlotCycle];
      break;
    case 0xB: {
      uint8_t dma = value;
      // The one-sector setting has nothing to copy once the drive's buffer is drained.
      if (adpcm->unit && adpcm_drive_buffer_empty(&adpcm->unit->scsi)) dma &= static_cast<uint8_t>(~1);
      adpcm->dma = dma;
      break;
    }
    case 0xD: {
      uint8_t old = adpcm->control;
      // Only a 0 to 1 change of the bit loads the address, so rewriting the same control value
      // does not move it. Without the at-latch bit it starts one lower: latch 0x2000 gives 0x1FFF,
      // and latch 0 wraps to 0xFFFF. The read address below follows the same rule.
      if ((value & kAdpcmLoadWrite) && !(old & kAdpcmLoadWrite)) {
        adpcm->write_addr = static_cast<uint16_t>(adpcm->addr_latch - ((value & kAdpcmWriteAtLatch) ? 0 : 1));
      }
      if ((value & kAdpcmLoadRead) && !(old & kAdpcmLoadRead)) {
        adpcm->read_addr = static_cast<uint16_t>(adpcm->addr_latch - ((value & kAdpcmReadAtLatch) ? 0 : 1));
      }
      // Play only requests a start; adpcm_decode_step carries it out at its next sample tick.
      // control is stored last because the tests above need the old value.
      if ((value & kAdpcmPlay) && adpcm->playing == 0) adpcm->start_pending = 1;
      adpcm->control = value;
      break;
    }
    case 0xE:
      if (std::getenv("VUD_CD_LOG")) {
        std::fprintf(stderr, "[%.2f s] ADPCM $180E = %02X (%.0f Hz)\n",
                     static_cast<double>(adpcm_now(adpcm)) / static_cast<double>(kMasterClockHz), value, adpcm_rate_hz(value));
      }
      adpcm->rate_reg = value;
      adpcm->sample_period = adpcm_sample_period(value);
      break;
    default:  // $180C and anything else: nothing
      break;
  }
}

void adpcm_set_half_flag(AdpcmUnit* adpcm, bool on) { adpcm_set_flag(adpcm, kCdIrqAdpcmHalf, on); }

static inline void adpcm_set_end(AdpcmUnit* adpcm) {
  adpcm_set_flag(adpcm, kCdIrqAdpcmEnd, true);
  adpcm->end_flag = 1;
}

static inline void adpcm_clear_end(AdpcmUnit* adpcm) {
  adpcm_set_flag(adpcm, kCdIrqAdpcmEnd, false);
  adpcm->end_flag = 0;
}

// Acts for as long as the reset bit is held, not just when it is set, since adpcm_advance_busy
// calls it at both ends of each chunk. RAM, the rate and the control register keep their contents.
void adpcm_reset(AdpcmUnit* adpcm) {
  if (!(adpcm->control & kAdpcmReset)) return;
  adpcm->read_delay = 0;
  adpcm->write_delay = 0;
  adpcm->write_addr = 0;
  adpcm->addr_latch = 0;
  adpcm->read_addr = 0;
  adpcm->nibble_phase = 0;
  adpcm->length = 0;
  adpcm->step = 0;
  adpcm->start_pending = 0;
  adpcm->dc_in = 0.0f;
  adpcm->dc_out = 0.0f;
  adpcm->out_state = 0.0f;
  adpcm->accum = 0;
  adpcm->accum_clocks = 0;
  adpcm->lp_y1 = 0.0f;
  adpcm->lp_y2 = 0.0f;
  adpcm->value = kAdpcmSilence;
  adpcm->fade_gain = 1.0f;
  adpcm_clear_end(adpcm);
  adpcm_set_half_flag(adpcm, false);
}

// Advances the sample clock and decodes at most one nibble. Under reset, playing merely follows
// the play bit and nothing is decoded.
void adpcm_decode_step(AdpcmUnit* adpcm, uint32_t clocks) {
  if (adpcm->control & kAdpcmReset) {
    adpcm->playing = (adpcm->control & kAdpcmPlay) ? 1 : 0;
    adpcm->start_pending = 0;
    return;
  }
  if (adpcm->playing == 0 && adpcm->start_pending == 0) return;
  if (!(adpcm->control & kAdpcmPlay) || ((adpcm->control & kAdpcmStopAtEnd) && adpcm->length == 0)) {
    adpcm->playing = 0;
    adpcm->start_pending = 0;
    return;
  }

  // Held inside 32 bits for advances far longer than one output sample.
  int64_t phase = static_cast<int64_t>(adpcm->sample_phase) + (static_cast<int64_t>(clocks) << 16);
  adpcm->sample_phase = phase > INT32_MAX ? INT32_MAX : static_cast<int32_t>(phase);
  if (adpcm->sample_phase < adpcm->sample_period) return;
  // The remainder stays in the phase, so rounding to whole chunks does not make the pitch drift.
  adpcm->sample_phase -= adpcm->sample_period;  // one tick at most per call

  if (adpcm->start_pending) {
    adpcm->playing = 1;
    adpcm->start_pending = 0;
    adpcm->value = kAdpcmSilence;
    adpcm->step = 0;
  }

  uint8_t b = adpcm->ram[adpcm->read_addr];
  uint8_t nibble;
  // The high nibble plays first. Address and length move only after the low one, so one count of
  // length lasts two samples.
  if (adpcm->nibble_phase == 0) {
    nibble = b >> 4;
    adpcm->nibble_phase = 1;
  } else {
    nibble = b & 15;
    adpcm->nibble_phase = 0;
    adpcm->read_addr = static_cast<uint16_t>(adpcm->read_addr + 1);
    adpcm->length = (adpcm->length - 1) & kAdpcmLengthMask;
    adpcm_set_half_flag(adpcm, adpcm->length <= 0x8000);
    if (adpcm->length == 0) adpcm_set_end(adpcm);
  }

  int step = adpcm->step < kAdpcmSteps ? adpcm->step : kAdpcmSteps - 1;
  int delta = adpcm->delta_table[step][nibble & 7];
  // Bit 3 is the sign and the low three bits the magnitude: at step 0, nibble 15 gives -30.
  if (nibble & 8) delta = -delta;
  int v = adpcm->value + delta;
  // The two modes differ only on overflow: 4090 + 30 = 4120 is held at 4095 with custom_mix, but
  // wraps to 24 without it.
  if (adpcm->custom_mix == 1) {
    v = v < 0 ? 0 : (v > 4095 ? 4095 : v);
  } else {
    v &= 0xFFF;  // the chip's 12-bit wrap
  }
  adpcm->value = static_cast<int16_t>(v);

  int next = step + kStepAdjust[nibble & 7];
  adpcm->step = static_cast<uint8_t>(next < 0 ? 0 : (next > kAdpcmSteps - 1 ? kAdpcmSteps - 1 : next));
}

// Finishes a pending read or write once its slot delay has elapsed. A read takes one from length
// and a write adds one, except while the load bit holds length to the latch.
void adpcm_access_step(AdpcmUnit* adpcm, uint32_t clocks) {
  int64_t c = clocks;
  if (adpcm->read_delay > 0) {
    int64_t left = adpcm->read_delay - c;
    adpcm->read_delay = left > 0 ? static_cast<int32_t>(left) : 0;
    if (left <= 0) {
      adpcm->read_latch = adpcm->ram[adpcm->read_addr];
      adpcm->read_addr = static_cast<uint16_t>(adpcm->read_addr + 1);
      if (!(adpcm->control & kAdpcmLoadLength)) {
        if (adpcm->length != 0) {
          adpcm->length -= 1;
          adpcm_set_half_flag(adpcm, adpcm->length < 0x8000);
        } else {
          adpcm_set_half_flag(adpcm, false);
          adpcm_set_end(adpcm);
        }
      }
    }
  }
  if (adpcm->write_delay > 0) {
    int64_t left = adpcm->write_delay - c;
    adpcm->write_delay = left > 0 ? static_cast<int32_t>(left) : 0;
    if (left <= 0) {
      adpcm->ram[adpcm->write_addr] = adpcm->write_latch;
      adpcm->write_addr = static_cast<uint16_t>(adpcm->write_addr + 1);
      adpcm_set_half_flag(adpcm, adpcm->length < 0x8000);
      // The end test sees the length before this byte is counted: a write at length 0 raises the
      // end flag and then leaves length at 1.
      if (adpcm->length == 0) adpcm_set_end(adpcm);
      if (!(adpcm->control & kAdpcmLoadLength)) adpcm->length = (adpcm->length + 1) & kAdpcmLengthMask;
    }
  }
}

// Copies the drive's data bytes into ADPCM RAM through the write slot.
static void adpcm_dma_step(AdpcmUnit* adpcm, uint32_t clocks) {
  // The caller has checked unit for null and runs this after adpcm_access_step, so a byte latched
  // here reaches RAM in a later chunk at the earliest.
  ScsiController* drive = &adpcm->unit->scsi;
  if (adpcm->dma_timer > 0) {
    int64_t left = adpcm->dma_timer - static_cast<int64_t>(clocks);
    adpcm->dma_timer = left > 0 ? static_cast<int32_t>(left) : 0;
    if (left <= 0) {
      if (adpcm->write_delay > 0) {
        adpcm->dma_timer = 1;  // the previous byte still waits for its slot
      } else {
        // The byte is latched before it is acknowledged to the drive. Once the buffer is drained
        // only bit 0 of dma is dropped; bit 1 stays set and keeps the transfer enabled.
        adpcm->write_delay = adpcm->write_slot_delay[adpcm_now(adpcm) % kAdpcmSlotCycle];
        adpcm->write_latch = cddrive_bus_byte(drive);
        cddrive_auto_ack(drive);
        if (adpcm_drive_buffer_empty(drive)) adpcm->dma &= static_cast<uint8_t>(~1);
      }
    }
  }
  // A timer set to 1 above is still positive, so a byte waiting for its slot is retried and not
  // pushed back by a fresh 36 clocks.
  if (adpcm->dma_timer <= 0 && (drive->signals & 0x5A) == 0x48) adpcm->dma_timer = 36;
}

// While the bit is set, length is reloaded before decoding and again after the RAM accesses, so
// changes made to it in between do not last.
static inline void adpcm_length_load(AdpcmUnit* adpcm) {
  if (!(adpcm->control & kAdpcmLoadLength)) return;
  adpcm->length = adpcm->addr_latch;
  adpcm_clear_end(adpcm);
}

// adpcm_advance when anything is going on; out of line so that the idle
// case, run for every instruction, saves no registers.
void adpcm_advance_busy(AdpcmUnit* adpcm, uint32_t clocks) {
  adpcm_reset(adpcm);
  adpcm_length_load(adpcm);
  int64_t old_value = adpcm->value;
  adpcm_decode_step(adpcm, clocks);
  int64_t new_value = adpcm->value;
  int64_t c = clocks;
  int64_t d = 0;
  if (new_value != old_value) {
    int64_t after = adpcm->sample_phase >> 16;  // clocks of this chunk after the tick
    d = after < c ? after : c;
  }
  adpcm->accum_clocks += clocks;
  // Weights each level by the clocks it was held, measured from silence. In a 10-clock chunk with
  // 3 clocks after the tick, the old value counts 7 times and the new one 3 times.
  adpcm->accum += (old_value - kAdpcmSilence) * (c - d) + (new_value - kAdpcmSilence) * d;
  adpcm_access_step(adpcm, clocks);
  if ((adpcm->dma & 3) != 0 && adpcm->unit) adpcm_dma_step(adpcm, clocks);
  adpcm_length_load(adpcm);
  adpcm_reset(adpcm);
}

void adpcm_output_sample(AdpcmUnit* adpcm) {
  float x = static_cast<float>(adpcm->value - kAdpcmSilence) * 10.0f;
  if (adpcm->custom_mix == 1 && adpcm->accum_clocks != 0) {
    // The value averaged over the sample's clocks.
    double mean = static_cast<double>(adpcm->accum) / static_cast<double>(adpcm->accum_clocks);
    x = static_cast<float>(mean) * 10.0f;
  }
  adpcm->accum = 0;
  adpcm->accum_clocks = 0;

  // Removes the constant part of the signal: with a steady input the difference is 0 and the
  // output fades by 0.3 percent per sample.
  float y = x - adpcm->dc_in + 0.997f * adpcm->dc_out;
  adpcm->dc_in = x;
  adpcm->dc_out = y;

  float z;
  if (adpcm->custom_mix == 1) {
    z = adpcm->lp_gain * y + adpcm->lp_a1 * adpcm->lp_y1 + adpcm->lp_a2 * adpcm->lp_y2;
    adpcm->lp_y2 = adpcm->lp_y1;
    adpcm->lp_y1 = z;
  } else {
    // Moves 40 percent of the remaining way per sample: from 0 towards 100 it gives 40, then 64.
    z = adpcm->out_state + (y - adpcm->out_state) * 0.4f;
  }
  adpcm->out_state = z;

  float f = 1.0f;
  const CdUnit* unit = adpcm->unit;
  if (unit && unit->fade_active == 1 && unit->fade_adpcm == 1) f = static_cast<float>(cdunit_fade_volume(unit));
  // The gain creeps towards its target, so starting or ending a fade causes no sudden jump in
  // level.
  adpcm->fade_gain += (f - adpcm->fade_gain) * 0.003f;

  float s = adpcm->fade_gain * z;
  int16_t out;
  // The limits are tested before the cast because converting a float beyond the integer's range is
  // undefined.
  if (s >= 32767.0f) {
    out = 32767;
  } else if (s <= -32768.0f) {
    out = -32768;
  } else {
    out = static_cast<int16_t>(static_cast<int32_t>(s));  // truncation toward zero
  }
  // Each sample is stored twice in a row, so the index must leave room for i + 1. A full buffer
  // starts over at 0 and overwrites what it held.
  uint32_t i = adpcm->frame_count < kAdpcmFrameBufferValues - 1 ? adpcm->frame_count : 0;
  adpcm->frame_buffer[i] = out;
  adpcm->frame_buffer[i + 1] = out;
  adpcm->frame_count = i + 2;
  if (adpcm->frame_count >= kAdpcmFrameBufferValues) adpcm->frame_count = 0;
}
