// Identifying the player's copy of the game disc from its CUE sheet: the
// track count, a CRC-32 of the track layout, a CRC-32 of the first data
// track's user bytes and the subtitle in that track's second sector.
#pragma once
#include <cstdint>

#include "frontend/disc_reference.h"

constexpr int kFolderMessageSize = 1024;
constexpr int kFolderPathSize = 1024;
constexpr uint32_t kDiscSubtitleSearchEnd = 2029;  // last offset tried in the sector

enum DiscCheckResult : int32_t {
  kDiscSupported = 0,
  kDiscUnreadable = 2,    // missing file, bad sheet, out of memory
  kDiscNotTheGame = 3,
  kDiscWrongTracks = 4,   // track count or track sizes
  kDiscDataDiffers = 5,
};
// For choosing among several sheets: no sheet < 3 < 2 < 4 < 5.
constexpr int32_t kDiscNoSheet = -1;
int folder_severity(int32_t result);

// The part of a path after its last '/' or '\\'.
const char* folder_file_name(const char* path);

struct DiscIdentity {
  int32_t track_count;
  uint32_t layout_crc;
  uint32_t data_crc;
  int32_t subtitle_found;
  int32_t has_data_track;  // the sheet has a data track (the CRC and the subtitle come from it)
  int32_t data_crc_done;   // the data CRC was computed
};

// Reads the sheet and measures it. With data_crc set the whole first data
// track is read for its CRC; without, only its second sector. subtitle is
// the text searched for (null: none). 0, or -1 with message ("Out of
// memory.", the missing file, or the sheet's error).
int folder_identify_disc_with(const char* cue_path, DiscIdentity* identity, char* message, int data_crc,
                              const char* subtitle);

// Everything measured, the reference table's subtitle searched for.
int folder_identify_disc(const char* cue_path, DiscIdentity* identity, char* message);

// The copy's result against the reference table, and the message for it
// (empty for 0). identity (may be null) gets what was measured.
int32_t folder_check_disc_identity(const char* cue_path, char* message, DiscIdentity* identity);
int32_t folder_check_disc(const char* cue_path, char* message);

// The printable runs (bytes 0x20-0x7E) of at least 19 characters in the
// first data track's second sector, for a maintainer looking for the
// subtitle: calls found(offset, text, length) for each. 0, or -1 as
// folder_identify_disc.
int folder_subtitle_candidates(const char* cue_path, char* message, void (*found)(void* ctx, int offset,
                                                                                  const char* text, int length),
                               void* ctx);
