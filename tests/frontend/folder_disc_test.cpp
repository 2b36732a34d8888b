// Disc identification on generated copies: the supported layout (43 tracks,
// data in track 2) and variants of it, judged with the reference table
// filled from the good copy and with the table this build ships; the choice
// among several sheets of one folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/folder.h"
#include "frontend/folder_disc.h"
#include "tests/support/disc_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSubtitle = "ORVANE SAGA FIXTURE";  // 19 characters
constexpr uint32_t kDataSectors = 12;
constexpr uint32_t kAudioSectors = 3;
constexpr uint32_t kPregap = 2;

// A CRC-32 of the test's own, bit by bit, for values worked out independently.
uint32_t bitwise_crc(uint32_t crc, const uint8_t* bytes, size_t size) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

struct Variant {
  int tracks = 43;
  bool subtitle = true;
  uint32_t subtitle_at = 100;
  int short_audio_track = 0;   // this track's BIN one sector shorter
  bool change_data = false;    // one user byte of track 2's sector 5
  bool no_data = false;        // every track audio
};

// The variants the tables use, by name.
struct Variants {
  Variant tracks42, short_audio, changed, no_subtitle, no_data, last_offset, past_offset;
};

Variants variants() {
  Variants v;
  v.tracks42.tracks = 42;
  v.short_audio.short_audio_track = 10;
  v.changed.change_data = true;
  v.no_subtitle.subtitle = false;
  v.no_data.no_data = true;
  v.last_offset.subtitle_at = 2029;
  v.past_offset.subtitle_at = 2030;
  return v;
}

DiscFixtureDesc copy_desc(const Variant& v) {
  DiscFixtureDesc desc = disc_fixture_redump_layout(kDataSectors, kAudioSectors, kPregap);
  desc.name = "disc";
  desc.tracks.resize(static_cast<size_t>(v.tracks));
  if (v.no_data) {
    for (DiscFixtureTrack& t : desc.tracks) t.type = kTrackAudio;
  }
  if (v.short_audio_track > 0) desc.tracks[static_cast<size_t>(v.short_audio_track - 1)].sectors -= 1;
  const Variant copy = v;
  desc.tracks[1].fill = [copy](const DiscFixtureSector& s, uint8_t* payload, uint32_t size) {
    if (s.type == kTrackAudio || s.index < 0) {
      std::memset(payload, 0x5A, size);
      return;
    }
    disc_fixture_user_data(s.lba, payload);
    if (s.index == 1) {
      std::memset(payload, ' ', size);
      if (copy.subtitle) {
        const size_t room = size - copy.subtitle_at;
        std::memcpy(payload + copy.subtitle_at, kSubtitle, std::min<size_t>(19, room));
      }
    }
    if (copy.change_data && s.index == 5) payload[700] ^= 0x01;
  };
  return desc;
}

class FolderDisc : public ::testing::Test {
 protected:
  void TearDown() override { disc_reference_set_for_test(nullptr); }

  // The reference values measured from the good copy.
  void fill_table_from_good_copy() {
    DiscFixture good;
    ASSERT_TRUE(disc_fixture_write(copy_desc(Variant{}), &good));
    DiscIdentity id;
    char message[kFolderMessageSize];
    ASSERT_EQ(folder_identify_disc_with(good.cue_path.c_str(), &id, message, 1, kSubtitle), 0) << message;
    reference_ = DiscReference{1, id.layout_crc, id.data_crc, ""};
    std::snprintf(reference_.subtitle, sizeof(reference_.subtitle), "%s", kSubtitle);
    disc_reference_set_for_test(&reference_);
  }

  DiscReference reference_{};
};

TEST_F(FolderDisc, IdentityOfTheGoodCopyIsWhatTheRulesGive) {
  DiscFixture good;
  ASSERT_TRUE(disc_fixture_write(copy_desc(Variant{}), &good));
  DiscIdentity id;
  char message[kFolderMessageSize];
  ASSERT_EQ(folder_identify_disc_with(good.cue_path.c_str(), &id, message, 1, kSubtitle), 0) << message;
  EXPECT_EQ(id.track_count, 43);
  EXPECT_EQ(id.subtitle_found, 1);
  // Nine bytes a track: the type, then INDEX 01's and INDEX 00's sectors
  // (0 without a pregap), little-endian.
  const int32_t types[2] = {kTrackAudio, kTrackMode1_2352};
  uint32_t layout = 0;
  for (size_t t = 0; t < good.layout.size(); ++t) {
    const DiscFixtureLayout& l = good.layout[t];
    const uint32_t index0 = t == 0 ? 0 : l.index0_sector;
    const uint8_t type = static_cast<uint8_t>(t == 1 || t == 42 ? types[1] : types[0]);
    const uint8_t bytes[9] = {type,
                              static_cast<uint8_t>(l.first_sector), static_cast<uint8_t>(l.first_sector >> 8),
                              static_cast<uint8_t>(l.first_sector >> 16), static_cast<uint8_t>(l.first_sector >> 24),
                              static_cast<uint8_t>(index0), static_cast<uint8_t>(index0 >> 8),
                              static_cast<uint8_t>(index0 >> 16), static_cast<uint8_t>(index0 >> 24)};
    layout = bitwise_crc(layout, bytes, 9);
  }
  EXPECT_EQ(id.layout_crc, layout);
  // Pinned: a change in how the sheet reader stores first sectors and
  // pregaps changes every copy's layout CRC, so it must show here.
  EXPECT_EQ(id.layout_crc, 0x2025DD1Au);
  // The data CRC: track 2's user bytes (after the 16-byte header of each
  // raw sector), read straight from its BIN file.
  FILE* bin = std::fopen(good.bin_paths[1].c_str(), "rb");
  ASSERT_NE(bin, nullptr);
  uint32_t data = 0;
  std::vector<uint8_t> raw(2352);
  std::fseek(bin, static_cast<long>(kPregap) * 2352, SEEK_SET);
  for (uint32_t s = 0; s < kDataSectors; ++s) {
    ASSERT_EQ(std::fread(raw.data(), 1, raw.size(), bin), raw.size());
    data = bitwise_crc(data, raw.data() + 16, 2048);
  }
  std::fclose(bin);
  EXPECT_EQ(id.data_crc, data);
}

TEST_F(FolderDisc, ResultsAndMessagesWithTheTableFilled) {
  fill_table_from_good_copy();
  struct Row {
    const char* what;
    Variant variant;
    int32_t result;
    std::string message;
  };
  const Variants v = variants();
  const std::string other_size =
      "disc.cue is Orvane Saga, but some tracks have a different size from the supported copy.\nA .bin file may be "
      "incomplete, or this copy was made in another way\n(supported: Redump format, one .cue and 43 .bin files).";
  const std::string differs =
      "disc.cue is Orvane Saga, but its data is different from the supported version\n(Orvane Saga, USA). It may be "
      "another version or a damaged copy.";
  const Row rows[] = {
      {"the good copy", Variant{}, kDiscSupported, ""},
      {"42 tracks", v.tracks42, kDiscWrongTracks,
       "disc.cue is Orvane Saga, but it has 42 tracks; the supported copy has 43\n(Redump format: one .cue and 43 .bin "
       "files)."},
      {"a shortened audio BIN", v.short_audio, kDiscWrongTracks, other_size},
      {"a changed data byte", v.changed, kDiscDataDiffers, differs},
      {"no subtitle", v.no_subtitle, kDiscNotTheGame, "disc.cue is not Orvane Saga."},
      {"no data track", v.no_data, kDiscNotTheGame, "disc.cue is not Orvane Saga."},
      // Moving the subtitle changes the data: found, then compared.
      {"the subtitle at 2,029", v.last_offset, kDiscDataDiffers, differs},
      {"the subtitle at 2,030", v.past_offset, kDiscNotTheGame, "disc.cue is not Orvane Saga."},
  };
  for (const Row& r : rows) {
    DiscFixture copy;
    ASSERT_TRUE(disc_fixture_write(copy_desc(r.variant), &copy)) << r.what;
    char message[kFolderMessageSize];
    EXPECT_EQ(folder_check_disc(copy.cue_path.c_str(), message), r.result) << r.what;
    EXPECT_EQ(std::string(message), r.message) << r.what;
  }

  // Missing BIN files: only the first one is named.
  DiscFixture missing;
  ASSERT_TRUE(disc_fixture_write(copy_desc(Variant{}), &missing));
  fs::remove(missing.bin_paths[4]);
  fs::remove(missing.bin_paths[6]);
  char message[kFolderMessageSize];
  EXPECT_EQ(folder_check_disc(missing.cue_path.c_str(), message), kDiscUnreadable);
  EXPECT_EQ(std::string(message), "This file is missing or could not be read:\n" +
                                      fs::path(missing.bin_paths[4]).filename().string());

  // A sheet that is no sheet.
  DiscTempFolder folder;
  ASSERT_TRUE(disc_fixture_write_text(folder.file("x.cue"), "this is not\na cue sheet\n"));
  EXPECT_EQ(folder_check_disc(folder.file("x.cue").c_str(), message), kDiscUnreadable);
  const std::string text = message;
  EXPECT_EQ(text.rfind("The file x.cue is not a valid .cue sheet\n(", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 2), ").") << text;
}

TEST_F(FolderDisc, ShippedTableChecksWhatItCan) {
  struct Row {
    const char* what;
    Variant variant;
    int32_t result;
    std::string message;
  };
  const Variants v = variants();
  const Row rows[] = {
      {"the good copy", Variant{}, kDiscSupported, ""},
      {"another copy of 43 tracks", v.changed, kDiscSupported, ""},
      {"no subtitle to look for", v.no_subtitle, kDiscSupported, ""},
      {"42 tracks", v.tracks42, kDiscWrongTracks,
       "disc.cue has 42 tracks; the supported copy has 43\n(Redump format: one .cue and 43 .bin files)."},
      {"no data track", v.no_data, kDiscNotTheGame, "disc.cue is not Orvane Saga."},
  };
  for (const Row& r : rows) {
    DiscFixture copy;
    ASSERT_TRUE(disc_fixture_write(copy_desc(r.variant), &copy)) << r.what;
    char message[kFolderMessageSize];
    DiscIdentity id{};
    EXPECT_EQ(folder_check_disc_identity(copy.cue_path.c_str(), message, &id), r.result) << r.what;
    EXPECT_EQ(std::string(message), r.message) << r.what;
    if (r.result == kDiscSupported) {
      EXPECT_EQ(id.data_crc_done, 1) << r.what;
    }
  }
}

TEST_F(FolderDisc, SearchKeepsTheMostSevereSheetInEitherOrder) {
  fill_table_from_good_copy();
  // One folder: a damaged copy (5) beside an unrelated disc (3).
  DiscFixtureDesc damaged = copy_desc(variants().changed);
  damaged.name = "damaged";
  DiscFixture copy;
  ASSERT_TRUE(disc_fixture_write(damaged, &copy));
  DiscFixtureDesc other;
  other.name = "other";
  other.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 4));
  DiscFixture unrelated;
  ASSERT_TRUE(disc_fixture_write(other, &unrelated));
  fs::copy_file(unrelated.cue_path, copy.folder.file("other.cue"));
  fs::copy_file(unrelated.bin_paths[0], copy.folder.file(fs::path(unrelated.bin_paths[0]).filename().string()));
  const std::string want =
      "damaged.cue is Orvane Saga, but its data is different from the supported version\n(Orvane Saga, USA). It may "
      "be another version or a damaged copy.";
  const char* orders[2][2] = {{"damaged.cue", "other.cue"}, {"other.cue", "damaged.cue"}};
  for (const auto& names : orders) {
    char cue[kFolderPathSize];
    char message[kFolderMessageSize];
    EXPECT_EQ(folder_search(copy.folder.path.c_str(), names, 2, cue, message, nullptr), kDiscDataDiffers) << names[0];
    EXPECT_EQ(std::string(message), want) << names[0];
  }
  // Nothing to check: the folder is named.
  char cue[kFolderPathSize];
  char message[kFolderMessageSize];
  EXPECT_EQ(folder_search("/no/such", nullptr, 0, cue, message, nullptr), kDiscNoSheet);
  EXPECT_STREQ(message, "There is no .cue file in this folder:\n/no/such");

  // A good copy is found; a folder that ends in a separator gets no second one.
  DiscFixture good;
  ASSERT_TRUE(disc_fixture_write(copy_desc(Variant{}), &good));
  const char* names[1] = {"disc.cue"};
  const std::string slash = good.folder.path + "/";
  ASSERT_EQ(folder_search(slash.c_str(), names, 1, cue, message, nullptr), kDiscSupported) << message;
  EXPECT_EQ(std::string(cue), good.folder.path + "/disc.cue");
  EXPECT_STREQ(message, "");
  // A path that does not fit is never cut: the sheet counts as missing.
  const std::string deep = "/" + std::string(1030, 'd');
  EXPECT_EQ(folder_search(deep.c_str(), names, 1, cue, message, nullptr), kDiscUnreadable);
  EXPECT_STREQ(message, "This file is missing or could not be read:\ndisc.cue");
}

}  // namespace
