// cd_toc, cd_play, cd_pause, cd_fade and the error path through the BIOS on
// fixture discs: the answers the game sees and the commands the drive gets.
#include <gtest/gtest.h>

#include <vector>

#include "bios/cd_ops.h"
#include "tests/bios/cd_console.h"

namespace {

constexpr uint16_t kCdPlay = 0xE012;
constexpr uint16_t kCdPause = 0xE018;
constexpr uint16_t kCdFade = 0xE02D;
constexpr uint16_t kCdToc = 0xF00A;

// Every command the drive executes, as it executes it. A selection that
// finds the drive still busy (a play keeps it so) clears the bus with a
// one-byte $FF command first; those are counted apart.
std::vector<std::vector<uint8_t>> g_commands;
int g_bus_clears = 0;
uint32_t g_last_count = 0;
void record_commands(Console* console, int phase) {
  if (phase != 1) return;
  const ScsiController& d = console->cd_unit->scsi;
  if (g_last_count != 0 && d.command_count == 0) {
    if (d.command[0] == 0xFF) {
      ++g_bus_clears;
    } else {
      g_commands.emplace_back(d.command, d.command + 10);
    }
  }
  g_last_count = d.command_count;
}

uint8_t bcd(uint32_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }
std::vector<uint8_t> msf(uint32_t lba) {
  const uint32_t f = lba + 150;
  return {bcd(f / 75 / 60), bcd(f / 75 % 60), bcd(f % 75)};
}

class CdToc43 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(disc_fixture_write(disc_fixture_redump_layout(30, 20, 150), &disc_));
    console_ = cd_console_make(disc_);
    ASSERT_NE(console_, nullptr);
  }
  DiscFixture disc_;
  ConsolePtr console_;
};

TEST_F(CdToc43, AnswersForTracksAndLeadOut) {
  Console* k = console_.get();
  const uint32_t total = k->disc->total_sectors;
  const std::vector<uint8_t> lead = msf(total);
  const std::vector<uint8_t> track2 = msf(disc_.layout[1].first_sector);
  const std::vector<uint8_t> track3 = msf(disc_.layout[2].first_sector);
  struct Case {
    uint8_t type, track;
    std::vector<uint8_t> answer;
  } cases[] = {
      {0, 0, {0x01, 0x43, 0x00, 0x00}},
      {1, 0, {lead[0], lead[1], lead[2], 0x00}},
      {2, 0x02, {track2[0], track2[1], track2[2], 0x04}},  // data track
      {2, 0x03, {track3[0], track3[1], track3[2], 0x00}},  // audio track
  };
  for (const Case& c : cases) {
    const uint8_t args[8] = {c.type, c.track, 0x00, 0x30, 0x11, 0x22, 0x33, 0x44};
    cd_set_args(k, args);
    ASSERT_TRUE(cd_call(k, kCdToc).returned);
    EXPECT_EQ(k->cpu.a, 0);
    EXPECT_EQ(std::vector<uint8_t>(k->work_ram + 0x1000, k->work_ram + 0x1004), c.answer) << int(c.type);
    // The argument bytes come back as the caller gave them.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(cd_ram_byte(k, kBiosArgs + i), args[i]) << i;
  }
}

TEST_F(CdToc43, PlayAndSearchSendTheCommandBytes) {
  Console* k = console_.get();
  // The boot sequence leaves the lead-out here; 45:00:00 ends the play at 44:59:74.
  cd_ram_byte(k, kBiosCdLeadOut) = 0x45;
  cd_ram_byte(k, kBiosCdLeadOut + 1) = 0x00;
  cd_ram_byte(k, kBiosCdLeadOut + 2) = 0x00;
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char* what;
    uint8_t args[8];
    std::vector<Bytes> commands;
  } cases[] = {
      {"sector to sector, play once",
       {0x00, 0x01, 0x90, 0x00, 0x00, 0x02, 0x00, 0x03},
       {{0xD8, 0, 0, 0x00, 0x01, 0x90, 0, 0, 0, 0x00}, {0xD9, 3, 0, 0x00, 0x02, 0x00, 0, 0, 0, 0x00}}},
      {"MSF to track, repeat",
       {0x00, 0x02, 0x10, 0x40, 0x05, 0x77, 0x66, 0x81},
       {{0xD8, 0, 0x00, 0x02, 0x10, 0, 0, 0, 0, 0x40}, {0xD9, 1, 0x05, 0, 0, 0, 0, 0, 0, 0x80}}},
      {"track to lead-out, play once with status",
       {0x03, 0x55, 0x66, 0x80, 0x00, 0x00, 0x00, 0xC2},
       {{0xD8, 0, 0x03, 0, 0, 0, 0, 0, 0, 0x80}, {0xD9, 2, 0x44, 0x59, 0x74, 0, 0, 0, 0, 0x40}}},
      {"no search, MSF end",
       {0x00, 0x00, 0x00, 0xC0, 0x00, 0x03, 0x00, 0x43},
       {{0xD9, 3, 0x00, 0x03, 0x00, 0, 0, 0, 0, 0x40}}},
      {"search only, sector number",
       {0x00, 0x00, 0x20, 0x01, 0x00, 0x00, 0x00, 0x00},
       {{0xD8, 0, 0, 0x00, 0x00, 0x20, 0, 0, 0, 0x00}}},
  };
  k->step_hook = record_commands;
  g_bus_clears = 0;
  for (const Case& c : cases) {
    g_commands.clear();
    g_last_count = 0;
    cd_set_args(k, c.args);
    ASSERT_TRUE(cd_call(k, kCdPlay).returned) << c.what;
    EXPECT_EQ(k->cpu.a, 0) << c.what;
    EXPECT_EQ(g_commands, c.commands) << c.what;
  }
  // After the repeat and the play-once-with-status the drive was still busy.
  EXPECT_EQ(g_bus_clears, 2);
  // The last play mode that went without a status read now: 2.
  EXPECT_EQ(cd_ram_byte(k, 0x229C), 2);
  k->step_hook = nullptr;
}

TEST_F(CdToc43, PauseOnlyWhilePlaying) {
  Console* k = console_.get();
  k->step_hook = record_commands;
  g_commands.clear();
  g_last_count = 0;
  // Idle drive: the subcode's first byte is not 0, so no PAUSE goes out.
  ASSERT_TRUE(cd_call(k, kCdPause).returned);
  EXPECT_EQ(k->cpu.a, 0);
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0][0], 0xDD);
  // Playing track 3 (search with play, then play once): now it pauses.
  cd_set_args(k, {0x03, 0, 0, 0x80, 0x04, 0, 0, 0x83});
  ASSERT_TRUE(cd_call(k, kCdPlay).returned);
  // Let the search's start delay run out.
  for (int i = 0; i < 2000000 && k->cd_unit->scsi.phase != kScsiPhaseBusFree; ++i) console_step(k);
  g_commands.clear();
  ASSERT_TRUE(cd_call(k, kCdPause).returned);
  EXPECT_EQ(k->cpu.a, 0);
  ASSERT_EQ(g_commands.size(), 2u);
  EXPECT_EQ(g_commands[1][0], 0xDA);
  EXPECT_EQ(k->cd_unit->cdda.state, 2u);
  k->step_hook = nullptr;
}

TEST_F(CdToc43, FadeWritesTheLowFourBits) {
  Console* k = console_.get();
  k->cpu.a = 0xFC;
  const CdCallResult r = cd_call(k, kCdFade, 5);
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(k->cpu.a, 0x0C);
  EXPECT_EQ(k->cd_unit->fade_reg, 0x0C);
  EXPECT_EQ(r.cycles, 18u);
}

// cd_error's decision after a REQUEST SENSE, by sense code: carry set ends
// the calling routine with the code, carry clear retries.
TEST_F(CdToc43, SenseCodesThatEndOrRetry) {
  Console* k = console_.get();
  const struct {
    uint8_t code;
    bool final_error;
  } cases[] = {{0, false},  {4, false},  {11, true},  {13, true},  {17, false}, {21, false}, {22, false},
               {28, true},  {29, true},  {32, true},  {33, true},  {34, true},  {37, true},  {42, true},
               {44, true},  {12, false}, {99, false}};
  for (const auto& c : cases) {
    cd_ram_byte(k, kBiosCdSense) = c.code;
    cd_ram_byte(k, 0x2247) = 0;
    const CdCallResult r = cd_call(k, 0xE23A, 5);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ((k->cpu.p & kFlagC) != 0, c.final_error) << int(c.code);
    EXPECT_EQ(k->cpu.a, c.code);
    EXPECT_EQ(cd_ram_byte(k, 0x2247), c.code == 4 ? 4 : 0);
    EXPECT_EQ(r.cycles, 60u);
  }
  // Status 6 (time-out) and others retry at once; status 2 asks for the sense.
  for (uint8_t status : {6, 1, 8}) {
    k->cpu.a = status;
    k->cpu.p |= kFlagC;
    const CdCallResult r = cd_call(k, 0xE224, 5);
    ASSERT_TRUE(r.returned);
    EXPECT_FALSE(k->cpu.p & kFlagC);
    EXPECT_EQ(r.cycles, 20u);
  }
  for (int i = 0; i < 10; ++i) cd_ram_byte(k, kBiosScsiCommand + i) = static_cast<uint8_t>(0x30 + i);
  cd_ram_byte(k, kBiosCdSense) = 17;
  k->cpu.a = 2;
  ASSERT_TRUE(cd_call(k, 0xE224).returned);
  EXPECT_FALSE(k->cpu.p & kFlagC);  // the drive sends no sense data: code 0
  for (int i = 0; i < 10; ++i) EXPECT_EQ(cd_ram_byte(k, kBiosCdCommandSave + i), 0x30 + i);
  EXPECT_EQ(cd_ram_byte(k, kBiosScsiCommand), 0x03);
  EXPECT_EQ(cd_ram_byte(k, kBiosScsiCommand + 4), 10);
}

TEST_F(CdToc43, MsfToSector) {
  Console* k = console_.get();
  const struct {
    uint8_t m, s, f;
    uint32_t lba;
  } cases[] = {{0x00, 0x02, 0x00, 0}, {0x00, 0x00, 0x00, 0xFFFF6A}, {0x45, 0x00, 0x00, 202350},
               {0x12, 0x34, 0x56, (12 * 60 + 34) * 75 + 56 - 150}};
  for (const auto& c : cases) {
    cd_ram_byte(k, kBiosCdResult) = c.m;
    cd_ram_byte(k, kBiosCdResult + 1) = c.s;
    cd_ram_byte(k, kBiosCdResult + 2) = c.f;
    sbios_msf_to_lba(k);
    const uint32_t got = cd_ram_byte(k, kBiosArgs) << 16 | cd_ram_byte(k, kBiosArgs + 1) << 8 |
                         cd_ram_byte(k, kBiosArgs + 2);
    EXPECT_EQ(got, c.lba) << std::hex << int(c.m) << ":" << int(c.s) << ":" << int(c.f);
  }
}

}  // namespace
