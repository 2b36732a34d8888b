// The six-channel wavetable sound generator. It keeps its own PSG clock (one
// per 6 master clocks), makes one stereo sample per channel at 44,100 Hz into
// per-channel rings, and mixes them at the frame end. It also lends its
// timing to the CD unit through the clock and per-sample callbacks.
#pragma once
#include <cstdint>
#include <type_traits>

// clock_callback(context, master clocks): every piece by which the PSG advances.
using PsgClockFn = void (*)(void* context, uint32_t master_clocks);
// sample_callback(context): once after every output sample.
using PsgSampleFn = void (*)(void* context);
// flag_callback(context) -> bit k set: channel k plays a sound effect.
using PsgFlagFn = uint8_t (*)(void* context);

constexpr int kPsgChannels = 6;
constexpr int kPsgRingValues = 2048;  // per channel, left/right interleaved
constexpr int kPsgRingSamples = kPsgRingValues / 2;
constexpr int kPsgMasterPerClock = 6;
constexpr int32_t kOversampledRate = 176400;
constexpr int kPsgFirTaps = 64;
constexpr int kPsgQuietLimit = 64;
// Sample and tick phases count in units of 1 / 21,477,273 of a second.
constexpr uint64_t kPsgPhaseWrap = 21477273;
// Sample phase gained per master clock when sampling directly at 44,100 Hz.
constexpr uint64_t kPsgDirectStep = 44100;

// Balance nibble -> attenuation units taken off 93.
constexpr uint8_t kPsgBalance[16] = {0, 3, 5, 7, 9, 11, 13, 15, 16, 19, 21, 23, 25, 27, 29, 31};
// LFO depth by LFO control bits 0-1.
constexpr int32_t kPsgLfoScale[4] = {0, 1, 4, 16};

// A channel's period in PSG clocks: frequency 0 means 4,096.
inline int32_t psgchip_period(uint16_t frequency) { return frequency == 0 ? 4096 : frequency; }
// Limits to 16 bits and truncates toward zero, as every output stage does.
inline int16_t psgchip_saturate(float v) {
  if (v <= -32768.0f) return -32768;
  if (v >= 32767.0f) return 32767;
  return static_cast<int16_t>(v);
}

struct PsgChannel {
  uint8_t on;
  uint16_t frequency;  // 12-bit period in PSG clocks per step; 0 means 4,096
  uint8_t control;
  uint8_t balance;
  uint8_t balance_left;
  uint8_t balance_right;
  int16_t amp_left;
  int16_t amp_right;
  uint8_t last_data;
  uint8_t wave_index;
  uint8_t waveform[32];
  uint8_t noise_control;
  uint8_t noise_on;
  int32_t noise_period;
  uint32_t lfsr;
  int32_t noise_counter;
  int32_t counter;
  uint8_t dda_value;
  uint8_t dda;
  int16_t ring[kPsgRingValues];
  int16_t out_left;
  int16_t out_right;
};

struct PsgState {
  PsgChannel channels[kPsgChannels];
  uint8_t select;
  uint8_t main_balance;
  uint8_t main_left;
  uint8_t main_right;
  uint8_t lfo_control;
  uint16_t lfo_frequency;
  uint8_t lfo_raw;
  int32_t pending_clocks;
  // While the channels run independently (direct sampling, no LFO), a
  // register write brings only its own channel up to date: channel c still
  // has owed_total - owed_from[c] PSG clocks to run, any_behind set. Both
  // are 0 when no channel is behind.
  uint32_t owed_total;
  uint32_t owed_from[kPsgChannels];
  uint8_t any_behind;
  int32_t ring_position;
  uint16_t volume_table[32];
  uint16_t wave_sum[kPsgChannels];
  float dc_input[2];
  float dc_output[2];
  uint64_t sample_phase;
  int32_t clock_remainder;
  PsgClockFn clock_callback;
  PsgSampleFn sample_callback;
  void* callback_context;
  PsgFlagFn flag_callback;
  void* flag_context;
  uint8_t sample_flags[kPsgRingSamples];
  uint8_t oversampling;
  int32_t tick_phase;
  uint64_t tick_accumulator;
  int32_t tick_span;
  int64_t integrals[kPsgChannels * 2];
  // Per channel: 64 left values stored twice, then 64 right values stored
  // twice, so the filter reads 64 in a row without wrapping.
  float history[kPsgChannels][256];
  int32_t history_position;
  uint8_t quiet_ticks[kPsgChannels * 2];
  float fir[kPsgFirTaps];
};

static_assert(std::is_standard_layout_v<PsgState>, "PsgState is a plain block of the console");
static_assert(std::is_trivially_copyable_v<PsgState>, "consoles are copied whole");

// Silent, direct mode, no callbacks, empty rings; builds the volume table and filter.
void psgchip_reset(PsgState* psg);
// Register write for I/O addresses $0800-$0BFF; only address & $F matters.
void psgchip_write(PsgState* psg, uint32_t address, uint8_t value);
// The full psgchip_advance, out of line.
void psgchip_advance_slow(PsgState* psg, uint32_t master_clocks);
// Counts master clocks as PSG clocks to run; the rest of a PSG clock carries.
inline void psgchip_count_clocks(PsgState* psg, uint32_t master_clocks) {
  const uint64_t total = static_cast<uint64_t>(psg->clock_remainder) + master_clocks;
  psg->pending_clocks += static_cast<int32_t>(total / kPsgMasterPerClock);
  psg->clock_remainder = static_cast<int32_t>(total % kPsgMasterPerClock);
}
// Lets master clocks pass, making the output samples that fall within them.
// It runs for every instruction, so the common case (direct sampling, no
// sample due within the clocks) stays inline and only counts the clocks, as
// the full path would.
inline void psgchip_advance(PsgState* psg, uint32_t master_clocks) {
  if (!psg->oversampling) {
    const uint64_t phase = psg->sample_phase + static_cast<uint64_t>(master_clocks) * kPsgDirectStep;
    if (phase < kPsgPhaseWrap) {
      psgchip_count_clocks(psg, master_clocks);
      if (psg->clock_callback && master_clocks != 0) psg->clock_callback(psg->callback_context, master_clocks);
      psg->sample_phase = phase;
      return;
    }
  }
  psgchip_advance_slow(psg, master_clocks);
}
// Runs the PSG clocks that have piled up through the channels.
void psgchip_catch_up(PsgState* psg);
// True while every channel steps on its own: no LFO couples channels 0 and
// 1, and sampling is direct (oversampling integrates all channels at once).
inline bool psgchip_channels_independent(const PsgState* psg) {
  return !psg->oversampling && psg->lfo_control == 0 && !(psg->lfo_raw & 0x80);
}
// psgchip_catch_up for one channel alone, when the channels are independent:
// the same channel state as the whole catch-up; the others run later.
void psgchip_catch_up_channel(PsgState* psg, int channel);
// on != 0: 4x oversampled through the filter; 0: direct sampling.
void psgchip_set_oversampling(PsgState* psg, int on);
// Mixes every waiting sample into out (interleaved left/right), empties the
// rings and returns the values written. gains is null or two floats: [0] for
// channels whose flag bit is 0, [1] for those whose flag bit is 1.
int32_t psgchip_mix_frame(PsgState* psg, int16_t* out, const float* gains);

// The steps inside the above, shared by the register and run files.
void psgchip_update_amplitudes(PsgState* psg, int channel);
void psgchip_channel_level(PsgState* psg, int channel);
void psgchip_channel_step(PsgState* psg, int channel, int32_t clocks);
int32_t psgchip_next_change(const PsgState* psg);
void psgchip_tick(PsgState* psg);
int16_t psgchip_filter(const PsgState* psg, int channel, int side);
// The LFO running: it modulates channel 0 by channel 1 and steps channel 1
// (psgchip_lfo_active in psg_channel.h: it modulates).
bool psgchip_lfo_running(const PsgState* psg);
