// Test disc images: writes a CUE sheet and its BIN files into a temporary
// folder from a short description of the tracks.
//
//   DiscFixtureDesc desc;
//   desc.tracks.push_back(disc_fixture_track(kTrackMode1_2352, 20));
//   desc.tracks.push_back(disc_fixture_track(kTrackAudio, 75).with_index0(150));
//   DiscFixture disc;
//   ASSERT_TRUE(disc_fixture_write(desc, &disc));
//   ... cue_parse(&image, disc.cue_path.c_str()) ...
//
// By default every sector carries its own address: data sectors start with
// their LBA (see disc_fixture_user_data) and audio samples count their
// position on the disc (see disc_fixture_audio), so a reader that lands on
// the wrong sector is caught. `layout` tells where each track must land.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/disc_image.h"

// The sector a fill callback is asked for.
struct DiscFixtureSector {
  uint32_t lba;    // its address on the disc's LBA line
  int track;       // 1-based track number
  int32_t index;   // sector number counted from INDEX 01; negative in an INDEX 00 pregap
  int32_t type;    // kTrackAudio, kTrackMode1_2048 or kTrackMode1_2352
};

// Fills one sector's payload: the 2,048 user bytes of a data sector (a
// MODE1/2352 sector gets its sync, header and zeroed EDC/ECC around them), or
// the 2,352 bytes (588 stereo frames, 16-bit little-endian, left first) of an
// audio sector. size is 2,048 or 2,352.
using DiscFixtureFill = std::function<void(const DiscFixtureSector& sector, uint8_t* payload, uint32_t size)>;

struct DiscFixtureTrack {
  int32_t type = kTrackMode1_2048;
  // Sectors from INDEX 01 to the track's end. 0: as many as `data` needs (at least 1).
  uint32_t sectors = 0;
  // A pregap stored in the file before INDEX 01 (an INDEX 00 line); 0: none.
  uint32_t index0_sectors = 0;
  // A PREGAP line: a pregap that is not stored in the file; 0: none. Not
  // together with index0_sectors.
  uint32_t pregap_sectors = 0;
  // Stored in the previous track's BIN file (no FILE line of its own).
  bool same_file = false;
  // Payload bytes of the track from INDEX 01 on, sector after sector; the
  // last sector it reaches is zero-padded. Sectors past it come from fill.
  std::vector<uint8_t> data;
  // Payload of every sector `data` does not cover (pregap sectors included);
  // empty: the default contents.
  DiscFixtureFill fill;

  DiscFixtureTrack& with_index0(uint32_t n) { index0_sectors = n; return *this; }
  DiscFixtureTrack& with_pregap(uint32_t n) { pregap_sectors = n; return *this; }
  DiscFixtureTrack& in_same_file() { same_file = true; return *this; }
  DiscFixtureTrack& with_data(std::vector<uint8_t> bytes) { data = std::move(bytes); return *this; }
  DiscFixtureTrack& with_fill(DiscFixtureFill f) { fill = std::move(f); return *this; }
};

// A track of a type and length (sectors from INDEX 01; 0: sized by its data).
inline DiscFixtureTrack disc_fixture_track(int32_t type, uint32_t sectors) {
  DiscFixtureTrack t;
  t.type = type;
  t.sectors = sectors;
  return t;
}

struct DiscFixtureDesc {
  std::vector<DiscFixtureTrack> tracks;
  // The sheet is NAME.cue; the BIN files are "NAME (Track NN).bin" after the
  // first track they hold.
  std::string name = "disc";
  // Subfolder (below the sheet's folder) that holds the BIN files; "" beside the sheet.
  std::string bin_folder;
  // FILE lines written as a Windows tool would: "\" separators and the names
  // in upper case, while the files on disk keep their own case.
  bool windows_names = false;
  bool crlf = false;            // CR LF line ends
  uint32_t extra_bytes = 0;     // bytes appended to the last BIN file: a partial last sector
};

// Where a track must land once the sheet is parsed.
struct DiscFixtureLayout {
  uint32_t first_sector;
  uint32_t last_sector;
  uint32_t index0_sector;  // equals first_sector without a pregap
  int file_index;
};

// A temporary folder, removed with everything in it when the record goes away.
struct DiscTempFolder {
  std::string path;
  DiscTempFolder();
  ~DiscTempFolder();
  DiscTempFolder(const DiscTempFolder&) = delete;
  DiscTempFolder& operator=(const DiscTempFolder&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// A written disc image.
struct DiscFixture {
  DiscTempFolder folder;
  std::string cue_path;
  std::string cue_text;                  // the sheet as written
  std::vector<std::string> bin_paths;    // in FILE order
  std::vector<DiscFixtureLayout> layout; // one per track
  uint32_t total_sectors = 0;
};

// Writes the sheet and its BIN files into out->folder and fills in the rest of
// out. false (with the reason on stderr) for a description it cannot write.
bool disc_fixture_write(const DiscFixtureDesc& desc, DiscFixture* out);

// A layout like the supported copy's: one sheet, 43 BIN files; track 1
// audio, track 2 MODE1/2352 data, tracks 3-42 audio, track 43 MODE1/2352
// data; tracks 2-43 start their files with a pregap of pregap_sectors (INDEX 00).
DiscFixtureDesc disc_fixture_redump_layout(uint32_t data_sectors, uint32_t audio_sectors,
                                           uint32_t pregap_sectors = 150);

// Default contents. User data: bytes 0-3 the LBA (little-endian), byte i >= 4
// (i + 7 x LBA) & 255.
void disc_fixture_user_data(uint32_t lba, uint8_t* out2048);
uint32_t disc_fixture_lba_of(const uint8_t* user_data);
// Audio: frame f of sector lba is position p = lba x 588 + f; left sample the
// low 16 bits of p, right sample the high 16 bits.
void disc_fixture_audio(uint32_t lba, uint8_t* out2352);
// A raw MODE1 sector: sync, header (BCD minutes, seconds, frames of lba + 150,
// mode 1), the user bytes, 288 zero bytes of EDC/ECC.
void disc_fixture_raw_mode1(uint32_t lba, const uint8_t* user2048, uint8_t* out2352);

// Small files for hand-written sheets.
bool disc_fixture_write_file(const std::string& path, const void* bytes, size_t size);
bool disc_fixture_write_text(const std::string& path, const std::string& text);
// A file of size bytes of default data sectors.
bool disc_fixture_write_sized(const std::string& path, uint64_t size);
