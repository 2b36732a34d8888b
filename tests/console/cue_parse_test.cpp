// CUE sheet grammar, its error texts, BIN file names (Windows-made sheets
// included) and the reads of bytes and sectors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/cue.h"
#include "console/disc_image.h"
#include "console/file_io.h"
#include "tests/support/disc_fixture.h"

namespace {

// Open descriptors of this process: a failed parse must leave none behind.
int open_fd_count() {
  // The error_code overloads do not throw: where the folder cannot be listed, the loop ends and
  // the count is 0.
  std::error_code ec;
  int n = 0;
  // Listing the folder opens a descriptor of its own, which is counted too. It is there in every
  // call, so compare two counts and don't read one as an absolute number.
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    n++;
  }
  return n;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, or it would match at every position without end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

struct ErrorCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  std::string label;
  std::string sheet;        // written to @DIR@/disc.cue; "@DIR@" stands for the folder
  std::string error;        // "@DIR@" stands for the folder
  std::string failed_path;  // "" when none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase. Failures then show the label instead of the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }

// The expected texts pin down that a bad line is quoted whole, with its leading spaces and its own
// line ending, and that an unsupported track type is shown in lower case.
std::vector<ErrorCase> error_cases() {
  const std::string track = "  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
  // The file holds ten sectors of 2048 bytes. A second track at frame 10 therefore starts exactly
  // at the end and has no sectors, while one at frame 11 starts beyond it.
  const std::string file = "FILE \"ten.bin\" BINARY\n";
  // The limit cases go just one over: 99 files and one more, and 100 tracks in one file. In the
  // cases with an empty last field, the failure is in the sheet's text and not in opening a file.
  return {
      {"MissingBin", "FILE \"missing.bin\" BINARY\n" + track, "could not open @DIR@/missing.bin", "@DIR@/missing.bin"},
      {"EmptyBin", "FILE empty.bin BINARY\n" + track, "empty file: @DIR@/empty.bin", "@DIR@/empty.bin"},
      {"FolderAsBin", "FILE \"sub\" BINARY\n" + track, "could not open @DIR@/sub", "@DIR@/sub"},
      {"TooManyFiles", repeat(file + track, 99) + file + track, "too many files in CUE", ""},
      {"FileWithoutName", file + track + "FILE\r\n", "invalid FILE line: FILE\r\n", ""},
      {"FileWithEmptyQuotes", "  FILE \"\" BINARY\n" + track, "invalid FILE line:   FILE \"\" BINARY\n", ""},
      {"TrackBeforeFile", "REM x\n" + track, "TRACK before FILE", ""},
      {"TooManyTracks", file + repeat("  TRACK 01 MODE1/2048\n", 100), "too many tracks", ""},
      {"TrackWithoutType", file + "  TRACK 01\n", "invalid TRACK line:   TRACK 01\n", ""},
      {"TrackWithoutNumber", file + "TRACK AUDIO\n", "invalid TRACK line: TRACK AUDIO\n", ""},
      {"TrackTypeTooLong", file + "TRACK 01 " + std::string(64, 'x') + "\n",
       "invalid TRACK line: TRACK 01 " + std::string(64, 'x') + "\n", ""},
      {"UnsupportedType", file + "  TRACK 01 MODE2/2352\n", "unsupported track type: mode2/2352", ""},
      {"IndexBeforeTrack", file + "    INDEX 01 00:00:00\n", "INDEX outside TRACK", ""},
      {"IndexAfterNewFile", file + track + file + "    INDEX 01 00:00:00\n", "INDEX outside TRACK", ""},
      {"EmptySheet", "", "no tracks in CUE", ""},
      {"OnlyFile", file, "no tracks in CUE", ""},
      {"FileWithoutTracks", file + track + file + file + track, "CUE file 2 has no tracks", ""},
      {"TrackPastFileEnd", file + track + "  TRACK 02 AUDIO\n    INDEX 01 00:00:11\n",
       "track 2 starts after the end of the file", ""},
      {"TrackAtFileEnd", file + track + "  TRACK 02 AUDIO\n    INDEX 01 00:00:10\n", "track 2 has no sectors", ""},
      {"TracksOutOfOrder", file + "  TRACK 01 MODE1/2048\n    INDEX 01 00:00:05\n" + "  TRACK 02 AUDIO\n    INDEX 01 00:00:02\n",
       "track 2 is out of order in its file", ""},
      {"Index00AfterIndex01", file + "  TRACK 01 AUDIO\n    INDEX 00 00:00:03\n    INDEX 01 00:00:02\n",
       "track 1 has INDEX 00 after INDEX 01", ""},
  };
}

class CueErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(CueErrors, FailsWithItsTextAndNoFileOpen) {
  const ErrorCase& c = GetParam();
  DiscTempFolder dir;
  ASSERT_TRUE(disc_fixture_write_sized(dir.file("ten.bin"), 10 * 2048));
  ASSERT_TRUE(disc_fixture_write_sized(dir.file("empty.bin"), 0));
  // On Linux fopen for reading can succeed on a folder, so the FolderAsBin case needs the parser
  // to do more than test for a null handle.
  std::filesystem::create_directory(dir.file("sub"));
  ASSERT_TRUE(disc_fixture_write_text(dir.file("disc.cue"), c.sheet));
  auto disc = std::make_unique<DiscImage>();
  // Taken after all the setup, so that any difference afterwards comes from cue_parse alone.
  // Several cases fail with one or more BIN files already open.
  const int fds = open_fd_count();
  EXPECT_EQ(cue_parse(disc.get(), dir.file("disc.cue").c_str()), -1);
  EXPECT_EQ(open_fd_count(), fds);
  // The folder's path is known only at run time, which is why the table carries a placeholder.
  EXPECT_EQ(std::string(disc->error), replace_all(c.error, "@DIR@", dir.path));
  EXPECT_EQ(std::string(disc->failed_path), replace_all(c.failed_path, "@DIR@", dir.path));
  // Only the reason is left in the record.
  EXPECT_EQ(disc->track_count, 0);
  EXPECT_EQ(disc->file_count, 0);
  EXPECT_EQ(disc->total_sectors, 0u);
  // A pointer left here to a closed file could be closed a second time by a later disc_close.
  EXPECT_EQ(disc->files[0], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, CueErrors, testing::ValuesIn(error_cases()),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.label; });

TEST(CueParse, MissingSheetNamesItsPath) {
  DiscTempFolder dir;
  auto disc = std::make_unique<DiscImage>();
  const std::string path = dir.file("none.cue");
  // The sheet's own path is reported in the same two fields as that of a missing BIN file.
  EXPECT_EQ(cue_parse(disc.get(), path.c_str()), -1);
  EXPECT_EQ(std::string(disc->error), "could not open " + path);
  EXPECT_EQ(std::string(disc->failed_path), path);
}

TEST(CueParse, ErrorTextIsCutAt599Characters) {
  DiscTempFolder dir;
  // The message would be 20 characters of prefix and 1007 of quoted line. The cut at 599 leaves
  // 579 characters of the line.
  const std::string line = "TRACK " + std::string(1000, '1') + "\n";
  ASSERT_TRUE(disc_fixture_write_sized(dir.file("a.bin"), 2048));
  ASSERT_TRUE(disc_fixture_write_text(dir.file("disc.cue"), "FILE a.bin BINARY\n" + line));
  auto disc = std::make_unique<DiscImage>();
  EXPECT_EQ(cue_parse(disc.get(), dir.file("disc.cue").c_str()), -1);
  EXPECT_EQ(std::strlen(disc->error), 599u);
  EXPECT_EQ(std::string(disc->error), ("invalid TRACK line: " + line).substr(0, 599));
}

// Which path a FILE line opens, for each way of naming it.
struct NameCase {
  std::string label;
  std::string file_line;  // "@DIR@" stands for the folder
  std::string on_disk;  // the BIN file made below the folder ("" none)
  bool opens;           // false: the parse must fail to open it
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class CueNames : public testing::TestWithParam<NameCase> {};

TEST_P(CueNames, OpensTheNamedFile) {
  const NameCase& c = GetParam();
  DiscTempFolder dir;
  // Both folders exist in every case, so a failure to open depends on the file name and not on a
  // missing folder.
  std::filesystem::create_directories(dir.file("Sub Dir/deeper"));
  if (!c.on_disk.empty()) {
    ASSERT_TRUE(disc_fixture_write_sized(dir.file(c.on_disk), 3 * 2048));
  }
  const std::string line = replace_all(c.file_line, "@DIR@", dir.path);
  // These sheets use CRLF line ends, which must not become part of a name, above all where the
  // name is the last thing on its line.
  ASSERT_TRUE(disc_fixture_write_text(dir.file("disc.cue"), line + "\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n"));
  auto disc = std::make_unique<DiscImage>();
  int rc = cue_parse(disc.get(), dir.file("disc.cue").c_str());
  if (!c.opens) {
    EXPECT_EQ(rc, -1);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // path open.
    EXPECT_EQ(std::string(disc->error).rfind("could not open ", 0), 0u) << disc->error;
    return;
  }
  ASSERT_EQ(rc, 0) << disc->error;
  EXPECT_EQ(disc->total_sectors, 3u);
  uint8_t user[2048];
  // A successful open is not enough: the sector stamp shows that the right bytes are reached
  // through the handle.
  ASSERT_EQ(disc_read_sector(disc.get(), 2, user), 0);
  EXPECT_EQ(disc_fixture_lba_of(user), 2u);  // the sized file's own sector 2
  disc_close(disc.get());
}

// On a case-sensitive file system the WindowsCase name matches no entry exactly at any level, so
// folders and file must each be found without regard to case. The two failing cases do have an
// a.bin beside the sheet, which shows that the parser does not fall back on just any file or on
// the last part of a path.
INSTANTIATE_TEST_SUITE_P(
    Cases, CueNames,
    testing::Values(NameCase{"QuotedWithSpaces", "FILE \"Sub Dir/a b.bin\" BINARY", "Sub Dir/a b.bin", true},
                    NameCase{"Unquoted", "FILE a.bin BINARY", "a.bin", true},
                    NameCase{"UnquotedAtLineEnd", "FILE a.bin", "a.bin", true},
                    NameCase{"Absolute", "FILE \"@DIR@/Sub Dir/a.bin\" BINARY", "Sub Dir/a.bin", true},
                    NameCase{"WindowsSeparators", "FILE \"Sub Dir\\deeper\\a.bin\" BINARY", "Sub Dir/deeper/a.bin", true},
                    NameCase{"WindowsCase", "FILE \"SUB DIR\\DEEPER\\Track 01.BIN\" BINARY",
                             "Sub Dir/deeper/track 01.bin", true},
                    NameCase{"CaseOnly", "FILE \"A.BIN\" BINARY", "a.bin", true},
                    NameCase{"WrongName", "FILE \"b.bin\" BINARY", "a.bin", false},
                    NameCase{"DriveLetterNotJoined", "FILE \"C:\\games\\a.bin\" BINARY", "a.bin", false}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.label; });

TEST(CueParse, DriveLetterAndRootNamesAreNotJoinedToTheFolder) {
  DiscTempFolder dir;
  for (const char* name : {"C:\\games\\a.bin", "\\games\\a.bin", "/nonexistent-quillrun/a.bin"}) {
    // The sheet has no TRACK line, yet the error is about the file, since a FILE line opens its
    // BIN as soon as it is read.
    ASSERT_TRUE(disc_fixture_write_text(dir.file("disc.cue"), std::string("FILE \"") + name + "\" BINARY\n"));
    auto disc = std::make_unique<DiscImage>();
    EXPECT_EQ(cue_parse(disc.get(), dir.file("disc.cue").c_str()), -1);
    // The name is reported as the sheet spells it, with its backslashes and without the folder in
    // front.
    EXPECT_EQ(std::string(disc->failed_path), name);
  }
}

TEST(CueParse, SheetWithoutFolderOpensNamesFromTheWorkingDirectory) {
  DiscTempFolder dir;
  ASSERT_TRUE(disc_fixture_write_sized(dir.file("a.bin"), 2048));
  // There is no INDEX line either: a track without one starts at the beginning of its file.
  ASSERT_TRUE(disc_fixture_write_text(dir.file("disc.cue"), "FILE a.bin BINARY\nTRACK 1 MODE1/2048\n"));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The working directory belongs to the whole process. Nothing between here and the change back
  // may return early, or later tests would run in a folder that is about to be deleted.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  auto disc = std::make_unique<DiscImage>();
  int rc = cue_parse(disc.get(), "disc.cue");
  // Restored before the results are checked, so that a failed parse cannot leave the process in
  // the temporary folder.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(rc, 0) << disc->error;
  EXPECT_EQ(disc->total_sectors, 1u);
  disc_close(disc.get());
}

TEST(CueParse, WindowsStyleSheetFromTheFixture) {
  DiscFixtureDesc desc;
  // The second track has two sectors between INDEX 00 and INDEX 01, so the layout total also
  // covers a pregap stored in the file.
  desc.tracks = {disc_fixture_track(kTrackMode1_2352, 4), disc_fixture_track(kTrackAudio, 2).with_index0(2)};
  desc.bin_folder = "Bins";
  desc.windows_names = true;
  desc.crlf = true;
  DiscFixture fx;
  ASSERT_TRUE(disc_fixture_write(desc, &fx));
  // Checks the fixture first: the sheet must really have upper case and backslashes where the
  // folder on disk is called Bins, or the parse below would prove nothing.
  ASSERT_NE(fx.cue_text.find("BINS\\DISC (TRACK 01).BIN"), std::string::npos) << fx.cue_text;
  auto disc = std::make_unique<DiscImage>();
  ASSERT_EQ(cue_parse(disc.get(), fx.cue_path.c_str()), 0) << disc->error;
  EXPECT_EQ(disc->total_sectors, fx.total_sectors);
  disc_close(disc.get());
}

// A FILE name past every limit fails cleanly instead of opening a cut-short path.
TEST(CueParse, OverlongNamesAreRefused) {
  DiscTempFolder dir;
  // 1020 characters fit the 1024 of failed_path until the folder is put in front, while 2000 are
  // too many by themselves.
  for (int length : {1020, 2000}) {
    const std::string name(length, 'n');
    ASSERT_TRUE(disc_fixture_write_text(dir.file("disc.cue"), "FILE \"" + name + "\" BINARY\nTRACK 1 AUDIO\n"));
    auto disc = std::make_unique<DiscImage>();
    EXPECT_EQ(cue_parse(disc.get(), dir.file("disc.cue").c_str()), -1);
    // Only the start is compared, because the rest of the path may be cut in the message.
    EXPECT_EQ(std::string(disc->error).rfind("could not open " + dir.path + "/", 0), 0u) << disc->error;
    EXPECT_LT(std::strlen(disc->failed_path), 1024u);
  }
}

TEST(DiscRead, BoundsOfAFile) {
  DiscTempFolder dir;
  // Three whole raw sectors and 100 bytes more, 7156 in all, so the end of the file is not on a
  // sector boundary.
  ASSERT_TRUE(disc_fixture_write_sized(dir.file("a.bin"), 2352 * 3 + 100));
  ASSERT_TRUE(disc_fixture_write_text(dir.file("disc.cue"), "FILE a.bin BINARY\nTRACK 1 MODE1/2352\nINDEX 1 00:00:00\n"));
  auto disc = std::make_unique<DiscImage>();
  ASSERT_EQ(cue_parse(disc.get(), dir.file("disc.cue").c_str()), 0) << disc->error;
  const uint64_t size = disc->file_sizes[0];
  ASSERT_EQ(size, 2352u * 3 + 100);
  uint8_t bytes[16];
  // Ten bytes from size - 10 end exactly on the last byte. The next line asks for one more and
  // must fail as a whole.
  EXPECT_EQ(disc_read(disc.get(), 0, size - 10, bytes, 10), 0);
  EXPECT_EQ(disc_read(disc.get(), 0, size - 10, bytes, 11), -1);
  // An offset equal to the size is allowed as long as no bytes are wanted.
  EXPECT_EQ(disc_read(disc.get(), 0, size, bytes, 0), 0);
  // Offset plus length would wrap to 1 here, and to 0 on the next line, and so look in range. The
  // bounds check must compare without forming that sum.
  EXPECT_EQ(disc_read(disc.get(), 0, UINT64_MAX, bytes, 2), -1);
  EXPECT_EQ(disc_read(disc.get(), 0, 1, bytes, UINT64_MAX), -1);
  // The sheet names one file, so index 1 is the first past the end. The negative index below
  // checks the other side.
  EXPECT_EQ(disc_read(disc.get(), 1, 0, bytes, 1), -1);
  EXPECT_EQ(disc_read(disc.get(), -1, 0, bytes, 1), -1);
  disc_close(disc.get());
}

TEST(DiscRead, SectorsOfEachTrackKind) {
  DiscFixtureDesc desc;
  // The two kinds of pregap differ: INDEX 00 gives sectors that exist in the BIN, while PREGAP
  // adds disc sectors with no bytes behind them. Later tracks must count both in their sector
  // numbers.
  desc.tracks = {disc_fixture_track(kTrackMode1_2048, 3), disc_fixture_track(kTrackAudio, 2).with_index0(2).in_same_file(),
                 disc_fixture_track(kTrackMode1_2352, 2).with_pregap(3)};
  DiscFixture fx;
  ASSERT_TRUE(disc_fixture_write(desc, &fx));
  auto disc = std::make_unique<DiscImage>();
  ASSERT_EQ(cue_parse(disc.get(), fx.cue_path.c_str()), 0) << disc->error;
  // 0-2 data, 3-4 pregap in the file, 5-6 audio, 7-9 PREGAP, 10-11 raw data.
  ASSERT_EQ(disc->total_sectors, 12u);
  uint8_t user[2048];
  // The first and last sector of each data track. Sector 10 follows 3 data, 2 pregap, 2 audio and
  // 3 PREGAP sectors.
  for (uint32_t lba : {0u, 2u, 10u, 11u}) {
    ASSERT_EQ(disc_read_sector(disc.get(), lba, user), 0) << lba;
    // The stamp is the sector number on the disc, so a track mapped to the wrong offset shows
    // which sector was really read.
    EXPECT_EQ(disc_fixture_lba_of(user), lba);
    uint8_t want[2048];
    disc_fixture_user_data(lba, want);
    // Raw sectors carry 16 bytes before the user data. A reader that did not skip them for the
    // 2352-byte track would fail here.
    EXPECT_EQ(std::memcmp(user, want, sizeof want), 0);
  }
  // The type plays no part: an audio sector reads its bytes past the first 16.
  ASSERT_EQ(disc_read_sector(disc.get(), 5, user), 0);
  uint8_t raw[2352];
  disc_fixture_audio(5, raw);
  // The 2048 bytes returned are bytes 16 to 2063 of the audio sector.
  EXPECT_EQ(std::memcmp(user, raw + 16, sizeof user), 0);
  // Pregaps (in the file or not) and the lead-out cannot be read.
  for (uint32_t lba : {3u, 4u, 7u, 9u, 12u, 0xFFFFFFFFu}) EXPECT_EQ(disc_read_sector(disc.get(), lba, user), -1) << lba;
  disc_close(disc.get());
}

TEST(DiscRead, PartialLastSectorIsLaidOutButNotReadable) {
  DiscTempFolder dir;
  // 4097 bytes are two whole sectors and one byte of a third.
  ASSERT_TRUE(disc_fixture_write_sized(dir.file("a.bin"), 2048 * 2 + 1));
  ASSERT_TRUE(disc_fixture_write_text(dir.file("disc.cue"), "FILE a.bin BINARY\nTRACK 1 MODE1/2048\n"));
  auto disc = std::make_unique<DiscImage>();
  ASSERT_EQ(cue_parse(disc.get(), dir.file("disc.cue").c_str()), 0) << disc->error;
  // The count is rounded up, so the single extra byte still adds a sector to the disc.
  EXPECT_EQ(disc->total_sectors, 3u);
  uint8_t user[2048];
  EXPECT_EQ(disc_read_sector(disc.get(), 1, user), 0);
  // Sector 2 would need bytes 4096 to 6143, but the file ends after 4097, and no partly filled
  // buffer is passed off as a success.
  EXPECT_EQ(disc_read_sector(disc.get(), 2, user), -1);
  disc_close(disc.get());
}

TEST(DiscImage, SetErrorTruncatesAndCloseLeavesNothingOpen) {
  auto disc = std::make_unique<DiscImage>();
  disc_set_error(disc.get(), "%s", std::string(1000, 'e').c_str());
  EXPECT_EQ(std::strlen(disc->error), 599u);

  DiscFixture fx;
  // This layout has 43 BIN files, enough for a handle missed by disc_close to stand out in the
  // count.
  ASSERT_TRUE(disc_fixture_write(disc_fixture_redump_layout(1, 1, 0), &fx));
  const int fds = open_fd_count();
  ASSERT_EQ(cue_parse(disc.get(), fx.cue_path.c_str()), 0) << disc->error;
  EXPECT_EQ(open_fd_count(), fds + 43);  // the BIN files stay open for the run
  disc_close(disc.get());
  // Back to the count from before the parse: each of the 43 handles is closed, and the sheet's own
  // is not left open either.
  EXPECT_EQ(open_fd_count(), fds);
  EXPECT_EQ(disc->file_count, 0);
}

TEST(FileOpenUtf8, OpensUtf8PathsAndRefusesMissingOnes) {
  DiscTempFolder dir;
  // A hex escape takes in every hex digit that follows it. These end properly because q, a space
  // and a dot are not hex digits; a letter from a to f in their place would change the byte.
  const std::string path = dir.file("s\xC3\xA9quence \xE6\x97\xA5.bin");
  FILE* f = file_open_utf8(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("hi", f);
  std::fclose(f);
  f = file_open_utf8(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The zeros supply the terminator for the string comparison, as fread adds none.
  char text[4] = {};
  // Asks for three bytes and gets two, which shows that nothing beyond the written text is in the
  // file.
  EXPECT_EQ(std::fread(text, 1, 3, f), 2u);
  EXPECT_STREQ(text, "hi");
  std::fclose(f);
  EXPECT_EQ(file_open_utf8(dir.file("none").c_str(), "rb"), nullptr);
  // A null path is answered with a null handle, so callers need no check before the call.
  EXPECT_EQ(file_open_utf8(nullptr, "rb"), nullptr);
}

// Random sheets from the grammar's own fragments and plain noise: never a crash
// or a hang, never a file left open, and every success keeps the layout's
// promises.
TEST(CueParse, RandomSheetsNeverBreakTheParser) {
  DiscTempFolder dir;
  // Forty raw sectors and a 7-byte remainder, so that some layouts end in a partial sector. b.bin
  // has only three sectors, which makes it easy for a random index to go past its end.
  ASSERT_TRUE(disc_fixture_write_sized(dir.file("a.bin"), 2352 * 40 + 7));
  ASSERT_TRUE(disc_fixture_write_sized(dir.file("b.bin"), 2048 * 3));
  ASSERT_TRUE(disc_fixture_write_sized(dir.file("empty.bin"), 0));
  // Besides valid lines there are truncated ones, seconds out of range, a negative minute, and
  // numbers just past the 32-bit signed and unsigned limits. Joined at random, they also form
  // lines that no single fragment contains.
  const std::vector<std::string> fragments = {
      "FILE \"a.bin\" BINARY", "FILE b.bin", "file \"B.BIN\"", "FILE \"empty.bin\"", "FILE \"gone.bin\"", "FILE",
      "FILE \"", "TRACK 01 AUDIO", "track 2 mode1/2048", "TRACK 03 MODE1/2352", "TRACK 04 MODE2/2352", "TRACK",
      "TRACK x", "INDEX 00 00:00:00", "INDEX 01 00:00:05", "INDEX 01 00:02:00", "INDEX 00 00:01:10", "INDEX 01 99:59:74",
      "INDEX 01 00:00:3", "INDEX 7 00:00:00", "INDEX 01 00:60:00", "INDEX", "PREGAP 00:02:00", "PREGAP 00:00:01",
      "PREGAP 99:59:74", "PREGAP -1:00:00", "PREGAP", "REM", "FLAGS DCP", "\"", " ", "\t", ":", "00:00:", "\xFF\xFE",
      "2147483648", "-", "INDEX 01 4294967296:00:00", "  ", "\r"};
  // The standard fixes the output of mt19937 for a given seed, so each run makes the same sheets
  // and a failing round can be repeated. Taking the remainder keeps it so, whereas the standard
  // distributions may differ between libraries.
  std::mt19937 random(1234);
  const int fds = open_fd_count();
  std::string path = dir.file("fuzz.cue");
  // One record serves all rounds, so each parse must also cope with what an earlier failure or a
  // closed disc left in it.
  auto disc = std::make_unique<DiscImage>();
  int successes = 0;
  // Gives a time from 0 up to and including most frames. There are 75 frames to a second and 4500
  // to a minute: 200 frames become 00:02:50.
  auto time = [&](uint32_t most) {
    uint32_t t = static_cast<uint32_t>(random() % (most + 1));
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", t / 4500, t / 75 % 60, t % 75);
    return std::string(text);
  };
  for (int round = 0; round < 3000; round++) {
    std::string sheet;
    // Half the sheets are well formed apart from their numbers, so that many
    // reach the layout.
    if (round % 2 == 0) {
      const char* types[] = {"AUDIO", "MODE1/2048", "MODE1/2352"};
      int files = 1 + static_cast<int>(random() % 3);
      for (int f = 0; f < files; f++) {
        sheet += random() % 2 ? "FILE \"a.bin\" BINARY\n" : "FILE b.bin BINARY\n";
        int tracks = 1 + static_cast<int>(random() % 3);
        for (int t = 0; t < tracks; t++) {
          sheet += std::string("TRACK 01 ") + types[random() % 3] + "\n";
          // Optional lines appear in a third of the tracks. INDEX 00 may fall after INDEX 01 and
          // either may pass the end of b.bin, so these sheets meet the layout's errors as well as
          // its successes.
          if (random() % 3 == 0) sheet += "PREGAP " + time(200) + "\n";
          if (random() % 3 == 0) sheet += "INDEX 00 " + time(30) + "\n";
          sheet += "INDEX 01 " + time(40) + "\n";
        }
      }
    }
    // Well-formed sheets get at most one line of noise, the others consist of 1 to 12 such lines.
    int lines = round % 2 == 0 ? static_cast<int>(random() % 2) : 1 + static_cast<int>(random() % 12);
    for (int l = 0; l < lines; l++) {
      int words = 1 + static_cast<int>(random() % 3);
      for (int w = 0; w < words; w++) {
        if (random() % 8 == 0) {
          // Any byte value can come up, including zero and a line feed in the middle of a line.
          sheet += static_cast<char>(random() % 256);
        } else {
          sheet += fragments[random() % fragments.size()];
        }
      }
      sheet += random() % 4 == 0 ? "\r\n" : "\n";
    }
    // About one sheet in fifty ends in 1000 to 2999 characters with no line end, which tests both
    // long lines and a missing last newline.
    if (random() % 50 == 0) sheet += std::string(1000 + random() % 2000, 'Q');
    ASSERT_TRUE(disc_fixture_write_text(path, sheet));
    if (cue_parse(disc.get(), path.c_str()) == 0) {
      successes++;
      ASSERT_GT(disc->track_count, 0);
      for (int i = 0; i < disc->track_count; i++) {
        const DiscTrack& t = disc->tracks[i];
        // Both ends are inclusive, so equal values mean a track of one sector, and an empty track
        // is never reported as a success.
        ASSERT_LE(t.first_sector, t.last_sector) << sheet;
        if (i > 0) {
          // A track begins at its INDEX 00 where it has one. That start must lie beyond the
          // previous track's last sector, so no sector belongs to two tracks.
          ASSERT_GT(t.has_index0 ? t.index0_sector : t.first_sector, disc->tracks[i - 1].last_sector) << sheet;
        }
        // The byte just past the track's last sector. The count is widened before the
        // multiplication so that the product cannot wrap in 32 bits.
        const uint64_t end = t.file_offset + uint64_t{t.last_sector - t.first_sector + 1} * t.sector_size;
        // Only the start of the last sector has to be inside the file, because a partial sector
        // counts. In a.bin the 41st raw sector starts at 94080, below the size of 94087.
        ASSERT_LT(end - t.sector_size, disc->file_sizes[t.file_index]) << sheet;
      }
      // Sectors are numbered from 0, so the disc's length is one more than the last sector, with
      // nothing added after the last track.
      ASSERT_EQ(disc->total_sectors, disc->tracks[disc->track_count - 1].last_sector + 1);
      // Must come before the descriptor count below, as a successful parse keeps its BIN files
      // open.
      disc_close(disc.get());
    } else {
      // A failure must always come with a reason, whichever path the parser took out.
      ASSERT_NE(disc->error[0], '\0');
    }
    // Checked in every round, so a leak is reported with the very sheet that caused it.
    ASSERT_EQ(open_fd_count(), fds) << sheet;
  }
  // The layout checks run only on sheets that parse. Without this bound, a change that made nearly
  // all of them fail would let the test pass while checking almost nothing.
  EXPECT_GT(successes, 100);  // the generator does reach the layout
}

}  // namespace
