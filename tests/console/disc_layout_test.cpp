// Track layout on the LBA line: the worked cases, sheets the fixture writes,
// and the 32-bit limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/cue.h"
#include "console/disc_image.h"
#include "tests/support/disc_fixture.h"

namespace {

// One row of expected layout, filled positionally by the case table, so the member order matters.
// first and last are disc sector addresses, both inclusive. pregap_in_file is 1 when INDEX 00
// marks a pregap stored in the file and 0 when a PREGAP line adds one that takes no bytes.
// file_offset is the byte in the track's file where its first sector is stored, after any stored
// pregap.
struct ExpectedTrack {
  int32_t type;
  uint32_t first, last;
  int32_t has_index0;
  uint32_t index0;
  int32_t pregap_in_file;
  uint64_t file_offset;
  int32_t file_index;
};

struct BinFile {
  const char* name;
  uint64_t size;
};

// One sheet with the files it names and the layout it must give. The sizes in files matter as much
// as the sheet, because a sheet holds only start times: the end of the last track in a file comes
// from that file's size.
struct LayoutCase {
  const char* label;
  const char* sheet;
  std::vector<BinFile> files;
  std::vector<ExpectedTrack> tracks;
  uint32_t total_sectors;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LayoutCase. Without it a failing case would be printed as raw bytes instead of its label.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.label; }

class DiscLayout : public testing::TestWithParam<LayoutCase> {};

// Builds each case on disk in a temporary folder, parses the sheet and compares every track with
// its row.
TEST_P(DiscLayout, LaysTracksOutAsTheSheetSays) {
  const LayoutCase& c = GetParam();
  DiscTempFolder dir;
  // The files have to exist at their full size before the parse, since the expected last sectors
  // depend on their lengths.
  for (const BinFile& f : c.files) ASSERT_TRUE(disc_fixture_write_sized(dir.file(f.name), f.size));
  ASSERT_TRUE(disc_fixture_write_text(dir.file("disc.cue"), c.sheet));
  auto disc = std::make_unique<DiscImage>();
  ASSERT_EQ(cue_parse(disc.get(), dir.file("disc.cue").c_str()), 0) << disc->error;
  // Fatal on a mismatch, because the loop below indexes both track lists with one counter.
  ASSERT_EQ(disc->track_count, static_cast<int>(c.tracks.size()));
  EXPECT_EQ(disc->file_count, static_cast<int>(c.files.size()));
  EXPECT_EQ(disc->total_sectors, c.total_sectors);
  for (size_t i = 0; i < c.tracks.size(); i++) {
    const DiscTrack& t = disc->tracks[i];
    const ExpectedTrack& e = c.tracks[i];
    SCOPED_TRACE("track " + std::to_string(i + 1));
    EXPECT_EQ(t.type, e.type);
    // The sector size follows from the type: 2048 bytes for kTrackMode1_2048, and 2352 for audio
    // and for raw mode 1.
    EXPECT_EQ(t.sector_size, e.type == kTrackMode1_2048 ? 2048u : 2352u);
    EXPECT_EQ(t.first_sector, e.first);
    EXPECT_EQ(t.last_sector, e.last);
    EXPECT_EQ(t.has_index0, e.has_index0);
    // The address is compared only when the flag is set. Zero cannot stand for absence, because in
    // PregapShiftsLaterFiles the pregap of track 1 really begins at sector 0.
    if (e.has_index0) {
      EXPECT_EQ(t.index0_sector, e.index0);
    }
    EXPECT_EQ(t.pregap_in_file, e.pregap_in_file);
    EXPECT_EQ(t.file_offset, e.file_offset);
    EXPECT_EQ(t.file_index, e.file_index);
  }
  disc_close(disc.get());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscLayout,
    testing::Values(
        LayoutCase{"PartialLastSectorCounts",
                   "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
                   {{"a.bin", 2352 * 1000 + 1}},
                   {{kTrackMode1_2352, 0, 1000, 0, 0, 0, 0, 0}},
                   1001},
        LayoutCase{"Index00InOneFile",
                   "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    INDEX 00 00:10:00\n    INDEX 01 00:12:00\n",
                   {{"a.bin", 750 * 2048 + 250 * 2352}},
                   {{kTrackMode1_2048, 0, 749, 0, 0, 0, 0, 0},
                    {kTrackAudio, 900, 999, 1, 750, 1, 750 * 2048 + 150 * 2352, 0}},
                   1000},
        LayoutCase{"PregapInOneFile",
                   "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:10:00\n",
                   {{"a.bin", 750 * 2048 + 100 * 2352}},
                   {{kTrackMode1_2048, 0, 749, 0, 0, 0, 0, 0},
                    {kTrackAudio, 900, 999, 1, 750, 0, 750 * 2048, 0}},
                   1000},
        LayoutCase{"SecondFileWithIndex00",
                   "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                   "FILE \"b.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n",
                   {{"a.bin", 1000 * 2352}, {"b.bin", 225 * 2352}},
                   {{kTrackMode1_2352, 0, 999, 0, 0, 0, 0, 0},
                    {kTrackAudio, 1150, 1224, 1, 1000, 1, 150 * 2352, 1}},
                   1225},
        // A PREGAP shifts the rest of its file and, through the base, every later file.
        LayoutCase{"PregapShiftsLaterFiles",
                   "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2048\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 MODE1/2048\n    INDEX 01 00:00:10\n"
                   "FILE \"b.bin\" BINARY\n  TRACK 03 AUDIO\n    PREGAP 00:00:05\n    INDEX 01 00:00:00\n",
                   {{"a.bin", 20 * 2048}, {"b.bin", 4 * 2352}},
                   {{kTrackMode1_2048, 150, 159, 1, 0, 0, 0, 0},
                    {kTrackMode1_2048, 160, 169, 0, 0, 0, 10 * 2048, 0},
                    {kTrackAudio, 175, 178, 1, 170, 0, 0, 1}},
                   179},
        // A file's first track reads from byte 0 whatever its INDEX 01 time.
        LayoutCase{"FirstTrackOfFileReadsFromByteZero",
                   "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                   "FILE \"b.bin\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:30\n",
                   {{"a.bin", 10 * 2048}, {"b.bin", 5 * 2048}},
                   {{kTrackMode1_2048, 0, 9, 0, 0, 0, 0, 0}, {kTrackMode1_2048, 40, 44, 0, 0, 0, 0, 1}},
                   45},
        // Lower case keywords and type words, CR LF ends, other lines ignored:
        // a malformed PREGAP, an INDEX 02, an INDEX with a bad time.
        LayoutCase{"LowerCaseAndIgnoredLines",
                   "REM a comment\r\nCATALOG 0000000000000\r\nfile a.bin binary\r\n\ttrack 01 audio\r\n"
                   "    flags dcp\r\n    pregap 00:60:00\r\n    index 01 00:00:00\r\n    index 02 00:00:05\r\n"
                   "  track 02 mode1/2048\r\n    index 01 00:00:99\r\n    index 01 00:00:04\r\n",
                   {{"a.bin", 4 * 2352 + 3 * 2048}},
                   {{kTrackAudio, 0, 3, 0, 0, 0, 0, 0}, {kTrackMode1_2048, 4, 6, 0, 0, 0, 4 * 2352, 0}},
                   7}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.label); });

// Sheets from the fixture maker land where it says and read back the sector
// each address names.
TEST(DiscLayoutFixture, RedumpStyleDiscOf43FilesReadsBackEverySector) {
  // The fixture gives each of the 43 tracks a file of its own and records where it put them. The
  // parsed disc is checked against that record first, then against the stored contents.
  DiscFixture fx;
  ASSERT_TRUE(disc_fixture_write(disc_fixture_redump_layout(3, 2, 2), &fx));
  auto disc = std::make_unique<DiscImage>();
  ASSERT_EQ(cue_parse(disc.get(), fx.cue_path.c_str()), 0) << disc->error;
  // Later checks use track indexes up to 42, so a wrong count has to stop the test here.
  ASSERT_EQ(disc->track_count, 43);
  EXPECT_EQ(disc->file_count, 43);
  EXPECT_EQ(disc->total_sectors, fx.total_sectors);
  // Track 1: 2 audio sectors at 0-1; track 2: pregap 2-3, data 4-6.
  EXPECT_EQ(disc->tracks[1].index0_sector, 2u);
  EXPECT_EQ(disc->tracks[1].first_sector, 4u);
  EXPECT_EQ(disc->tracks[1].last_sector, 6u);
  for (int i = 0; i < 43; i++) {
    SCOPED_TRACE("track " + std::to_string(i + 1));
    EXPECT_EQ(disc->tracks[i].first_sector, fx.layout[i].first_sector);
    EXPECT_EQ(disc->tracks[i].last_sector, fx.layout[i].last_sector);
    EXPECT_EQ(disc->tracks[i].file_index, fx.layout[i].file_index);
    // Every track but the first has its pregap stored in its file, so file_offset has to skip
    // those sectors.
    EXPECT_EQ(disc->tracks[i].pregap_in_file, i == 0 ? 0 : 1);
  }
  uint8_t user[2048];
  // Indexes 1 and 42 are tracks 2 and 43, the ones read back as data. Each sector carries its own
  // address, so a wrong offset shows up as a wrong number and not just as a failed read.
  for (int i : {1, 42}) {
    for (uint32_t lba = disc->tracks[i].first_sector; lba <= disc->tracks[i].last_sector; lba++) {
      ASSERT_EQ(disc_read_sector(disc.get(), lba, user), 0);
      EXPECT_EQ(disc_fixture_lba_of(user), lba);
    }
  }
  // An audio sector's raw samples count their position on the disc.
  const DiscTrack& audio = disc->tracks[20];
  uint8_t raw[2352];
  ASSERT_EQ(disc_read(disc.get(), audio.file_index, audio.file_offset, raw, sizeof raw), 0);
  // The first four bytes of the sector form a little-endian 32-bit counter.
  uint32_t position = raw[0] | raw[1] << 8 | raw[2] << 16 | raw[3] << 24;
  // A 2352-byte sector holds 588 stereo frames of four bytes, so a track starting at sector 10
  // would begin with the count 5880. A file_offset that pointed into the pregap would give a
  // smaller number.
  EXPECT_EQ(position, audio.first_sector * 588);
  disc_close(disc.get());
}

TEST(DiscLayoutFixture, SeveralTracksPerFileWithBothPregapKinds) {
  DiscFixtureDesc desc;
  // The first three tracks share a file. with_index0 stores its pregap there, while with_pregap
  // only moves the addresses. The fourth track lacks in_same_file and so opens a second file.
  desc.tracks = {disc_fixture_track(kTrackMode1_2048, 5),
                 disc_fixture_track(kTrackAudio, 3).with_index0(2).in_same_file(),
                 disc_fixture_track(kTrackMode1_2352, 4).with_pregap(6).in_same_file(),
                 disc_fixture_track(kTrackAudio, 2).with_index0(1)};
  // Less than one sector of either size, yet it still counts as a whole one: the two audio sectors
  // of the last track, 21-22, become 21-23.
  desc.extra_bytes = 100;
  DiscFixture fx;
  ASSERT_TRUE(disc_fixture_write(desc, &fx));
  auto disc = std::make_unique<DiscImage>();
  ASSERT_EQ(cue_parse(disc.get(), fx.cue_path.c_str()), 0) << disc->error;
  // 0-4 data, 5-6 pregap, 7-9 audio, 10-15 PREGAP (not stored), 16-19 raw
  // data, next file: 20 pregap, 21-22 audio and 23 the partial sector.
  const uint32_t first[] = {0, 7, 16, 21};
  const uint32_t last[] = {4, 9, 19, 23};
  ASSERT_EQ(disc->track_count, 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(disc->tracks[i].first_sector, first[i]);
    EXPECT_EQ(disc->tracks[i].last_sector, last[i]);
    // The fixture's own record is held to the same table as the parser, so an error in either one
    // shows.
    EXPECT_EQ(fx.layout[i].first_sector, first[i]);
    EXPECT_EQ(fx.layout[i].last_sector, last[i]);
  }
  EXPECT_EQ(disc->total_sectors, 24u);
  uint8_t user[2048];
  // First and last sectors of both data tracks. Sector 16 is the hard one: five 2048-byte and five
  // 2352-byte sectors come before it in the file, so it lies at byte 22000, and the six PREGAP
  // sectors must not be counted. As the track is raw, the read also has to pick the 2048 user
  // bytes out of 2352.
  for (uint32_t lba : {0u, 4u, 16u, 19u}) {
    ASSERT_EQ(disc_read_sector(disc.get(), lba, user), 0) << lba;
    EXPECT_EQ(disc_fixture_lba_of(user), lba);
  }
  disc_close(disc.get());
}

TEST(DiscLayoutFixture, ContentsFromBufferAndCallback) {
  std::vector<uint8_t> boot(3000);
  // The pattern differs on both sides of the sector boundary: boot[2047] is 254 and boot[2048] is
  // 1. The last byte, boot[2999], is 38, which cannot be mistaken for the zero padding.
  for (size_t i = 0; i < boot.size(); i++) boot[i] = static_cast<uint8_t>(i * 3 + 1);
  DiscFixtureDesc desc;
  desc.tracks = {disc_fixture_track(kTrackAudio, 1).with_fill([](const DiscFixtureSector&, uint8_t* out, uint32_t size) {
                   std::fill(out, out + size, 0x5A);
                 }),
                 disc_fixture_track(kTrackMode1_2352, 0).with_index0(1).with_data(boot)};
  DiscFixture fx;
  ASSERT_TRUE(disc_fixture_write(desc, &fx));
  auto disc = std::make_unique<DiscImage>();
  ASSERT_EQ(cue_parse(disc.get(), fx.cue_path.c_str()), 0) << disc->error;
  // Sector 0 is the audio track and sector 1 the stored pregap. The data track asks for 0 sectors,
  // so its length comes from the buffer.
  ASSERT_EQ(disc->tracks[1].first_sector, 2u);
  ASSERT_EQ(disc->tracks[1].last_sector, 3u);  // 3,000 bytes take two sectors
  uint8_t user[2048];
  // Sector 3 holds the second part of the buffer, 3000 - 2048 = 952 bytes, so the last one is at
  // index 951 and padding starts at 952.
  ASSERT_EQ(disc_read_sector(disc.get(), 3, user), 0);
  EXPECT_EQ(user[0], boot[2048]);
  EXPECT_EQ(user[3000 - 2048 - 1], boot[2999]);
  EXPECT_EQ(user[3000 - 2048], 0);  // zero padding after the buffer
  uint8_t raw[2352];
  // Reads the audio sector straight from file 0. Checking both ends shows that the callback was
  // given all 2352 bytes to fill.
  ASSERT_EQ(disc_read(disc.get(), 0, 0, raw, sizeof raw), 0);
  EXPECT_EQ(raw[0], 0x5A);
  EXPECT_EQ(raw[2351], 0x5A);
  disc_close(disc.get());
}

// Layout limits, checked on the entries directly: files of 2^32 sectors are
// not worth writing even sparsely.
struct LimitCase {
  const char* label;
  std::vector<uint64_t> file_sizes;
  // Filled positionally: file index, type, whether INDEX 00 is present, its sector, two values
  // that stay zero in these cases, and last the sector of INDEX 01. Sectors count from the start
  // of the file.
  std::vector<CueEntry> entries;
  const char* error;  // nullptr: lays out
  // Compared only when the layout succeeds; failing cases leave it 0.
  uint32_t total_sectors;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.label; }

class DiscLayoutLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(DiscLayoutLimits, RefusesWhatDoesNotFit) {
  const LimitCase& c = GetParam();
  auto disc = std::make_unique<DiscImage>();
  // cue_layout_tracks gets the file count and sizes set by hand, so no file has to exist and there
  // is nothing to close afterwards.
  disc->file_count = static_cast<int>(c.file_sizes.size());
  for (size_t i = 0; i < c.file_sizes.size(); i++) disc->file_sizes[i] = c.file_sizes[i];
  int rc = cue_layout_tracks(disc.get(), c.entries.data(), static_cast<int>(c.entries.size()));
  if (c.error == nullptr) {
    EXPECT_EQ(rc, 0) << disc->error;
    EXPECT_EQ(disc->total_sectors, c.total_sectors);
  } else {
    // The whole message is compared, including the track number, so a refusal for the wrong reason
    // or track also fails.
    EXPECT_EQ(rc, -1);
    EXPECT_STREQ(disc->error, c.error);
  }
}

// The 64-bit type matters: the table multiplies this by 2048, which would wrap in 32 bits.
constexpr uint64_t kSectors32 = 0xFFFFFFFFull;

// kSectors32 sectors fill addresses 0 to 0xFFFFFFFE, and the total 0xFFFFFFFF still fits. One byte
// more adds a sector and is refused, as is a second file, whose single sector would raise the
// total to 2^32. Within a file, order is judged from the pregap start: in EarlierStartInOneFile
// track 2 has INDEX 01 at 20 but INDEX 00 at 4, before track 1 at 10. In the last case INDEX 00 at
// 1 leaves track 1 just sector 0, which is enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscLayoutLimits,
    testing::Values(
        LimitCase{"LeadOutAtTheLastAddress", {kSectors32 * 2048}, {{0, kTrackMode1_2048, 0, 0, 0, 0, 0}},
                  nullptr, 0xFFFFFFFFu},
        LimitCase{"EndPast32Bits", {kSectors32 * 2048 + 1}, {{0, kTrackMode1_2048, 0, 0, 0, 0, 0}},
                  "track 1 does not fit in 32-bit sector addresses", 0},
        LimitCase{"NextFileAtTheLeadOutHasNoRoom", {kSectors32 * 2048, 2048},
                  {{0, kTrackMode1_2048, 0, 0, 0, 0, 0}, {1, kTrackMode1_2048, 0, 0, 0, 0, 0}},
                  "track 2 does not fit in 32-bit sector addresses", 0},
        LimitCase{"StartPast32Bits", {kSectors32 * 2048, 2048},
                  {{0, kTrackMode1_2048, 0, 0, 0, 0, 0}, {1, kTrackMode1_2048, 0, 0, 0, 0, 1}},
                  "track 2 does not fit in 32-bit sector addresses", 0},
        LimitCase{"SameStartInOneFile", {100 * 2048},
                  {{0, kTrackMode1_2048, 0, 0, 0, 0, 5}, {0, kTrackMode1_2048, 0, 0, 0, 0, 5}},
                  "track 2 is out of order in its file", 0},
        LimitCase{"EarlierStartInOneFile", {100 * 2048},
                  {{0, kTrackMode1_2048, 0, 0, 0, 0, 10}, {0, kTrackAudio, 1, 4, 0, 0, 20}},
                  "track 2 is out of order in its file", 0},
        LimitCase{"Index00AfterIndex01", {100 * 2048}, {{0, kTrackMode1_2048, 1, 20, 0, 0, 10}},
                  "track 1 has INDEX 00 after INDEX 01", 0},
        LimitCase{"ContiguousAfterPregapIsFine", {100 * 2048},
                  {{0, kTrackMode1_2048, 0, 0, 0, 0, 0}, {0, kTrackMode1_2048, 1, 1, 0, 0, 3}},
                  nullptr, 100}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.label); });

}  // namespace
