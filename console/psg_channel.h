// Sound generator: a channel's stepping and level, inline for the register
// write and the catch-up, which run them at every write. kLfo false is for
// callers that know no LFO couples channels 0 and 1 (LFO control 0 and the
// LFO not halted): the coupling checks then drop out, with the same result.
#pragma once
#include <cstdint>

#include "console/psg.h"

// Moves the waveform by n clocks at period f; several steps may fall in n.
inline void psgchip_waveform_step(PsgChannel& ch, int32_t n, int32_t f) {
  ch.counter -= n;
  if (ch.counter <= 0) {
    const int32_t q = ch.counter / f;  // 0 or below, truncated toward zero
    ch.wave_index = static_cast<uint8_t>((ch.wave_index + 1 - q) & 31);
    ch.counter += (1 - q) * f;
  }
}

// Frequencies 1-5 are far above hearing: the channel sounds as its mean.
inline bool psgchip_audible_period(uint16_t frequency) { return frequency == 0 || frequency > 5; }

inline bool psgchip_lfo_active(const PsgState* psg) {
  return psg->lfo_control != 0 && psg->channels[0].on && psg->channels[1].on;
}

template <bool kLfo>
[[gnu::always_inline]] inline void psgchip_channel_level_body(PsgState* psg, int channel) {
  PsgChannel& ch = psg->channels[channel];
  if (!ch.on) {
    ch.out_left = 0;
    ch.out_right = 0;
    return;
  }
  int32_t s;
  if (channel >= 4 && ch.noise_on) {
    s = (ch.lfsr & 1) ? 31 : 0;
  } else if (ch.dda) {
    s = ch.dda_value;
  } else if (kLfo && ((channel == 0 && psgchip_lfo_active(psg)) ||
                      (channel == 1 && (psgchip_lfo_active(psg) || (psg->lfo_raw & 0x80))))) {
    s = ch.waveform[ch.wave_index];
  } else if (!psgchip_audible_period(ch.frequency)) {
    const int32_t sum = psg->wave_sum[channel];
    ch.out_left = static_cast<int16_t>((sum * ch.amp_left * 2 + 16) >> 5);
    ch.out_right = static_cast<int16_t>((sum * ch.amp_right * 2 + 16) >> 5);
    return;
  } else {
    s = ch.waveform[ch.wave_index];
  }
  ch.out_left = static_cast<int16_t>(ch.amp_left * s * 2);
  ch.out_right = static_cast<int16_t>(ch.amp_right * s * 2);
}

template <bool kLfo>
[[gnu::always_inline]] inline void psgchip_channel_step_body(PsgState* psg, int channel, int32_t clocks) {
  PsgChannel& ch = psg->channels[channel];
  if (channel >= 4) {
    ch.noise_counter -= clocks;
    if (ch.noise_counter <= 0) {
      const int32_t k = (-ch.noise_counter) / ch.noise_period + 1;
      uint32_t r = ch.lfsr;
      for (int32_t i = 0; i < k; ++i) {
        const uint32_t bit = (r ^ (r >> 1) ^ (r >> 11) ^ (r >> 12) ^ (r >> 17)) & 1;
        r = (r >> 1) | (bit << 17);
      }
      ch.lfsr = r;
      ch.noise_counter += k * ch.noise_period;
    }
  }
  if (!ch.on || ch.dda) return;
  int32_t f = psgchip_period(ch.frequency);
  if (kLfo && channel == 0 && psgchip_lfo_active(psg)) {
    const PsgChannel& ch1 = psg->channels[1];
    const int32_t mod = kPsgLfoScale[psg->lfo_raw & 3] * (ch1.waveform[ch1.wave_index] - 16);
    f = (f + mod) & 0xFFF;
    if (f == 0) f = 4096;
  } else if (kLfo && channel == 1 && (psgchip_lfo_active(psg) || (psg->lfo_raw & 0x80))) {
    return;  // the LFO step moves it
  }
  psgchip_waveform_step(ch, clocks, f);
}

// psgchip_catch_up_channel's body. The channels that are behind owe
// owed_total - owed_from[c] PSG clocks; the new ones are owed by every
// channel at once by adding them to owed_total.
[[gnu::always_inline]] inline void psgchip_catch_up_channel_body(PsgState* psg, int channel) {
  const int32_t n = psg->pending_clocks;
  psg->pending_clocks = 0;
  if (n > 0) {
    psg->owed_total += static_cast<uint32_t>(n);
    psg->any_behind = 1;
  }
  const int32_t m = static_cast<int32_t>(psg->owed_total - psg->owed_from[channel]);
  psg->owed_from[channel] = psg->owed_total;
  if (m <= 0) return;
  // Stepping a channel by a + b clocks equals stepping it by a, then b, while
  // its period stays; its level depends on its own state only.
  psgchip_channel_step_body<false>(psg, channel, m);
  psgchip_channel_level_body<false>(psg, channel);
}

// True when psgchip_write_frequency may take the write: a frequency register
// (2 or 3, which music changes most often) of a channel, while the channels
// are independent.
inline bool psgchip_frequency_write(const PsgState* psg, uint32_t address) {
  const uint32_t reg = address & 0xF;
  return (reg == 2 || reg == 3) && psg->select < kPsgChannels && psgchip_channels_independent(psg);
}
// psgchip_write for such a write, inline.
inline void psgchip_write_frequency(PsgState* psg, uint32_t address, uint8_t value) {
  const int channel = psg->select;
  psgchip_catch_up_channel_body(psg, channel);
  PsgChannel& ch = psg->channels[channel];
  ch.frequency = (address & 0xF) == 2 ? static_cast<uint16_t>((ch.frequency & 0xF00) | value)
                                      : static_cast<uint16_t>((ch.frequency & 0x0FF) | ((value & 0xF) << 8));
}
// psgchip_write with the frequency registers inline; the rest out of line.
inline void psgchip_write_inline(PsgState* psg, uint32_t address, uint8_t value) {
  if (psgchip_frequency_write(psg, address)) {
    psgchip_write_frequency(psg, address, value);
    return;
  }
  psgchip_write(psg, address, value);
}
