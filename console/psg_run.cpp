// Sound generator: the clocked paths. Channels run lazily, in pieces as long
// as nothing audible changes; nothing here allocates or locks.
#include "console/psg.h"
#include "console/psg_channel.h"

constexpr uint64_t kDirectStep = kPsgDirectStep;
constexpr uint64_t kTickStep = static_cast<uint64_t>(kOversampledRate);
constexpr int32_t kFarAway = 1 << 30;

static int32_t at_least_one(int32_t v) { return v < 1 ? 1 : v; }

// psgchip_filter for all twelve channel sides at once: each sum still adds
// its 64 products oldest first, so the bits are the same, but the twelve
// independent sums keep the float pipeline full.
static void filter_all(const PsgState* psg, int16_t* out) {
  bool any = false;
  for (int k = 0; k < kPsgChannels * 2; ++k) any = any || psg->quiet_ticks[k] < kPsgQuietLimit;
  if (!any) {
    for (int k = 0; k < kPsgChannels * 2; ++k) out[k] = 0;
    return;
  }
  const int32_t start = psg->history_position + 1;
  const float* h[kPsgChannels * 2];
  for (int c = 0; c < kPsgChannels; ++c) {
    h[c * 2] = psg->history[c] + start;
    h[c * 2 + 1] = psg->history[c] + 128 + start;
  }
  float sum[kPsgChannels * 2] = {};
  for (int j = 0; j < kPsgFirTaps; ++j) {
    const float f = psg->fir[j];
#pragma GCC unroll 12
    for (int k = 0; k < kPsgChannels * 2; ++k) sum[k] += f * h[k][j];
  }
  for (int k = 0; k < kPsgChannels * 2; ++k)
    out[k] = psg->quiet_ticks[k] >= kPsgQuietLimit ? 0 : psgchip_saturate(sum[k]);
}

static void output_sample(PsgState* psg) {
  const int32_t pos = psg->ring_position;
  if (psg->oversampling) {
    int16_t v[kPsgChannels * 2];
    filter_all(psg, v);
    for (int c = 0; c < kPsgChannels; ++c) {
      psg->channels[c].ring[pos] = v[c * 2];
      psg->channels[c].ring[pos + 1] = v[c * 2 + 1];
    }
  } else {
    psgchip_catch_up(psg);
    for (int c = 0; c < kPsgChannels; ++c) {
      psg->channels[c].ring[pos] = psg->channels[c].out_left;
      psg->channels[c].ring[pos + 1] = psg->channels[c].out_right;
    }
  }
  psg->sample_flags[pos / 2] = psg->flag_callback ? psg->flag_callback(psg->flag_context) : 0;
  psg->ring_position = pos + 2 >= kPsgRingValues ? 0 : pos + 2;
  if (psg->sample_callback) psg->sample_callback(psg->callback_context);
}

// Counts one piece of master clocks as PSG clocks and hands it to the CD unit.
static void take_piece(PsgState* psg, uint32_t p) {
  psgchip_count_clocks(psg, p);
  if (psg->clock_callback) psg->clock_callback(psg->callback_context, p);
}

bool psgchip_lfo_running(const PsgState* psg) { return psgchip_lfo_active(psg) && !(psg->lfo_raw & 0x80); }

void psgchip_channel_level(PsgState* psg, int channel) { psgchip_channel_level_body<true>(psg, channel); }

void psgchip_channel_step(PsgState* psg, int channel, int32_t clocks) {
  psgchip_channel_step_body<true>(psg, channel, clocks);
}

int32_t psgchip_next_change(const PsgState* psg) {
  const bool active = psgchip_lfo_active(psg);
  const bool running = active && !(psg->lfo_raw & 0x80);
  int32_t next = kFarAway;
  auto consider = [&next](int32_t counter) {
    const int32_t c = at_least_one(counter);
    if (c < next) next = c;
  };
  if (running && !psg->channels[1].dda) consider(psg->channels[1].counter);
  for (int c = 0; c < kPsgChannels; ++c) {
    const PsgChannel& ch = psg->channels[c];
    if (!ch.on || (ch.amp_left == 0 && ch.amp_right == 0)) continue;
    if (c >= 4 && ch.noise_on) {
      consider(ch.noise_counter);
      continue;
    }
    if (ch.dda) continue;
    if (c == 0) {
      if (active || psgchip_audible_period(ch.frequency)) consider(ch.counter);
    } else if (c == 1) {
      if (!active && !(psg->lfo_raw & 0x80) && psgchip_audible_period(ch.frequency)) consider(ch.counter);
    } else if (psgchip_audible_period(ch.frequency)) {
      consider(ch.counter);
    }
  }
  return next;
}

void psgchip_catch_up_channel(PsgState* psg, int channel) { psgchip_catch_up_channel_body(psg, channel); }

void psgchip_catch_up(PsgState* psg) {
  int32_t n = psg->pending_clocks;
  psg->pending_clocks = 0;
  if (!psg->any_behind && n <= 0) return;
  if (psg->any_behind || psgchip_channels_independent(psg)) {
    // Independent channels (and only they are ever behind): each runs what it
    // still owes and the new clocks in one piece, as the loop below would.
    psg->any_behind = 0;
    const uint32_t total = psg->owed_total + static_cast<uint32_t>(n);
    psg->owed_total = 0;
#pragma GCC unroll 6
    for (int c = 0; c < kPsgChannels; ++c) {
      const int32_t m = static_cast<int32_t>(total - psg->owed_from[c]);
      psg->owed_from[c] = 0;
      if (m <= 0) continue;
      psgchip_channel_step_body<false>(psg, c, m);
      psgchip_channel_level_body<false>(psg, c);
    }
    return;
  }
  // Register writes leave levels stale; integrate from fresh ones.
  if (psg->oversampling)
    for (int c = 0; c < kPsgChannels; ++c) psgchip_channel_level(psg, c);
  PsgChannel& ch0 = psg->channels[0];
  PsgChannel& ch1 = psg->channels[1];
  while (n > 0) {
    const bool running = psgchip_lfo_running(psg);
    int32_t piece = n;
    if (running && !ch0.dda && !ch1.dda) {
      // Channel 0's period follows channel 1's sample: stop where either steps.
      const int32_t a1 = at_least_one(ch1.counter);
      const int32_t a0 = at_least_one(ch0.counter);
      piece = a0 >= a1 ? a0 : a1 - 1;
      if (piece > n) piece = n;
    }
    if (psg->oversampling) {
      const int32_t next = psgchip_next_change(psg);
      if (piece > next) piece = next;
      const int64_t span = static_cast<int64_t>(piece) * kPsgMasterPerClock;
      for (int c = 0; c < kPsgChannels; ++c) {
        psg->integrals[c * 2] += psg->channels[c].out_left * span;
        psg->integrals[c * 2 + 1] += psg->channels[c].out_right * span;
      }
    }
    n -= piece;
    if (running && !ch1.dda) {
      const int32_t depth = psg->lfo_frequency == 0 ? 256 : psg->lfo_frequency;
      psgchip_waveform_step(ch1, piece, depth * psgchip_period(ch1.frequency));
    }
#pragma GCC unroll 6
    for (int c = 0; c < kPsgChannels; ++c) {
      psgchip_channel_step_body<true>(psg, c, piece);
      psgchip_channel_level_body<true>(psg, c);
    }
  }
}

void psgchip_tick(PsgState* psg) {
  // A catch-up that ran clocks leaves every level fresh; with none to run,
  // a register write may have left them stale.
  const bool fresh = psg->pending_clocks > 0;
  psgchip_catch_up(psg);
  if (!fresh)
    for (int c = 0; c < kPsgChannels; ++c) psgchip_channel_level(psg, c);
  const float scale = psg->tick_span != 0 ? 1.0f / static_cast<float>(psg->tick_span) : 0.0f;
  const int32_t p = (psg->history_position + 1) & 63;
  psg->history_position = p;
  for (int c = 0; c < kPsgChannels; ++c) {
    const int16_t level[2] = {psg->channels[c].out_left, psg->channels[c].out_right};
    for (int side = 0; side < 2; ++side) {
      int64_t& integral = psg->integrals[c * 2 + side];
      // Master clocks not yet counted as a PSG clock belong to this tick;
      // the next tick's integral starts without them.
      const int64_t partial = static_cast<int64_t>(level[side]) * psg->clock_remainder;
      const float v = static_cast<float>(integral + partial) * scale;
      integral = -partial;
      uint8_t& quiet = psg->quiet_ticks[c * 2 + side];
      if (v != 0.0f) {
        quiet = 0;
      } else if (quiet < kPsgQuietLimit) {
        ++quiet;
      }
      float* h = psg->history[c] + side * 128;
      h[p] = v;
      h[p + 64] = v;
    }
  }
  psg->tick_span = 0;
}

int16_t psgchip_filter(const PsgState* psg, int channel, int side) {
  if (psg->quiet_ticks[channel * 2 + side] >= kPsgQuietLimit) return 0;
  const float* h = psg->history[channel] + side * 128 + psg->history_position + 1;
  float sum = 0.0f;
  for (int j = 0; j < kPsgFirTaps; ++j) sum += psg->fir[j] * h[j];
  return psgchip_saturate(sum);
}

void psgchip_advance_slow(PsgState* psg, uint32_t master_clocks) {
  uint32_t n = master_clocks;
  if (n == 0) return;
  if (!psg->oversampling) {
    if (psg->sample_phase + n * kDirectStep < kPsgPhaseWrap) {
      take_piece(psg, n);
      psg->sample_phase += n * kDirectStep;
      return;
    }
    while (n > 0) {
      // Master clocks until the next sample, rounded up.
      const uint64_t k = (kPsgPhaseWrap + kDirectStep - 1 - psg->sample_phase) / kDirectStep;
      const uint32_t p = (k > 0 && k < n) ? static_cast<uint32_t>(k) : n;
      take_piece(psg, p);
      n -= p;
      psg->sample_phase += p * kDirectStep;
      while (psg->sample_phase >= kPsgPhaseWrap) {
        psg->sample_phase -= kPsgPhaseWrap;
        output_sample(psg);
      }
    }
    return;
  }
  while (n > 0) {
    const uint64_t k = (kPsgPhaseWrap + kTickStep - 1 - psg->tick_accumulator) / kTickStep;
    const uint32_t p = (k > 0 && k < n) ? static_cast<uint32_t>(k) : n;
    take_piece(psg, p);
    n -= p;
    psg->tick_span += static_cast<int32_t>(p);
    psg->tick_accumulator += p * kTickStep;
    while (psg->tick_accumulator >= kPsgPhaseWrap) {
      psg->tick_accumulator -= kPsgPhaseWrap;
      psgchip_tick(psg);
      if (++psg->tick_phase == 4) {
        psg->tick_phase = 0;
        output_sample(psg);
      }
    }
  }
}
