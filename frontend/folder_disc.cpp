/*
 * Opens a CUE sheet as a disc image, takes checksums of its track layout and first data track, and
 * turns the comparison with the reference table into a result code and a message for the player.
 * Each measurement parses the sheet afresh through open_disc and closes the image when its DiscPtr
 * goes out of scope, so nothing is kept between calls. The check makes a cheap pass first and
 * reads the whole data track only when that pass has not ruled the copy out. Message buffers must
 * hold kFolderMessageSize bytes.
 */
#include "frontend/folder_disc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/console_setup.h"
#include "console/disc_image.h"

namespace {

// Sectors read at once while the data CRC is taken.
constexpr uint32_t kBlockSectors = 64;

// The image comes from calloc, so it needs disc_close for what it holds and then free for its
// memory; delete would be wrong here. This also runs after a failed parse.
struct DiscFree {
  void operator()(DiscImage* disc) const {
    disc_close(disc);
    std::free(disc);
  }
};
using DiscPtr = std::unique_ptr<DiscImage, DiscFree>;

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// arguments against the format. Text that does not fit is cut, still with its terminator.
void say(char* message, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(char* message, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, kFolderMessageSize, format, args);
  va_end(args);
}

// Lowest byte first, whatever the host's byte order, so that the layout CRC is the same on every
// machine: 0x00000196 becomes 96 01 00 00.
void put_u32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Both ends of a track's range are inclusive. Null means that the sector lies in no track, and
// callers must test for it.
const DiscTrack* track_of(const DiscImage* disc, uint32_t sector) {
  for (int32_t t = 0; t < disc->track_count; ++t) {
    const DiscTrack* track = &disc->tracks[t];
    if (sector >= track->first_sector && sector <= track->last_sector) return track;
  }
  return nullptr;
}

// The 2,048 user bytes of a sector as the identification reads them; false
// (and zeros) for a sector without a track or a failed read.
bool user_bytes(DiscImage* disc, uint32_t sector, uint8_t* out) {
  const DiscTrack* track = track_of(disc, sector);
  if (track != nullptr) {
    // The product is taken in 64 bits because byte offsets in a large image can pass 32 bits. In a
    // track of 2,048-byte sectors starting at sector 150 with file offset 0, sector 151 is read at
    // byte 2,048; raw sectors also skip their header.
    const uint64_t offset = static_cast<uint64_t>(sector - track->first_sector) * track->sector_size +
                            track->file_offset + (track->sector_size == kDiscRawBytes ? kDiscRawHeaderBytes : 0);
    if (disc_read(disc, track->file_index, offset, out, kDiscUserBytes) == 0) return true;
  }
  std::memset(out, 0, kDiscUserBytes);
  return false;
}

// The CRC of the data track's user bytes, read in blocks of whole sectors
// where one track holds them; a block that does not read goes sector by
// sector, so that only the sectors that fail count as zeros.
uint32_t data_crc(DiscImage* disc, const DiscTrack* data, uint8_t* block) {
  uint32_t crc = 0;
  uint8_t sector_bytes[kDiscUserBytes];
  uint32_t sector = data->first_sector;
  while (sector <= data->last_sector) {
    const DiscTrack* track = track_of(disc, sector);
    uint32_t count = data->last_sector - sector + 1;
    if (count > kBlockSectors) count = kBlockSectors;
    // A block never runs past the track that holds its first sector, since the next one may have
    // another file or sector size.
    if (track != nullptr && track->last_sector - sector + 1 < count) count = track->last_sector - sector + 1;
    bool done = false;
    if (track != nullptr && count > 1) {
      const uint64_t offset =
          static_cast<uint64_t>(sector - track->first_sector) * track->sector_size + track->file_offset;
      if (disc_read(disc, track->file_index, offset, block, static_cast<uint64_t>(count) * track->sector_size) == 0) {
        const uint32_t skip = track->sector_size == kDiscRawBytes ? kDiscRawHeaderBytes : 0;
        for (uint32_t i = 0; i < count; ++i) {
          crc = crc32_update(crc, block + static_cast<size_t>(i) * track->sector_size + skip, kDiscUserBytes);
        }
        done = true;
      }
    }
    // Only one sector is consumed here, then a block is tried again from the next. If sector 10
    // alone is unreadable, sectors 0 to 10 go singly, with 10 counted as zeros, and the block read
    // resumes at 11.
    if (!done) {
      count = 1;
      user_bytes(disc, sector, sector_bytes);
      crc = crc32_update(crc, sector_bytes, kDiscUserBytes);
    }
    sector += count;
    // With last_sector at 0xFFFFFFFF the loop condition could never become false, so the wrap to 0
    // has to end the loop.
    if (sector == 0) break;  // wrapped past the last LBA
  }
  return crc;
}

const DiscTrack* first_data_track(const DiscImage* disc) {
  for (int32_t t = 0; t < disc->track_count; ++t) {
    if (disc->tracks[t].type != kTrackAudio) return &disc->tracks[t];
  }
  return nullptr;
}

// Parses the sheet into a new disc image. Null with the message on failure.
DiscPtr open_disc(const char* cue_path, char* message) {
  // Zeroed memory gives disc_close defined fields even when the parser stops early.
  DiscPtr disc(static_cast<DiscImage*>(std::calloc(1, sizeof(DiscImage))));
  if (!disc) {
    say(message, "Out of memory.");
    return nullptr;
  }
  if (cue_parse(disc.get(), cue_path) != 0) {
    // The messages are built while the image still exists, because failed_path and error are
    // stored inside it.
    if (disc->failed_path[0] != '\0') {
      say(message, "This file is missing or could not be read:\n%s", folder_file_name(disc->failed_path));
    } else {
      say(message, "The file %s is not a valid .cue sheet\n(%s).", folder_file_name(cue_path), disc->error);
    }
    return nullptr;
  }
  return disc;
}

}  // namespace

// Returns a pointer into path, not a copy, so it lasts only as long as path does. A path ending in
// a separator gives an empty name.
const char* folder_file_name(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

// A supported disc ranks 0, the same as no sheet, so success must be tested for before results are
// ranked.
int folder_severity(int32_t result) {
  switch (result) {
    case kDiscNotTheGame: return 1;
    case kDiscUnreadable: return 2;
    case kDiscWrongTracks: return 3;
    case kDiscDataDiffers: return 4;
    default: return 0;
  }
}

int folder_identify_disc_with(const char* cue_path, DiscIdentity* identity, char* message, int want_data_crc,
                              const char* subtitle) {
  *identity = DiscIdentity{};
  message[0] = '\0';
  DiscPtr disc = open_disc(cue_path, message);
  if (!disc) return -1;
  identity->track_count = disc->track_count;
  uint32_t layout = 0;
  // Nine bytes per track go into the CRC: the type, then two sector numbers of four bytes each.
  // They are packed by hand so that no struct padding gets in, and the order of the tracks counts.
  for (int32_t t = 0; t < disc->track_count; ++t) {
    const DiscTrack& track = disc->tracks[t];
    uint8_t bytes[9];
    bytes[0] = static_cast<uint8_t>(track.type);
    put_u32(bytes + 1, track.first_sector);
    put_u32(bytes + 5, track.index0_sector);
    layout = crc32_update(layout, bytes, sizeof(bytes));
  }
  identity->layout_crc = layout;
  const DiscTrack* data = first_data_track(disc.get());
  if (data != nullptr) {
    identity->has_data_track = 1;
    uint8_t second[kDiscUserBytes];
    // The result can be ignored: a failed read leaves zeros, in which a non-empty subtitle cannot
    // match.
    user_bytes(disc.get(), data->first_sector + 1, second);
    const size_t length = subtitle != nullptr ? std::strlen(subtitle) : 0;
    // Both limits apply, so the comparison stays inside the sector: 19 characters can start as
    // late as 2029, but 30 no later than 2018. An empty or null subtitle is never found.
    for (uint32_t at = 0; length > 0 && at <= kDiscSubtitleSearchEnd && at + length <= kDiscUserBytes; ++at) {
      if (std::memcmp(second + at, subtitle, length) == 0) {
        identity->subtitle_found = 1;
        break;
      }
    }
    if (want_data_crc) {
      // Sized for a full block of raw sectors, the larger layout, and kept on the heap because of
      // its size.
      std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlockSectors * kDiscRawBytes]);
      if (!block) {
        say(message, "Out of memory.");
        return -1;
      }
      identity->data_crc = data_crc(disc.get(), data, block.get());
      identity->data_crc_done = 1;
    }
  }
  return 0;
}

int folder_identify_disc(const char* cue_path, DiscIdentity* identity, char* message) {
  const DiscReference* reference = disc_reference();
  return folder_identify_disc_with(cue_path, identity, message, 1, reference->known ? reference->subtitle : nullptr);
}

int32_t folder_check_disc_identity(const char* cue_path, char* message, DiscIdentity* out) {
  const DiscReference* reference = disc_reference();
  const char* name = folder_file_name(cue_path);
  DiscIdentity identity;
  // The data CRC waits until everything cheaper already matches.
  if (folder_identify_disc_with(cue_path, &identity, message, 0, reference->known ? reference->subtitle : nullptr) !=
      0) {
    if (out != nullptr) *out = identity;
    return kDiscUnreadable;
  }
  int32_t result = kDiscSupported;
  message[0] = '\0';
  if (reference->known) {
    // The subtitle is tested first, so another game's disc is reported as such and not as a copy
    // with the wrong tracks.
    if (!identity.subtitle_found) {
      say(message, "%s is not Orvane Saga.", name);
      result = kDiscNotTheGame;
    } else if (identity.track_count != kDiscSupportedTracks) {
      say(message,
          "%s is Orvane Saga, but it has %d tracks; the supported copy has %d\n(Redump format: one .cue and 43 .bin "
          "files).",
          name, identity.track_count, kDiscSupportedTracks);
      result = kDiscWrongTracks;
    } else if (identity.layout_crc != reference->layout_crc) {
      say(message,
          "%s is Orvane Saga, but some tracks have a different size from the supported copy.\nA .bin file may be "
          "incomplete, or this copy was made in another way\n(supported: Redump format, one .cue and 43 .bin files).",
          name);
      result = kDiscWrongTracks;
    }
  } else if (!identity.has_data_track) {
    // Without a known reference, only the presence of a data track and the track count can rule a
    // copy out.
    say(message, "%s is not Orvane Saga.", name);
    result = kDiscNotTheGame;
  } else if (identity.track_count != kDiscSupportedTracks) {
    say(message, "%s has %d tracks; the supported copy has %d\n(Redump format: one .cue and 43 .bin files).", name,
        identity.track_count, kDiscSupportedTracks);
    result = kDiscWrongTracks;
  }
  // This pass resets identity and message and measures everything again, so a sheet that fails
  // only now still returns kDiscUnreadable with its own message. With no known reference the CRC
  // is computed but not compared.
  if (result == kDiscSupported &&
      folder_identify_disc_with(cue_path, &identity, message, 1, reference->known ? reference->subtitle : nullptr) !=
          0) {
    result = kDiscUnreadable;
  } else if (result == kDiscSupported && reference->known && identity.data_crc != reference->data_crc) {
    say(message,
        "%s is Orvane Saga, but its data is different from the supported version\n(Orvane Saga, USA). It may be "
        "another version or a damaged copy.",
        name);
    result = kDiscDataDiffers;
  }
  // After a mismatch in the cheap pass data_crc_done is still 0, which tells a caller that
  // data_crc holds no measurement.
  if (out != nullptr) *out = identity;
  return result;
}

int32_t folder_check_disc(const char* cue_path, char* message) {
  return folder_check_disc_identity(cue_path, message, nullptr);
}

// The text passed to found points into a local buffer and is not terminated at the run's end, so
// the callback must use length and copy what it wants to keep.
int folder_subtitle_candidates(const char* cue_path, char* message,
                               void (*found)(void* ctx, int offset, const char* text, int length), void* ctx) {
  message[0] = '\0';
  DiscPtr disc = open_disc(cue_path, message);
  if (!disc) return -1;
  const DiscTrack* data = first_data_track(disc.get());
  // A sheet with only audio tracks counts as success with no candidates.
  if (data == nullptr) return 0;
  uint8_t second[kDiscUserBytes + 1];
  user_bytes(disc.get(), data->first_sector + 1, second);
  second[kDiscUserBytes] = 0;
  int start = -1;
  // The loop goes one step past the sector so that a run touching its end is closed too:
  // characters at 2029 to 2047 are reported when i reaches 2048, with length 19.
  for (int i = 0; i <= static_cast<int>(kDiscUserBytes); ++i) {
    const bool printable = i < static_cast<int>(kDiscUserBytes) && second[i] >= 0x20 && second[i] <= 0x7E;
    if (printable && start < 0) start = i;
    if (!printable && start >= 0) {
      if (i - start >= kDiscSubtitleSize) found(ctx, start, reinterpret_cast<const char*>(second + start), i - start);
      start = -1;
    }
  }
  return 0;
}
