// Sound generator: reset, register writes, mode switching and the frame mix.
// The clocked paths (advance, catch-up, ticks, filter) are in psg_run.cpp.
#include <cmath>
#include <cstring>

#include "console/psg.h"
#include "console/psg_channel.h"

constexpr double kPi = 3.14159265358979323846;
// 2 pi x 20,000 / 176,400: a 20 kHz cut-off at the tick rate.
constexpr double kFirCutoff = 0.7123792865282977;
// Feedback of the DC blocker in psgchip_mix_frame: from rest, a constant input of 100 comes out as
// 100, 99.85, 99.70 and so on towards zero.
constexpr float kDcPole = 0.9985f;


// 1.5 dB per step: the first entry is rounded, the rest are successive
// divisions of the unrounded start, truncated.
static void build_volume_table(PsgState* psg) {
  // The division gives 341, 287, 241 and onwards down to 1 at entry 30. Entry 31 is set to zero by
  // hand, so that the lowest level is true silence.
  const double step = std::pow(10.0, 0.075);
  double v = 341.328125;
  psg->volume_table[0] = 341;
  for (int i = 1; i < 31; ++i) {
    v /= step;
    psg->volume_table[i] = static_cast<uint16_t>(v);
  }
  psg->volume_table[31] = 0;
}

// Blackman-windowed sinc; normalised so that a constant passes unchanged.
static void build_filter(PsgState* psg) {
  for (int i = 0; i < kPsgFirTaps; ++i) {
    // The centre lies between two taps, so x is never zero and the division below needs no special
    // case. Taps 31 and 32 sit at -0.5 and +0.5 and get equal weights.
    const double x = (i - 31.5) * kFirCutoff;
    const double w = 0.42 - 0.5 * std::cos(2.0 * kPi * i / 63.0) + 0.08 * std::cos(4.0 * kPi * i / 63.0);
    psg->fir[i] = static_cast<float>(w * std::sin(x) / x);
  }
  double sum = 0.0;
  for (int i = 0; i < kPsgFirTaps; ++i) sum += psg->fir[i];
  for (int i = 0; i < kPsgFirTaps; ++i) psg->fir[i] = static_cast<float>(psg->fir[i] / sum);
}

// Bit 7 turns the channel on, bit 6 selects direct output and the low five bits are the volume.
// Leaving direct output restarts the waveform at sample 0 with a full period. The channel must be
// an element of psg->channels, since its number comes from pointer subtraction.
static void write_control(PsgState* psg, PsgChannel& ch, uint8_t value) {
  const bool was_dda = ch.dda != 0;
  const bool dda = (value & 0x40) != 0;
  bool restarted = false;
  if (was_dda || dda) {
    ch.wave_index = 0;
    if (was_dda && !dda) {
      ch.counter = psgchip_period(ch.frequency);
      restarted = true;
    }
  }
  ch.dda = dda ? 1 : 0;
  ch.on = (value & 0x80) ? 1 : 0;
  // Stored before the amplitude update, which reads the volume from it.
  ch.control = value;
  psgchip_update_amplitudes(psg, static_cast<int>(&ch - psg->channels));
  if (restarted && ch.on && !ch.noise_on) {
    // The largest product is 341 x 31 x 2 = 21142, so the cast to 16 bits loses nothing.
    ch.out_left = static_cast<int16_t>(ch.amp_left * ch.waveform[0] * 2);
    ch.out_right = static_cast<int16_t>(ch.amp_right * ch.waveform[0] * 2);
  }
}

static void write_data(PsgState* psg, PsgChannel& ch, uint8_t value) {
  const uint8_t v = value & 0x1F;
  ch.last_data = v;
  if (ch.control & 0x40) {
    ch.dda_value = v;
    return;
  }
  const int index = static_cast<int>(&ch - psg->channels);
  // Keeps the sum of the waveform current without adding it up again: replacing 5 by 20 turns 100
  // into 115. It must run before the store, while the old sample is still there.
  psg->wave_sum[index] = static_cast<uint16_t>(psg->wave_sum[index] + v - ch.waveform[ch.wave_index]);
  ch.waveform[ch.wave_index] = v;
  if (!ch.on) {
    // A stopped channel takes its waveform one sample per write.
    ch.wave_index = (ch.wave_index + 1) & 31;
  } else if (!ch.noise_on) {
    // On a running channel the index stays put, so the write replaces the sample now playing and
    // the output level follows at once.
    ch.out_left = static_cast<int16_t>(ch.amp_left * v * 2);
    ch.out_right = static_cast<int16_t>(ch.amp_right * v * 2);
  }
}

static void write_lfo_control(PsgState* psg, uint8_t value) {
  if (value & 0x80) {
    PsgChannel& ch1 = psg->channels[1];
    // Uses the LFO mode in force before this write, as lfo_control is only replaced below. A
    // frequency of 0 counts as 256, and with the mode at 0 the period is left unscaled.
    const int32_t depth = psg->lfo_control != 0 ? (psg->lfo_frequency == 0 ? 256 : psg->lfo_frequency) : 1;
    ch1.wave_index = 0;
    ch1.counter = psgchip_period(ch1.frequency) * depth;
    ch1.dda_value = ch1.waveform[0];
  }
  psg->lfo_raw = value;
  psg->lfo_control = value & 3;
}

// Turns three loudness settings into one attenuation index: settings adding up to 93 give entry 0,
// the loudest, while a total of 50 gives 43, clamped to the silent entry 31. Call it after a
// change to the control, channel balance or main balance; it leaves the current output untouched.
void psgchip_update_amplitudes(PsgState* psg, int channel) {
  PsgChannel& ch = psg->channels[channel];
  const int volume = ch.control & 0x1F;
  int left = 93 - kPsgBalance[ch.balance_left] - kPsgBalance[psg->main_left] - volume;
  int right = 93 - kPsgBalance[ch.balance_right] - kPsgBalance[psg->main_right] - volume;
  if (left > 31) left = 31;
  if (right > 31) right = 31;
  ch.amp_left = static_cast<int16_t>(psg->volume_table[left]);
  ch.amp_right = static_cast<int16_t>(psg->volume_table[right]);
}

void psgchip_reset(PsgState* psg) {
  std::memset(psg, 0, sizeof(*psg));
  // The volume table must exist before the amplitude updates below look levels up in it.
  build_volume_table(psg);
  build_filter(psg);
  for (int c = 0; c < kPsgChannels; ++c) {
    psg->channels[c].noise_period = 1984;
    // A feedback shift register holding only zeros would stay at zero, so it is seeded with 1.
    psg->channels[c].lfsr = 1;
    psgchip_update_amplitudes(psg, c);
  }
}

// Registers 2-7 of the selected channel, brought up to date beforehand.
static void write_channel(PsgState* psg, int channel, uint32_t reg, uint8_t value) {
  PsgChannel& ch = psg->channels[channel];
  switch (reg) {
    // Registers 2 and 3 each replace their part of a 12-bit frequency and keep the other: $34 then
    // $1 gives $134.
    case 2:
      ch.frequency = static_cast<uint16_t>((ch.frequency & 0xF00) | value);
      break;
    case 3:
      ch.frequency = static_cast<uint16_t>((ch.frequency & 0x0FF) | ((value & 0xF) << 8));
      break;
    case 4:
      write_control(psg, ch, value);
      break;
    case 5:
      ch.balance = value;
      ch.balance_left = value >> 4;
      ch.balance_right = value & 0xF;
      psgchip_update_amplitudes(psg, channel);
      break;
    case 6:
      write_data(psg, ch, value);
      break;
    case 7:
      if (channel < 4) break;  // only channels 4 and 5 have noise
      ch.noise_control = value;
      ch.noise_on = (value & 0x80) ? 1 : 0;
      // Setting 0 gives 1984 and 30 gives 64; 31 would give zero, so it is mapped to 32.
      ch.noise_period = (value & 0x1F) == 31 ? 32 : (31 - (value & 0x1F)) * 64;
      break;
    default:
      break;
  }
}

void psgchip_write(PsgState* psg, uint32_t address, uint8_t value) {
  const uint32_t reg = address & 0xF;
  if (psgchip_channels_independent(psg) && reg != 1 && reg <= 7) {
    // A write to one channel's registers changes only that channel's stepping
    // and level, and the select register none.
    if (reg == 0) {
      psg->select = value & 7;
    } else if (psg->select < kPsgChannels) {
      // Time up to the write is played with the old register values; changing them first would
      // apply the new ones too early.
      psgchip_catch_up_channel_body(psg, psg->select);
      write_channel(psg, psg->select, reg, value);
    }
    return;
  }
  psgchip_catch_up(psg);
  switch (reg) {
    case 0:
      psg->select = value & 7;
      return;
    case 1:
      psg->main_balance = value;
      psg->main_left = value >> 4;
      psg->main_right = value & 0xF;
      for (int c = 0; c < kPsgChannels; ++c) psgchip_update_amplitudes(psg, c);
      return;
    case 8:
      psg->lfo_frequency = value;
      return;
    case 9:
      write_lfo_control(psg, value);
      return;
    default:
      break;
  }
  // The select register can hold numbers beyond the last channel; writes made under them are
  // dropped.
  if (reg > 7 || psg->select >= kPsgChannels) return;
  write_channel(psg, psg->select, reg, value);
}

void psgchip_set_oversampling(PsgState* psg, int on) {
  const uint8_t mode = on ? 1 : 0;
  if (mode == psg->oversampling) return;
  // The time already elapsed must be run in the old mode before its phase is converted.
  psgchip_catch_up(psg);
  if (mode) {
    // Four ticks per sample: the next sample stays where it was due.
    const uint64_t b = psg->sample_phase * 4;
    // A phase of 0.6 of a wrap becomes 2.4 ticks: tick_phase 2 with 0.4 of a wrap left over.
    // Switching back computes 2.4 / 4 and recovers 0.6.
    psg->tick_phase = static_cast<int32_t>(b / kPsgPhaseWrap);
    psg->tick_accumulator = b % kPsgPhaseWrap;
    psg->tick_span = static_cast<int32_t>(psg->tick_accumulator / kOversampledRate);
    std::memset(psg->integrals, 0, sizeof(psg->integrals));
    std::memset(psg->history, 0, sizeof(psg->history));
    std::memset(psg->quiet_ticks, kPsgQuietLimit, sizeof(psg->quiet_ticks));
  } else {
    psg->sample_phase = (static_cast<uint64_t>(psg->tick_phase) * kPsgPhaseWrap + psg->tick_accumulator) >> 2;
  }
  psg->oversampling = mode;
}

// Drains the rings into out, which needs room for the returned count of values, left and right
// counted separately. Null gains mix every channel at unity.
int32_t psgchip_mix_frame(PsgState* psg, int16_t* out, const float* gains) {
  psgchip_catch_up(psg);
  const int32_t count = psg->ring_position;
  // Channel by channel over all the values, which keeps each value's sum in
  // channel order (the same bits) and lets the adds run several values at once.
  float sum[kPsgRingValues];
  for (int32_t i = 0; i < count; ++i) sum[i] = 0.0f;
  for (int c = 0; c < kPsgChannels; ++c) {
    const int16_t* ring = psg->channels[c].ring;
    if (gains) {
      const float quiet_gain = gains[0];
      const float loud_gain = gains[1];
      for (int32_t i = 0; i < count; ++i) {
        // Both values of a pair share one flag word, so values 6 and 7 read sample_flags[3]; bit c
        // picks the gain for channel c.
        const float g = ((psg->sample_flags[i / 2] >> c) & 1) ? loud_gain : quiet_gain;
        sum[i] += static_cast<float>(ring[i]) * g;
      }
    } else {
      for (int32_t i = 0; i < count; ++i) sum[i] += static_cast<float>(ring[i]);
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    const int side = i & 1;
    const float x = sum[i] * 0.5f;
    // The previous input and output are kept per side and survive between calls, so the filter
    // runs on smoothly across frame boundaries.
    const float y = x - psg->dc_input[side] + psg->dc_output[side] * kDcPole;
    psg->dc_input[side] = x;
    psg->dc_output[side] = y;
    out[i] = psgchip_saturate(y);
  }
  psg->ring_position = 0;
  return count;
}
