// Temporary stand-ins for functions of blocks other branches are building;
// removed as soon as the real ones are merged. Weak, so that a real
// definition linked beside them wins.
#include "console/cd_stubs.h"

#include <cstring>

#include "console/mix_settings.h"

#define CD_STUB __attribute__((weak))

CD_STUB void audio_mix_streams(int16_t* dest, int32_t dest_count, const int16_t* first, int32_t first_count,
                       const int16_t* second, int32_t second_count, const MixSettings*) {
  for (int32_t i = 0; i < dest_count; ++i) {
    int32_t v = dest[i] + (i < first_count ? first[i] : 0) + (i < second_count ? second[i] : 0);
    dest[i] = static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
  }
}
