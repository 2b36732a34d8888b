// Temporary stand-ins for functions of blocks other branches are building;
// removed as soon as the real ones are merged. Weak, so that a real
// definition linked beside them wins.
#include "console/cd_stubs.h"

#include <cstring>

#include "console/mix_settings.h"

#define CD_STUB __attribute__((weak))

CD_STUB void cdda_advance_delays(CddaPlayer*, uint32_t) {}
CD_STUB void cdda_output_sample(CddaPlayer*) {}

CD_STUB void adpcm_init(AdpcmUnit* adpcm, CdUnit* unit) {
  std::memset(adpcm, 0, sizeof(*adpcm));
  adpcm->unit = unit;
  for (int t = 0; t < 36; ++t) {
    int k = 1;
    while (((t + k) / 9) % 4 != 3) ++k;
    adpcm->read_slot_delay[t] = static_cast<uint8_t>(k);
  }
}
CD_STUB void adpcm_write(AdpcmUnit*, uint32_t, uint8_t) {}
CD_STUB void adpcm_advance(AdpcmUnit*, uint32_t) {}
CD_STUB void adpcm_output_sample(AdpcmUnit*) {}

CD_STUB void audio_mix_streams(int16_t* dest, int32_t dest_count, const int16_t* first, int32_t first_count,
                       const int16_t* second, int32_t second_count, const MixSettings*) {
  for (int32_t i = 0; i < dest_count; ++i) {
    int32_t v = dest[i] + (i < first_count ? first[i] : 0) + (i < second_count ? second[i] : 0);
    dest[i] = static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
  }
}
