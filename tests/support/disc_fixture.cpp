/*
 * Writes CUE/BIN test discs into a temporary folder and computes where each track must land on the
 * disc. The main writer walks the tracks once: it opens BIN files, adds lines to the sheet, writes
 * the sectors and records the layout from the same running positions, so sheet, files and layout
 * agree. Sector contents come from the track's data, its fill callback or default patterns derived
 * from the sector address. The folder must exist before a disc is written, and its destructor
 * deletes the files.
 */
#include "tests/support/disc_fixture.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

DiscTempFolder::DiscTempFolder() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  std::error_code ec;
  fs::path root = fs::temp_directory_path(ec);
  if (ec) root = "/tmp";
  // The random number separates processes and the counter separates folders within one.
  // create_directory returns false for a name that already exists, so the loop then tries another.
  // After 100 failures path stays empty, which disc_fixture_write reports as an error.
  for (int attempt = 0; attempt < 100; attempt++) {
    char name[64];
    std::snprintf(name, sizeof name, "quillrun-disc-%08x-%u", random(), counter++);
    fs::path candidate = root / name;
    if (fs::create_directory(candidate, ec) && !ec) {
      path = candidate.string();
      return;
    }
  }
  std::fprintf(stderr, "disc fixture: could not make a temporary folder\n");
}

DiscTempFolder::~DiscTempFolder() {
  if (path.empty()) return;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path, ec);
}

// For LBA 300 the first four bytes are 2C 01 00 00, and byte 4 is (4 + 2100) & 255 = 56.
void disc_fixture_user_data(uint32_t lba, uint8_t* out) {
  for (uint32_t i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(lba >> (8 * i));
  for (uint32_t i = 4; i < kDiscUserBytes; i++) out[i] = static_cast<uint8_t>(i + 7 * lba);
}

uint32_t disc_fixture_lba_of(const uint8_t* data) {
  return uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
}

void disc_fixture_audio(uint32_t lba, uint8_t* out) {
  for (uint32_t f = 0; f < kDiscRawBytes / 4; f++) {
    // Sector 200 starts at p = 117600 = $1CB60, so its first left sample is $CB60 and its first
    // right sample is 1.
    uint32_t p = lba * 588 + f;
    out[4 * f + 0] = static_cast<uint8_t>(p);
    out[4 * f + 1] = static_cast<uint8_t>(p >> 8);
    out[4 * f + 2] = static_cast<uint8_t>(p >> 16);
    out[4 * f + 3] = static_cast<uint8_t>(p >> 24);
  }
}

// Holds two decimal digits, so v must be below 100: 16 becomes $16.
static uint8_t bcd(uint32_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

void disc_fixture_raw_mode1(uint32_t lba, const uint8_t* user, uint8_t* out) {
  // Clearing the whole sector first supplies the zero sync bytes 0 and 11 and the zero tail after
  // the user data.
  std::memset(out, 0, kDiscRawBytes);
  std::memset(out + 1, 0xFF, 10);
  // The header address runs 150 frames, two seconds, ahead of the LBA: LBA 16 gives 166, which is
  // 00:02:16.
  uint32_t msf = lba + 150;
  out[12] = bcd(msf / 4500);
  out[13] = bcd(msf / 75 % 60);
  out[14] = bcd(msf % 75);
  out[15] = 1;
  std::memcpy(out + kDiscRawHeaderBytes, user, kDiscUserBytes);
}

bool disc_fixture_write_file(const std::string& path, const void* bytes, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
  // fclose comes first in the condition so that the file is closed even after a failed write; its
  // result counts because buffered bytes may fail only when flushed.
  return std::fclose(f) == 0 && ok;
}

bool disc_fixture_write_text(const std::string& path, const std::string& text) {
  return disc_fixture_write_file(path, text.data(), text.size());
}

bool disc_fixture_write_sized(const std::string& path, uint64_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  uint8_t sector[kDiscUserBytes];
  bool ok = true;
  for (uint64_t done = 0, lba = 0; ok && done < size; lba++) {
    disc_fixture_user_data(static_cast<uint32_t>(lba), sector);
    // The last piece may be shorter than a sector: a size of 5000 is written as 2048, 2048 and 904
    // bytes.
    uint64_t n = size - done < kDiscUserBytes ? size - done : kDiscUserBytes;
    ok = std::fwrite(sector, 1, n, f) == n;
    done += n;
  }
  return std::fclose(f) == 0 && ok;
}

// Minutes, seconds and frames at 75 sectors a second: 20000 becomes 04:26:50.
static std::string cue_time(uint32_t sectors) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", sectors / 4500, sectors / 75 % 60, sectors % 75);
  return text;
}

static const char* type_word(int32_t type) {
  return type == kTrackAudio ? "AUDIO" : type == kTrackMode1_2048 ? "MODE1/2048" : "MODE1/2352";
}

// A MODE1/2352 track has only 2,048 payload bytes per sector, since make_sector adds the rest
// around them.
static uint32_t payload_size(int32_t type) { return type == kTrackMode1_2048 || type == kTrackMode1_2352 ? kDiscUserBytes : kDiscRawBytes; }

// One sector as stored in its file.
static void make_sector(const DiscFixtureTrack& t, const DiscFixtureSector& s, uint8_t* out) {
  const uint32_t psize = payload_size(t.type);
  uint8_t payload[kDiscRawBytes];
  // Pregap sectors have a negative index; the maximum offset keeps them from ever taking bytes of
  // data. With 3000 data bytes on a MODE1/2048 track, sector 0 takes 2048, sector 1 takes 952 and
  // zeros, and sector 2, at offset 4096, falls through to fill or the default.
  const uint64_t data_at = s.index >= 0 ? uint64_t(s.index) * psize : UINT64_MAX;
  if (data_at < t.data.size()) {
    std::memset(payload, 0, sizeof payload);
    uint64_t n = t.data.size() - data_at < psize ? t.data.size() - data_at : psize;
    std::memcpy(payload, t.data.data() + data_at, n);
  } else if (t.fill) {
    // Bytes the callback leaves alone are thus zero.
    std::memset(payload, 0, sizeof payload);
    t.fill(s, payload, psize);
  } else if (t.type == kTrackAudio) {
    disc_fixture_audio(s.lba, payload);
  } else {
    disc_fixture_user_data(s.lba, payload);
  }
  if (t.type == kTrackMode1_2352) {
    disc_fixture_raw_mode1(s.lba, payload, out);
  } else {
    std::memcpy(out, payload, psize);
  }
}

static std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

bool disc_fixture_write(const DiscFixtureDesc& desc, DiscFixture* out) {
  auto fail = [](const char* why) {
    std::fprintf(stderr, "disc fixture: %s\n", why);
    return false;
  };
  if (out->folder.path.empty()) return fail("no temporary folder");
  if (desc.tracks.empty() || desc.tracks.size() > 99) return fail("1-99 tracks");
  // Without a file opened by track 1 there would be no BIN to write to.
  if (desc.tracks[0].same_file) return fail("the first track needs a file of its own");
  std::string bin_dir = out->folder.path;
  if (!desc.bin_folder.empty()) {
    bin_dir += "/" + desc.bin_folder;
    std::error_code ec;
    fs::create_directories(bin_dir, ec);
    if (ec) return fail("could not make the BIN folder");
  }
  const char* eol = desc.crlf ? "\r\n" : "\n";
  out->cue_path = out->folder.file(desc.name + ".cue");
  // The lists are emptied because out may hold an earlier disc, and file_index below is derived
  // from the length of bin_paths.
  out->cue_text.clear();
  out->bin_paths.clear();
  out->layout.clear();

  FILE* bin = nullptr;
  uint64_t file_pos = 0;  // sectors written to the current file
  // base is the disc address of the current file's first sector; gap sums the PREGAP sectors so
  // far in this file, which take up disc addresses but no file space. next_base carries the end of
  // one file over to the next.
  uint64_t base = 0, gap = 0;
  uint32_t next_base = 0;
  uint8_t sector[kDiscRawBytes];
  for (size_t i = 0; i < desc.tracks.size(); i++) {
    const DiscFixtureTrack& t = desc.tracks[i];
    const int number = static_cast<int>(i) + 1;
    if (t.index0_sectors && t.pregap_sectors) return fail("INDEX 00 and PREGAP on one track");
    const uint32_t psize = payload_size(t.type);
    uint64_t sectors = t.sectors;
    // Rounds up to whole sectors: 5000 bytes of MODE1 data need 3.
    if (sectors == 0) sectors = t.data.empty() ? 1 : (t.data.size() + psize - 1) / psize;
    if (!t.same_file) {
      if (bin != nullptr && std::fclose(bin) != 0) return fail("could not write a BIN file");
      char name[32];
      std::snprintf(name, sizeof name, " (Track %02d).bin", number);
      std::string file_name = desc.name + name;
      std::string path = bin_dir + "/" + file_name;
      bin = std::fopen(path.c_str(), "wb");
      if (bin == nullptr) return fail("could not create a BIN file");
      out->bin_paths.push_back(path);
      std::string named = desc.bin_folder.empty() ? file_name : desc.bin_folder + "/" + file_name;
      // Only the name in the sheet changes; the file was already created under its own spelling.
      if (desc.windows_names) {
        named = upper(named);
        for (char& c : named) {
          if (c == '/') c = '\\';
        }
      }
      out->cue_text += "FILE \"" + named + "\" BINARY" + eol;
      file_pos = 0;
      gap = 0;
      base = next_base;
    }
    const int file_index = static_cast<int>(out->bin_paths.size()) - 1;
    char line[64];
    std::snprintf(line, sizeof line, "  TRACK %02d %s", number, type_word(t.type));
    out->cue_text += line + std::string(eol);
    if (t.pregap_sectors) out->cue_text += "    PREGAP " + cue_time(t.pregap_sectors) + eol;
    if (t.index0_sectors) out->cue_text += "    INDEX 00 " + cue_time(static_cast<uint32_t>(file_pos)) + eol;
    const uint64_t index1 = file_pos + t.index0_sectors;
    // The sheet has two digits for minutes, so 449999 (99:59:74) is the last time it can express.
    if (index1 >= 450000 || t.pregap_sectors >= 450000) {
      std::fclose(bin);
      return fail("a time past 99:59:74");
    }
    out->cue_text += "    INDEX 01 " + cue_time(static_cast<uint32_t>(index1)) + eol;

    gap += t.pregap_sectors;
    // After a 20-sector track 1, a track 2 in its own file with 150 INDEX 00 sectors has base 20
    // and index1 150, so it starts at 170. In the same file with a PREGAP of 150 it has index1 20
    // and gap 150: again 170. In both cases index0 is 20.
    const uint64_t first = index1 + gap + base;
    const uint64_t index0 = first - t.index0_sectors - t.pregap_sectors;
    // Starts below zero to write the stored pregap too. The counter is signed so that a fill
    // callback sees those sectors with negative indexes.
    for (int64_t k = -static_cast<int64_t>(t.index0_sectors); k < static_cast<int64_t>(sectors); k++) {
      DiscFixtureSector s{static_cast<uint32_t>(first + k), number, static_cast<int32_t>(k), t.type};
      make_sector(t, s, sector);
      const uint32_t stored = t.type == kTrackMode1_2048 ? kDiscUserBytes : kDiscRawBytes;
      if (std::fwrite(sector, 1, stored, bin) != stored) {
        std::fclose(bin);
        return fail("could not write a BIN file");
      }
    }
    file_pos = index1 + sectors;
    uint64_t last = first + sectors - 1;
    const bool last_of_file = i + 1 == desc.tracks.size() || !desc.tracks[i + 1].same_file;
    if (i + 1 == desc.tracks.size() && desc.extra_bytes > 0) last++;  // the partial sector counts
    out->layout.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(last),
                           static_cast<uint32_t>(index0), file_index});
    // Tracks that share a file keep its base; the next file starts right after the last sector of
    // this one.
    if (last_of_file) next_base = static_cast<uint32_t>(last + 1);
  }
  if (desc.extra_bytes > 0) {
    std::vector<uint8_t> extra(desc.extra_bytes, 0xA5);
    if (std::fwrite(extra.data(), 1, extra.size(), bin) != extra.size()) {
      std::fclose(bin);
      return fail("could not write a BIN file");
    }
  }
  if (std::fclose(bin) != 0) return fail("could not write a BIN file");
  out->total_sectors = out->layout.back().last_sector + 1;
  if (!disc_fixture_write_text(out->cue_path, out->cue_text)) return fail("could not write the sheet");
  return true;
}

DiscFixtureDesc disc_fixture_redump_layout(uint32_t data_sectors, uint32_t audio_sectors, uint32_t pregap_sectors) {
  DiscFixtureDesc desc;
  desc.name = "Redump Layout";
  desc.crlf = true;
  for (int n = 1; n <= 43; n++) {
    DiscFixtureTrack t;
    const bool data = n == 2 || n == 43;
    t.type = data ? kTrackMode1_2352 : kTrackAudio;
    t.sectors = data ? data_sectors : audio_sectors;
    // Every track keeps the default same_file = false, which yields one BIN per track. With 20
    // audio sectors, 10 data sectors and a pregap of 150, track 1 covers 0-19, track 2 starts at
    // 170 and track 3 at 330.
    t.index0_sectors = n == 1 ? 0 : pregap_sectors;
    desc.tracks.push_back(t);
  }
  return desc;
}
