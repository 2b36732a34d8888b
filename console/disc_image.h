// The game disc: a CUE sheet read into tracks laid out on one sector address
// line (LBA), with every BIN file it names kept open for the run.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int kDiscMaxTracks = 99;
constexpr int kDiscMaxFiles = 99;
constexpr int kDiscErrorSize = 600;
constexpr int kDiscPathSize = 1024;
constexpr uint32_t kDiscUserBytes = 2048;  // bytes disc_read_sector returns
constexpr uint32_t kDiscRawBytes = 2352;   // a raw sector: audio or MODE1/2352
constexpr uint32_t kDiscRawHeaderBytes = 16;  // sync and header before raw MODE1 user data

// DiscTrack.type
constexpr int32_t kTrackAudio = 0;
constexpr int32_t kTrackMode1_2048 = 1;
constexpr int32_t kTrackMode1_2352 = 2;

struct DiscTrack {
  int32_t type;            // kTrackAudio, kTrackMode1_2048, kTrackMode1_2352
  uint32_t sector_size;    // bytes per sector in the file: 2,048 or 2,352
  uint32_t first_sector;   // LBA of INDEX 01
  uint32_t last_sector;    // LBA of the track's last sector
  int32_t has_index0;      // 1 with a pregap (INDEX 00 or PREGAP)
  uint32_t index0_sector;  // LBA where the pregap starts
  int32_t pregap_in_file;  // 1: the pregap is stored before first_sector (INDEX 00); 0: PREGAP
  uint64_t file_offset;    // byte offset in the file of the sector at first_sector
  int32_t file_index;      // entry of DiscImage.files holding the track
};

struct DiscImage {
  int32_t track_count;                 // 0-99
  DiscTrack tracks[kDiscMaxTracks];    // CUE order; disc track n is entry n - 1
  uint32_t total_sectors;              // last sector of the last track + 1 (lead-out)
  int32_t file_count;                  // 0-99
  FILE* files[kDiscMaxFiles];          // FILE order; open until disc_close
  uint64_t file_sizes[kDiscMaxFiles];  // bytes
  char error[kDiscErrorSize];          // reason of the last failure
  char failed_path[kDiscPathSize];     // path that failed to open or was empty
};

// Reads the CUE sheet at path (UTF-8) into disc, clearing the record first
// (a disc that still holds open files must be closed before). 0 with every BIN
// file open, or -1 with error (and failed_path for file failures) set and no
// file left open.
int cue_parse(DiscImage* disc, const char* path);

// Reads length bytes at a byte offset of one BIN file. 0 when exactly length
// bytes were read; -1 for a bad file index, a range past the file's end or a
// failed seek or read.
int disc_read(DiscImage* disc, int file_index, uint64_t offset, void* dest, uint64_t length);

// Reads the 2,048 user bytes of the sector at lba into dest (for 2,352-byte
// sectors, those after the 16 bytes of sync and header). -1 when no track
// holds lba (a pregap, past the end) or the read fails.
int disc_read_sector(DiscImage* disc, uint32_t lba, uint8_t* dest);

// Formats the reason of a failure into disc->error, truncated to 599 characters.
void disc_set_error(DiscImage* disc, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Closes every open BIN file and clears the record (console teardown, and
// callers that parse a sheet only to inspect it).
void disc_close(DiscImage* disc);
