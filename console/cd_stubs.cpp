// Temporary stand-ins for functions of blocks other branches are building;
// removed as soon as the real ones are merged.
#include "console/cd_stubs.h"

#include <cstring>

#include "console/mix_settings.h"

int disc_read(DiscImage* disc, int file_index, uint64_t offset, void* dest, uint64_t length) {
  if (file_index < 0 || file_index >= disc->file_count || !disc->files[file_index]) return -1;
  if (offset + length > disc->file_sizes[file_index]) return -1;
  if (fseeko(disc->files[file_index], static_cast<off_t>(offset), SEEK_SET) != 0) return -1;
  return fread(dest, 1, length, disc->files[file_index]) == length ? 0 : -1;
}

int disc_read_sector(DiscImage* disc, uint32_t lba, uint8_t* dest) {
  for (int i = 0; i < disc->track_count; ++i) {
    const DiscTrack& t = disc->tracks[i];
    if (t.first_sector <= lba && lba <= t.last_sector) {
      uint64_t offset = t.file_offset + static_cast<uint64_t>(lba - t.first_sector) * t.sector_size;
      if (t.sector_size == 2352) offset += 16;
      return disc_read(disc, t.file_index, offset, dest, 2048);
    }
  }
  return -1;
}

void cdda_advance_delays(CddaPlayer*, uint32_t) {}
void cdda_output_sample(CddaPlayer*) {}

void adpcm_init(AdpcmUnit* adpcm, CdUnit* unit) {
  std::memset(adpcm, 0, sizeof(*adpcm));
  adpcm->unit = unit;
  for (int t = 0; t < 36; ++t) {
    int k = 1;
    while (((t + k) / 9) % 4 != 3) ++k;
    adpcm->read_slot_delay[t] = static_cast<uint8_t>(k);
  }
}
void adpcm_write(AdpcmUnit*, uint32_t, uint8_t) {}
void adpcm_advance(AdpcmUnit*, uint32_t) {}
void adpcm_output_sample(AdpcmUnit*) {}

void audio_mix_streams(int16_t* dest, int32_t dest_count, const int16_t* first, int32_t first_count,
                       const int16_t* second, int32_t second_count, const MixSettings*) {
  for (int32_t i = 0; i < dest_count; ++i) {
    int32_t v = dest[i] + (i < first_count ? first[i] : 0) + (i < second_count ? second[i] : 0);
    dest[i] = static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
  }
}
