// Laying the tracks of a CUE sheet out on one LBA line across its files.
#include "console/cue.h"
#include "console/disc_image.h"

constexpr uint64_t kMaxLba = 0xFFFFFFFFu;

int cue_layout_tracks(DiscImage* disc, const CueEntry* entries, int count) {
  disc->track_count = 0;
  disc->total_sectors = 0;
  if (count <= 0) {
    disc_set_error(disc, "no tracks in CUE");
    return -1;
  }
  if (count > kDiscMaxTracks) {
    disc_set_error(disc, "too many tracks");
    return -1;
  }
  int i = 0;
  while (i < count) {
    const int file = entries[i].file_index;
    // Runs come in FILE order; anything else is not a sheet the parser made.
    if (file < 0 || file >= disc->file_count || (i > 0 && file < entries[i - 1].file_index)) {
      disc_set_error(disc, "track %d is out of order in its file", i + 1);
      return -1;
    }
    const uint64_t base = i == 0 ? 0 : uint64_t{disc->tracks[disc->track_count - 1].last_sector} + 1;
    uint64_t gap = 0;
    const int run_start = disc->track_count;
    for (; i < count && entries[i].file_index == file; i++) {
      const CueEntry& e = entries[i];
      const int number = disc->track_count + 1;
      DiscTrack& t = disc->tracks[disc->track_count];
      t = DiscTrack{};
      t.type = e.type;
      t.file_index = e.file_index;
      t.sector_size = e.type == kTrackMode1_2048 ? kDiscUserBytes : kDiscRawBytes;
      if (e.has_pregap) gap += e.pregap_length;
      const uint64_t first = e.index1_time + gap + base;
      uint64_t index0 = first;
      if (e.has_pregap) {
        index0 = first - e.pregap_length;
      } else if (e.has_index0) {
        index0 = e.index0_time + gap + base;
        if (index0 > first) {
          disc_set_error(disc, "track %d has INDEX 00 after INDEX 01", number);
          return -1;
        }
      }
      if (first > kMaxLba) {
        disc_set_error(disc, "track %d does not fit in 32-bit sector addresses", number);
        return -1;
      }
      t.first_sector = static_cast<uint32_t>(first);
      t.has_index0 = (e.has_pregap || e.has_index0) ? 1 : 0;
      t.index0_sector = t.has_index0 ? static_cast<uint32_t>(index0) : 0;

      uint64_t offset = 0;
      if (disc->track_count > run_start) {
        DiscTrack& p = disc->tracks[disc->track_count - 1];
        const uint64_t start = t.has_index0 ? index0 : first;
        // Sectors of one file run forward; a track at or before the previous
        // one would give that one no sectors and a negative length.
        if (start <= p.first_sector) {
          disc_set_error(disc, "track %d is out of order in its file", number);
          return -1;
        }
        p.last_sector = static_cast<uint32_t>(start - 1);
        offset = p.file_offset + (start - p.first_sector) * p.sector_size;
      }
      t.file_offset = offset;
      if (e.has_index0 && !e.has_pregap) {
        t.pregap_in_file = 1;
        t.file_offset = offset + (first - index0) * t.sector_size;
      }
      disc->track_count++;
    }

    DiscTrack& last = disc->tracks[disc->track_count - 1];
    const uint64_t size = disc->file_sizes[file];
    if (last.file_offset > size) {
      disc_set_error(disc, "track %d starts after the end of the file", disc->track_count);
      return -1;
    }
    // A partial last sector counts as a whole one.
    const uint64_t n = (size - last.file_offset + last.sector_size - 1) / last.sector_size;
    // The lead-out (last sector + 1) must fit in 32 bits as well.
    if (n == 0) {
      disc_set_error(disc, "track %d has no sectors", disc->track_count);
      return -1;
    }
    if (last.first_sector + n > kMaxLba) {
      disc_set_error(disc, "track %d does not fit in 32-bit sector addresses", disc->track_count);
      return -1;
    }
    last.last_sector = static_cast<uint32_t>(last.first_sector + n - 1);
  }
  disc->total_sectors = disc->tracks[disc->track_count - 1].last_sector + 1;
  return 0;
}
