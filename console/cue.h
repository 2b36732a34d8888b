// The internal steps of cue_parse, open to tests.
#pragma once
#include <cstdint>

#include "console/disc_image.h"

// One TRACK of the sheet as read, before layout. Times are in sectors.
struct CueEntry {
  int32_t file_index;
  int32_t type;
  int32_t has_index0;
  uint32_t index0_time;
  int32_t has_pregap;
  uint32_t pregap_length;
  uint32_t index1_time;
};

// Opens a FILE line's name relative to the CUE folder (empty: the working
// directory) and appends it to disc->files. The file's index, or -1 with the
// error set.
int cue_open_file(DiscImage* disc, const char* folder, const char* name);

// Lays the entries (CUE order) out on the LBA line into disc->tracks and sets
// total_sectors. 0, or -1 with the error set.
int cue_layout_tracks(DiscImage* disc, const CueEntry* entries, int count);

// The path under which a BIN file named by a sheet exists: the path as given
// when it exists, else with "\" turned into "/", else with each missing part
// matched without regard to letter case (sheets made on Windows). Writes the
// result into out (size bytes); false when no such file was found.
bool cue_resolve_path(const char* path, char* out, int size);
