/*
 * Serves reads from the BIN files that cue_parse opened. A sector address is matched to a track,
 * turned into a byte offset in that track's file, then read within the size recorded at opening.
 * disc_close wipes the whole record, error text included, so a caller that still needs the reason
 * must copy it first, as cue_parse does.
 */
#include "console/disc_image.h"

#include <sys/types.h>

#include <cstdarg>
#include <cstring>

int disc_read(DiscImage* disc, int file_index, uint64_t offset, void* dest, uint64_t length) {
  if (file_index < 0 || file_index >= disc->file_count || file_index >= kDiscMaxFiles) return -1;
  FILE* file = disc->files[file_index];
  uint64_t size = disc->file_sizes[file_index];
  // Written so that a huge offset or length cannot wrap around.
  if (file == nullptr || length > size || offset > size - length) return -1;
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return -1;
  if (length == 0) return 0;
  if (std::fread(dest, 1, length, file) != length) return -1;
  return 0;
}

int disc_read_sector(DiscImage* disc, uint32_t lba, uint8_t* dest) {
  int count = disc->track_count;
  if (count > kDiscMaxTracks) count = kDiscMaxTracks;
  for (int i = 0; i < count; i++) {
    const DiscTrack& t = disc->tracks[i];
    if (lba < t.first_sector || lba > t.last_sector) continue;
    // With first_sector 150, file_offset 0 and 2,352-byte sectors, lba 152 gives 2 * 2352 = 4704,
    // and the header skip makes it 4720.
    uint64_t offset = t.file_offset + uint64_t{lba - t.first_sector} * t.sector_size;
    if (t.sector_size == kDiscRawBytes) offset += kDiscRawHeaderBytes;
    return disc_read(disc, t.file_index, offset, dest, kDiscUserBytes);
  }
  return -1;
}

void disc_set_error(DiscImage* disc, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(disc->error, sizeof disc->error, format, args);
  va_end(args);
}

void disc_close(DiscImage* disc) {
  int count = disc->file_count;
  if (count > kDiscMaxFiles) count = kDiscMaxFiles;
  for (int i = 0; i < count; i++) {
    if (disc->files[i] != nullptr) std::fclose(disc->files[i]);
  }
  std::memset(disc, 0, sizeof *disc);
}
