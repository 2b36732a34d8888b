/*
 * Checks how card images are loaded into a console and how setup fails when a file is missing. The
 * load tests pass byte buffers to rom_load on blank consoles, then inspect the size, checksum,
 * padding and bank table it leaves. The file tests go through rom_load_file and console_setup with
 * absent or empty files, checking the return code and, for setup, the exact text on stderr.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_setup.h"
#include "tests/support/console_fixture.h"

namespace {

// Consoles are large; tests keep them off the stack.
TEST(RomLoad, Crc32OfLoadedBytesOnly) {
  ConsolePtr console = console_fixture_blank();
  const uint8_t abc[3] = {'a', 'b', 'c'};
  ASSERT_EQ(rom_load(console.get(), abc, 3), 0);
  // The standard CRC-32 of "abc": the 0xFF padding that fills the rest of the 8 KiB page is not
  // counted.
  EXPECT_EQ(console->rom_crc32, 0x352441C2u);
  EXPECT_EQ(console->rom_size, 3u);
  EXPECT_EQ(console->rom[3], 0xFF);
  EXPECT_EQ(console->rom[8191], 0xFF);
}

TEST(RomLoad, SizesAndHeader) {
  struct Case {
    uint64_t size;
    int result;
    uint64_t loaded;
    // The size limit applies after the 512-byte header is dropped, so 1,049,088 bytes load while
    // 1,048,577 do not.
    uint8_t first;  // first byte kept: 0 = from offset 0, 1 = from offset 512
  } cases[] = {
      {262656, 0, 262144, 1},    // 256 KiB + a copier header
      {262145, 0, 262145, 0},    // odd size keeps every byte
      {1048576, 0, 1048576, 0},  // exactly 1 MiB
      {1048577, -1, 0, 0},       // one byte too many
      {1049088, 0, 1048576, 1},  // 1 MiB + header
      {512, -1, 0, 0},           // only a header
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.size);
    // Each byte holds its 512-byte block number, so rom[0] reads 1 if a header was skipped and 0
    // if not.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 512);
    ConsolePtr console = console_fixture_blank();
    // A one-byte image goes in first, so a refused load that changed anything would show.
    const uint8_t marker[1] = {0x42};
    ASSERT_EQ(rom_load(console.get(), marker, 1), 0);
    int result = rom_load(console.get(), bytes.data(), bytes.size());
    EXPECT_EQ(result, c.result) << c.size;
    if (c.result == 0) {
      EXPECT_EQ(console->rom_size, c.loaded) << c.size;
      EXPECT_EQ(console->rom[0], c.first) << c.size;
      if (c.size == 262145) {
        // 262,145 bytes reach one byte into a 33rd page; 33 x 8192 - 1 = 270,335 is that page's
        // last byte, which must be padding.
        EXPECT_EQ(console->rom[270335], 0xFF);
      }
    } else {
      // A refused image leaves the console as it was.
      EXPECT_EQ(console->rom_size, 1u) << c.size;
      EXPECT_EQ(console->rom[0], 0x42) << c.size;
    }
  }
}

TEST(RomLoad, Mirroring) {
  struct Case {
    uint32_t pages;
    uint32_t bank;
    uint32_t page;
  } cases[] = {
      {48, 0x40, 0x20}, {48, 0x50, 0x20}, {48, 0x20, 0x00}, {48, 0x1F, 0x1F},
      {64, 0x20, 0x20}, {64, 0x40, 0x20}, {64, 0x60, 0x20}, {64, 0x7F, 0x3F},
      {96, 0x3F, 0x3F}, {96, 0x40, 0x40}, {96, 0x60, 0x40}, {96, 0x7F, 0x5F},
      {32, 0x20, 0x00}, {32, 0x7F, 0x1F}, {3, 0x7F, 0x7F % 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.pages * 8192);
    // Each page starts with its own number, so one read through rom_pages tells which page a bank
    // maps to.
    for (uint32_t p = 0; p < c.pages; ++p) bytes[p * 8192] = static_cast<uint8_t>(p);
    ConsolePtr console = console_fixture_blank();
    ASSERT_EQ(rom_load(console.get(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(console->rom_pages[c.bank][0], c.page) << c.pages << " pages, bank " << c.bank;
  }
}

TEST(RomLoad, FileErrors) {
  ConsolePtr console = console_fixture_blank();
  EXPECT_EQ(rom_load_file(console.get(), "/nonexistent/quillrun.pce"), -1);
  std::string empty = ::testing::TempDir() + "quillrun_empty.pce";
  std::FILE* f = std::fopen(empty.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_EQ(rom_load_file(console.get(), empty.c_str()), -1);
  std::remove(empty.c_str());
}

TEST(ConsoleSetup, MissingBiosFileMessage) {
  ConsolePtr console = console_fixture_blank();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(console_setup(console.get(), "/nonexistent/bios.pce", "/nonexistent/game.cue"), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "could not load the BIOS /nonexistent/bios.pce\n");
}

TEST(ConsoleSetup, MissingCueMessageKeepsSyntheticRom) {
  ConsolePtr console = console_fixture_blank();
  ::testing::internal::CaptureStderr();
  // A null BIOS path selects the synthetic ROM, which stays loaded at 256 KiB after the disc fails
  // to open.
  EXPECT_EQ(console_setup(console.get(), nullptr, "/nonexistent/game.cue"), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "could not open the CD /nonexistent/game.cue: could not open /nonexistent/game.cue\n");
  EXPECT_EQ(console->rom_size, 262144u);
  EXPECT_EQ(console->cd_unit, nullptr);
}

}  // namespace
