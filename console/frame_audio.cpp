/*
 * Builds a frame's sound in one buffer, the console's psg_samples. The PSG chip mixes into it
 * first and returns the sample count; the CD unit, when present, then gets the same buffer and
 * count. Custom volumes pass gains down both paths, and without them both get null.
 * audio_mix_streams is the saturating adder for two further streams.
 */
#include "console/frame_audio.h"

#include <cmath>

#include "console/bios_services.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_step.h"
#include "console/psg.h"

namespace {

constexpr uint32_t kDriverPlaysEffects = kBiosPsgSets - 0x2000u;  // work RAM offsets
constexpr uint32_t kDriverEffectChannels = kBiosPsgEffectStates - 0x2000u;

inline int16_t clamp16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

}  // namespace

// Adds to what dest already holds, so dest must be filled beforehand. A stream shorter than
// dest_count stops contributing at its end, and samples beyond dest_count are ignored. Null
// settings take the integer path.
void audio_mix_streams(int16_t* dest, int32_t dest_count, const int16_t* a, int32_t a_count,
                       const int16_t* b, int32_t b_count, const MixSettings* settings) {
  if (settings && settings->custom_volumes) {
    for (int32_t i = 0; i < dest_count; ++i) {
      float v = static_cast<float>(dest[i]);
      if (i < a_count) v = v + static_cast<float>(a[i]) * settings->voices_gain;
      if (i < b_count) v = v + static_cast<float>(b[i]) * settings->cd_music_gain;
      // Clamp before converting: a float past the int range is undefined.
      float r = std::nearbyint(v);
      dest[i] = r < -32768.0f ? int16_t(-32768) : (r > 32767.0f ? int16_t(32767) : static_cast<int16_t>(r));
    }
    return;
  }
  for (int32_t i = 0; i < dest_count; ++i) {
    int32_t v = dest[i];
    if (i < a_count) v += a[i];
    if (i < b_count) v += b[i];
    // Summed in 32 bits and clamped once at the end: 30000 + 5000 - 4000 gives 31000, where
    // clamping after each addition would give 28767.
    dest[i] = clamp16(v);
  }
}

uint8_t console_sfx_channel_mask(void* ctx) {
  const Console* console = static_cast<const Console*>(ctx);
  if (console->work_ram[kDriverPlaysEffects] == 0) return 0;
  uint8_t mask = 0;
  for (int i = 0; i < 6; ++i) {
    // Only state 1 counts; channels 0 and 2 in that state give mask 5.
    if (console->work_ram[kDriverEffectChannels + i] == 1) mask |= static_cast<uint8_t>(1u << i);
  }
  return mask;
}

void console_frame_audio(Console* console) {
  console_settle_sound(console);
  const MixSettings& mix = console->mix;
  if (mix.custom_volumes) {
    const float gains[2] = {mix.chip_music_gain, mix.effects_gain};
    int32_t n = psgchip_mix_frame(&console->psg, console->psg_samples, gains);
    console->psg_sample_count = n;
    if (console->cd_unit) cdunit_mix_frame(console->cd_unit, console->psg_samples, n, &console->mix);
  } else {
    int32_t n = psgchip_mix_frame(&console->psg, console->psg_samples, nullptr);
    console->psg_sample_count = n;
    if (console->cd_unit) cdunit_mix_frame(console->cd_unit, console->psg_samples, n, nullptr);
  }
  // Installed after this frame's mix, so a changed setting reaches the callback and oversampling
  // later than the gains, which apply at once.
  const bool split = mix.custom_volumes && console->cd_unit;
  console->psg.flag_callback = split ? console_sfx_channel_mask : nullptr;
  console->psg.flag_context = console;
  psgchip_set_oversampling(&console->psg, mix.custom_volumes && mix.chip_filter ? 1 : 0);
}
