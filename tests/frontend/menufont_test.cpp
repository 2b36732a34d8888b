// The menu font: glyph lookup before and after a game font, the digest check,
// the block taken from video memory and the saved file; a reader drawing
// while another thread accepts a block.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "console/console_setup.h"
#include "frontend/menufont.h"
#include "frontend/menufont_glyphs.h"
#include "tests/frontend/menufont_fixture.h"
#include "tests/support/disc_fixture.h"

namespace {

using Rows = std::array<uint8_t, 8>;

// The rows start as 0xAA, so a lookup that left them unwritten could not pass for the blank glyph
// that some checks expect.
Rows glyph(int c, int* found = nullptr) {
  Rows rows;
  rows.fill(0xAA);
  const int got = menufont_find_glyph(c, rows.data());
  if (found != nullptr) *found = got;
  return rows;
}

// Linear search by character. A character missing from the table records a failure and gives blank
// rows, so the calling test runs on instead of reading past the table.
Rows builtin(const BuiltinGlyph* table, int count, char c) {
  for (int i = 0; i < count; ++i) {
    if (table[i].character == c) {
      Rows rows;
      std::memcpy(rows.data(), table[i].rows, 8);
      return rows;
    }
  }
  ADD_FAILURE() << "no built-in glyph for " << c;
  return Rows{};
}

Rows fallback(char c) { return builtin(kFallbackGlyphs, kFallbackGlyphCount, c); }
Rows punctuation(char c) { return builtin(kPunctuationGlyphs, kPunctuationGlyphCount, c); }

class MenuFontTest : public testing::Test {
 protected:
  // The loaded font and the expected digest outlive a single test, so both are set here and
  // cleared again in TearDown. The digest is the fixture's own CRC-32, which makes the fixture the
  // one block these tests can load.
  void SetUp() override {
    menufont_reset_for_test();
    menufont_set_digest_for_test(crc32(fixture_.data(), fixture_.size()), 1);
  }
  void TearDown() override {
    menufont_reset_for_test();
    menufont_set_digest_for_test(0, 0);
  }
  MenuFontBlock fixture_ = menufont_fixture_block();
};

TEST_F(MenuFontTest, BuiltInTablesHoldThePartsCharacters) {
  const char* punct = "%?[-!].,=+';<(_>)&";
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:/";
  for (int i = 0; i < kPunctuationGlyphCount; ++i) EXPECT_EQ(kPunctuationGlyphs[i].character, punct[i]);
  for (int i = 0; i < kFallbackGlyphCount; ++i) EXPECT_EQ(kFallbackGlyphs[i].character, letters[i]);
  // A few rows read back from the tables.
  EXPECT_EQ(punctuation('&'), (Rows{0x38, 0x6C, 0x6C, 0x38, 0x76, 0xDC, 0x76, 0x00}));
  EXPECT_EQ(punctuation(','), (Rows{0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x18, 0x30}));
  EXPECT_EQ(fallback('Q'), (Rows{0x7C, 0xC6, 0xC6, 0xC6, 0xD6, 0xCC, 0x76, 0x00}));
  EXPECT_EQ(fallback('/'), (Rows{0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x00, 0x00}));
}

TEST_F(MenuFontTest, GlyphsBeforeAndAfterTheGameFont) {
  int found = -1;
  EXPECT_EQ(glyph(' ', &found), Rows{});
  EXPECT_EQ(found, 0);
  // Neither built-in table holds '~', so it comes back blank with found 0, just as the space does.
  EXPECT_EQ(glyph('~', &found), Rows{});
  EXPECT_EQ(found, 0);
  EXPECT_EQ(glyph('0'), fallback('0'));
  EXPECT_EQ(glyph('q'), glyph('Q'));
  Rows cursor;
  // The cursor has no built-in shape: the call returns 0 and must still clear the rows, since the
  // array is uninitialised here.
  EXPECT_EQ(menufont_cursor_rows(cursor.data()), 0);
  EXPECT_EQ(cursor, Rows{});

  ASSERT_EQ(menufont_accept(fixture_.data()), 1);
  EXPECT_EQ(menufont_loaded(), 1);
  // Every character of the game font reads its own tile; 15 is not used.
  const char* by_tile = "0123456789:/ABC DEFGHIJKLMNOPQRSTUVWXYZ";
  for (int tile = 0; tile < 39; ++tile) {
    if (by_tile[tile] == ' ') continue;
    SCOPED_TRACE(by_tile[tile]);
    // The expected rows are the OR of all four planes. Z, tile 38, has ink 0x27 in row 0, stored
    // as 0x03, 0x04, 0x20 and 0x00, so a lookup that read fewer planes would differ.
    EXPECT_EQ(glyph(by_tile[tile], &found), menufont_fixture_rows(fixture_, tile));
    EXPECT_EQ(found, 1);
  }
  // Lower case shares the capital's tile. A to C are tiles 12 to 14 and D follows the gap at 15,
  // so it is 16.
  EXPECT_EQ(glyph('d'), menufont_fixture_rows(fixture_, 16));
  EXPECT_EQ(glyph('z'), glyph('Z'));
  // The game font has no tile for these characters, so the built-in shapes stay in use after it is
  // loaded.
  EXPECT_EQ(glyph('%'), punctuation('%'));
  EXPECT_EQ(glyph('?'), punctuation('?'));
  EXPECT_EQ(glyph(' ', &found), Rows{});
  EXPECT_EQ(found, 0);
  EXPECT_EQ(menufont_cursor_rows(cursor.data()), 1);
  EXPECT_EQ(cursor, menufont_fixture_rows(fixture_, kMenuFontCursorTile));
}

TEST_F(MenuFontTest, OnlyTheExpectedDigestIsAccepted) {
  MenuFontBlock changed = fixture_;
  // Byte 700 lies in tile 21 (21 * 32 = 672), far from the '0' looked up below; one flipped bit
  // anywhere must refuse the whole block.
  changed[700] ^= 0x01;
  EXPECT_EQ(menufont_accept(changed.data()), 0);
  EXPECT_EQ(menufont_loaded(), 0);
  EXPECT_EQ(glyph('0'), fallback('0'));
  // The shipped table knows no digest: nothing is accepted.
  menufont_set_digest_for_test(0, 0);
  // Clearing the test digest brings back the compiled-in one, so this check holds whether or not
  // the build carries a digest.
  EXPECT_EQ(menufont_digest_known(), kMenuFontDigest.known);
  if (!kMenuFontDigest.known) {
    EXPECT_EQ(menufont_accept(fixture_.data()), 0);
  }
  menufont_set_digest_for_test(crc32(fixture_.data(), fixture_.size()), 1);
  EXPECT_EQ(menufont_accept(fixture_.data()), 1);
  // A loaded font stays as it is.
  EXPECT_EQ(menufont_accept(changed.data()), 0);
  EXPECT_EQ(glyph('0'), menufont_fixture_rows(fixture_, 0));
}

TEST_F(MenuFontTest, SaveWritesTheGlyphsOnlyOnceLoaded) {
  DiscTempFolder folder;
  const std::string path = folder.file("menu_font.bin");
  EXPECT_EQ(menufont_save(path.c_str()), -1);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(menufont_accept(fixture_.data()), 1);
  // Missing folders are not created. The failed save leaves the font loaded, so the next one
  // succeeds.
  EXPECT_EQ(menufont_save(folder.file("no/such/folder/menu_font.bin").c_str()), -1);
  ASSERT_EQ(menufont_save(path.c_str()), 0);
  EXPECT_EQ(menufont_read_file(path), std::vector<uint8_t>(fixture_.begin(), fixture_.end()));
}

TEST(MenuFontBlock, TakenFromTheTwoVramAreas) {
  std::vector<uint16_t> vram(0x8000);
  // Multiplying by 3 modulo 65536 keeps all 32768 words distinct, so a word from a wrong address
  // shows. Word $1C10 holds 7184 * 3 + 1 = 0x5431, giving bytes 0x31 and 0x54.
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint16_t>(i * 3 + 1);
  MenuFontBlock block;
  menufont_block_from_vram(vram.data(), block.data());
  // Word $1C10 first, low byte first; the 625th word is $1F80.
  EXPECT_EQ(block[0], static_cast<uint8_t>(vram[0x1C10]));
  EXPECT_EQ(block[1], static_cast<uint8_t>(vram[0x1C10] >> 8));
  // The first area is 624 words, 39 tiles of 16, and ends at $1E7F. Its last word starts at byte
  // 1246, and the second area supplies the final 16 words from byte 1248.
  EXPECT_EQ(block[1246], static_cast<uint8_t>(vram[0x1C10 + 623]));
  EXPECT_EQ(block[1248], static_cast<uint8_t>(vram[0x1F80]));
  EXPECT_EQ(block[1279], static_cast<uint8_t>(vram[0x1F8F] >> 8));
}

// The game thread accepts a block while the window and prep threads draw.
TEST_F(MenuFontTest, ThreadedGlyphsWhileABlockIsAccepted) {
  const Rows before = fallback('0');
  const Rows after = menufont_fixture_rows(fixture_, 0);
  std::atomic<int> go{0};
  std::atomic<int> mixed{0};
  std::atomic<int> saw_new{0};
  std::thread reader([&] {
    // Holds the reader until the main thread is about to accept, so that lookups and the change
    // can overlap.
    while (go.load() == 0) {
    }
    // Both limits end the loop even if the new glyph is never seen; the lookup after the join
    // checks that it arrived.
    for (int i = 0; i < 200000 && saw_new.load() < 1000; ++i) {
      const Rows rows = glyph('0');
      if (rows == after) {
        saw_new.fetch_add(1);
      } else if (rows != before) {
        // Rows that are neither the whole old glyph nor the whole new one mean the lookup caught a
        // half-changed font.
        mixed.fetch_add(1);
      }
    }
  });
  go.store(1);
  // EXPECT rather than ASSERT: returning early would destroy a joinable std::thread, which
  // terminates the program.
  EXPECT_EQ(menufont_accept(fixture_.data()), 1);
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_EQ(glyph('0'), after);
}

}  // namespace
