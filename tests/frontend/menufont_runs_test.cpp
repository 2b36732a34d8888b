// The menu font in whole runs: "menu_font.bin" beside the settings file at
// start-up, the game thread's copy from video memory every 30 frames, and
// the shipped build that knows no digest. The padfont card image writes its
// block into video memory at frame 40.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "console/console_setup.h"
#include "tests/frontend/menufont_fixture.h"
#include "tests/frontend/startup_test_run.h"
#include "tests/frontend/window_demo_disc.h"
#include "tests/support/disc_fixture.h"

namespace {

constexpr const char* kCopiedLine = "Menu font copied from the game to ";
constexpr const char* kNoDigestLine =
    "Menu font: this build has no reference digest of the game's font; the menu uses its built-in letters.";

class MenuFontRuns : public testing::Test {
 protected:
  void SetUp() override {
    menufont_reset_for_test();
    menufont_set_digest_for_test(crc32(block_.data(), block_.size()), 1);
  }
  void TearDown() override {
    menufont_reset_for_test();
    menufont_set_digest_for_test(0, 0);
  }
  // A fresh start of the program: the font of an earlier run is forgotten.
  StartupRun run(int frames) {
    menufont_reset_for_test();
    return startup_run_words({"--turbo", "--frames", std::to_string(frames), "--config", folder_.file("q.ini"),
                              program_path("padfont.bin")});
  }
  std::string font_path() const { return folder_.file("menu_font.bin"); }

  MenuFontBlock block_ = menufont_padfont_block();
  DiscTempFolder folder_;
};

TEST_F(MenuFontRuns, ThreadedCopiedOnceFromTheGameAndReadAtTheNextStart) {
  // At frame 30 the block is not in video memory yet; the next try is at 60.
  StartupRun early = run(45);
  EXPECT_EQ(early.code, 0) << early.err;
  EXPECT_EQ(window_count(early.out, kCopiedLine), 0) << early.out;
  EXPECT_FALSE(std::filesystem::exists(font_path()));
  EXPECT_EQ(early.out.find(kNoDigestLine), std::string::npos);

  StartupRun copied = run(100);
  EXPECT_EQ(window_count(copied.out, kCopiedLine), 1) << copied.out;
  EXPECT_TRUE(has_line(copied.out, kCopiedLine + font_path() + ".")) << copied.out;
  EXPECT_EQ(menufont_read_file(font_path()), std::vector<uint8_t>(block_.begin(), block_.end()));

  // The next start takes the file: no copy is wanted any more.
  StartupRun next = run(70);
  EXPECT_EQ(window_count(next.out, kCopiedLine), 0) << next.out;
  EXPECT_EQ(menufont_loaded(), 1);
}

TEST_F(MenuFontRuns, ThreadedFileSizesAndAChangedByte) {
  struct Case {
    const char* what;
    size_t size;
    int flip;  // a byte to change, -1 none
    bool accepted_at_start;
  };
  const Case cases[] = {
      {"1,279 bytes: ignored", 1279, -1, false},
      {"1,281 bytes: the first 1,280 count", 1281, -1, true},
      {"one byte changed: refused", 1280, 17, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(block_.begin(), block_.end());
    bytes.resize(c.size, 0x77);
    if (c.flip >= 0) bytes[c.flip] ^= 0x10;
    menufont_write_file(font_path(), bytes.data(), bytes.size());
    StartupRun r = run(70);
    EXPECT_EQ(r.code, 0) << r.err;
    // A file that was not taken leaves the copy wanted, and the copy replaces it.
    EXPECT_EQ(window_count(r.out, kCopiedLine), c.accepted_at_start ? 0 : 1) << r.out;
    const std::vector<uint8_t> now = menufont_read_file(font_path());
    if (c.accepted_at_start) {
      EXPECT_EQ(now, bytes);  // not rewritten
    } else {
      EXPECT_EQ(now, std::vector<uint8_t>(block_.begin(), block_.end()));
    }
  }
}

TEST_F(MenuFontRuns, ThreadedWithoutADigestNothingIsReadCopiedOrWritten) {
  menufont_set_digest_for_test(0, 0);
  if (kMenuFontDigest.known) GTEST_SKIP() << "this build carries the game font's digest";
  // A good file beside the settings stays unread.
  DiscTempFolder other;
  menufont_write_file(other.file("menu_font.bin"), block_.data(), block_.size());
  menufont_reset_for_test();
  StartupRun r = startup_run_words(
      {"--turbo", "--frames", "70", "--config", other.file("q.ini"), program_path("padfont.bin")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(window_count(r.out, kNoDigestLine), 1) << r.out;
  EXPECT_EQ(window_count(r.out, kCopiedLine), 0) << r.out;
  EXPECT_EQ(menufont_loaded(), 0);
  // No file appears where none was.
  StartupRun fresh = run(70);
  EXPECT_EQ(window_count(fresh.out, kNoDigestLine), 1) << fresh.out;
  EXPECT_FALSE(std::filesystem::exists(font_path()));
  // Without a game there is no font to speak of.
  StartupRun none = startup_run_words({"/no/such/game.pce", "--frames", "1"});
  EXPECT_EQ(none.out.find(kNoDigestLine), std::string::npos) << none.out;
}

TEST(MenuFontHeadless, FontBlockPrintsTheCrcOfTheCopiersBlock) {
  const MenuFontBlock block = menufont_padfont_block();
  char want[64];
  std::snprintf(want, sizeof want, "menu font block at frame 45: CRC-32 %08X\n", crc32(block.data(), block.size()));
  const std::string command =
      std::string(QUILLRUN_BINARY_DIR) + "/quillrun_headless --font-block 45 --rom " + program_path("padfont.bin");
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out.rfind(want, 0), 0u) << out;
  // Tile 1 holds the words 16..31: row r has plane 0 = 16 + r and plane 2 =
  // 24 + r, so row 0 is colours 5 and 4 at pixels 3 and 4.
  EXPECT_NE(out.find("tile 1 '1'\n  ...54...\n  ...54..5\n"), std::string::npos) << out.substr(0, 400);
  EXPECT_NE(out.find("tile 39 '>'\n"), std::string::npos);
}

}  // namespace
