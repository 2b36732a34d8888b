// bm_free, bm_read, bm_write and bm_files on a set-up console: the save RAM
// format byte for byte, reads at an offset, the check word, enlarging a
// file in front of another, and the cycles of each block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bios/work_ram.h"
#include "console/cd_unit.h"
#include "console/cpu_state.h"
#include "tests/bios/backup_ram_rig.h"

namespace {

TEST(BackupRam, FreshSaveRamHasRoomAndNoFiles) {
  BramRig r;
  ASSERT_TRUE(r.ready());
  const std::vector<uint8_t> fresh = r.save();
  const BiosConsoleCall free = r.free_space();
  ASSERT_TRUE(free.returned);
  EXPECT_EQ(r.rig.ram_word(kBiosArgs + 4), 2014);
  EXPECT_EQ(r.rig.cpu()->a, 0);
  EXPECT_TRUE(r.rig.cpu()->p & kFlagZ);
  const BiosConsoleCall files = r.files(1);
  ASSERT_TRUE(files.returned);
  EXPECT_EQ(r.rig.cpu()->a, 1);
  EXPECT_EQ(r.rig.ram(kBiosArgs), 0);
  EXPECT_EQ(r.save(), fresh);
}

TEST(BackupRam, EveryCallLeavesTheMachineAsTheGameHadIt) {
  BramRig r;
  ASSERT_TRUE(r.ready());
  r.rig.ram(kBiosCrLow) = 0x4C;
  r.rig.ram(kBiosVdcSelect) = 0x07;
  r.rig.cpu()->p = kFlagI | kFlagC;
  r.rig.cpu()->mpr[2] = 0x33;
  r.rig.cpu()->mpr[4] = 0x44;
  const BiosConsoleCall call = r.free_space();
  ASSERT_TRUE(call.returned);
  const CpuState* cpu = r.rig.cpu();
  EXPECT_FALSE(cpu->p & kFlagI);  // clear even though it was set at the call
  EXPECT_EQ(cpu->speed, 1);
  EXPECT_EQ(cpu->mpr[2], 0x33);
  EXPECT_EQ(cpu->mpr[4], 0x44);
  EXPECT_EQ(cpu->s, 0xFF);
  EXPECT_EQ(r.rig.console->cd_unit->save_unlocked, 0u);
  EXPECT_EQ(r.rig.console->vdc.regs[kVdcCr] & 0xFF, 0x4C);
  EXPECT_EQ(r.rig.console->vdc.address_register & 0x1F, 0x07);
  // The MPRs as the game had them are noted at $22B5-$22BC.
  EXPECT_EQ(r.rig.ram(0x22B5), 0xFF);
  EXPECT_EQ(r.rig.ram(0x22B7), 0x33);
  EXPECT_EQ(r.rig.ram(0x22B9), 0x44);
}

TEST(BackupRam, BlocksAndCyclesOfACall) {
  BramRig r;
  ASSERT_TRUE(r.ready());
  const BiosConsoleCall call = r.free_space();
  ASSERT_TRUE(call.returned);
  const std::vector<BiosConsoleStep>& t = call.trace;
  ASSERT_GE(t.size(), 8u);
  // Entry (slot included), unlock, header check, body, close.
  EXPECT_EQ(t[0].pc, 0xE04B);
  EXPECT_EQ(t[0].cycles, 101u);
  EXPECT_EQ(t[1].pc, 0xFC8F);
  EXPECT_EQ(t[1].cycles, 23u);
  EXPECT_EQ(t[2].pc, 0xFC4D);
  EXPECT_EQ(t[2].cycles, 79u);
  EXPECT_EQ(t[3].pc, 0xF8D4);
  EXPECT_EQ(t[3].cycles, 62u);
  // The console's bus adds a wait cycle to every VDC port access.
  const uint64_t w = 1;
  EXPECT_EQ(t[4].pc, 0xFC98);
  EXPECT_EQ(t[4].cycles, 83u + 5 + 5 + (5 + w) + 6 + (5 + w));
  // The waits: out of a blank under way, then into the next one.
  size_t i = 5;
  while (i < t.size() && t[i].pc == 0xFCD1) {
    EXPECT_TRUE(t[i].cycles == 11 + w || (t[i].cycles == 9 + w && t[i + 1].pc == 0xFCD8));
    ++i;
  }
  while (i + 2 < t.size() && t[i].pc == 0xFCD8) {
    EXPECT_EQ(t[i].cycles, 11 + w);
    ++i;
  }
  ASSERT_EQ(i + 2, t.size());
  EXPECT_EQ(t[i].pc, 0xFCD8);
  EXPECT_EQ(t[i].cycles, (5 + w) + 8 + (5 + w) + 4 + (5 + w) + 6);
  EXPECT_EQ(t[i + 1].pc, 0xFCEB);
  EXPECT_EQ(t[i + 1].cycles, 7u);
  // Low speed from the unlock to the closing's speed switch.
  EXPECT_GT(call.steps, 100);  // a vertical blank was awaited
}

TEST(BackupRam, NewFileBytesAreExactlyTheFormat) {
  BramRig r;
  ASSERT_TRUE(r.ready());
  const std::string name = "HERO-SAVE-01";
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 200};
  const BiosConsoleCall w = r.write(name, data, 0);
  ASSERT_TRUE(w.returned);
  EXPECT_EQ(r.rig.cpu()->a, 0);
  EXPECT_EQ(r.body_cycles(w), 4373u);

  std::vector<uint8_t> expected(2048, 0);
  std::memcpy(expected.data(), "HUBM", 4);
  expected[4] = 0x00, expected[5] = 0x88;  // end $8800
  expected[6] = 0x2A, expected[7] = 0x80;  // next free $802A
  expected[0x10] = 26;
  uint16_t sum = 0;
  for (char c : name) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(c));
  for (uint8_t b : data) sum = static_cast<uint16_t>(sum + b);
  const uint16_t check = static_cast<uint16_t>(0 - sum);
  expected[0x12] = static_cast<uint8_t>(check), expected[0x13] = static_cast<uint8_t>(check >> 8);
  std::memcpy(&expected[0x14], name.data(), 12);
  std::memcpy(&expected[0x20], data.data(), data.size());
  EXPECT_EQ(r.save(), expected);  // the terminator at $802A is the zero word there

  r.free_space();
  EXPECT_EQ(r.rig.ram_word(kBiosArgs + 4), 1988);
  ASSERT_TRUE(r.files(1).returned);
  EXPECT_EQ(r.rig.cpu()->a, 0);
  EXPECT_EQ(r.rig.ram(kBiosArgs), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.rig.ram(kBramRigOut)), 12), name);
  EXPECT_EQ(r.rig.ram_word(kBramRigOut + 12), 10);
  r.files(2);
  EXPECT_EQ(r.rig.cpu()->a, 1);
  EXPECT_EQ(r.rig.ram(kBiosArgs), 1);
}

struct ReadCase {
  uint16_t offset;
  uint16_t count;
  uint16_t copied;  // $20FC/$20FD after the call
  uint64_t body;    // body cycles (0: not checked)
};

TEST(BackupRam, ReadsAtAnOffsetAndCount) {
  const std::vector<uint8_t> data = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const ReadCase cases[] = {
      {4, 100, 6, 2998},  // runs past the end: the rest of the data
      {0, 10, 10, 0},
      {2, 3, 3, 0},
      {10, 5, 0, 456 + 18 + 28},  // at the end: nothing
      {300, 5, 0, 456 + 18 + 19},  // past it, high bytes differ
      {0, 0x9000, 10, 0},          // a count past 32 KiB still stops at the data
  };
  for (const ReadCase& c : cases) {
    BramRig r;
    ASSERT_TRUE(r.ready());
    ASSERT_TRUE(r.write("SLOT-0000001", data, 0).returned);
    const BiosConsoleCall call = r.read("SLOT-0000001", c.offset, c.count);
    ASSERT_TRUE(call.returned);
    SCOPED_TRACE(::testing::Message() << c.offset << " " << c.count);
    EXPECT_EQ(r.rig.cpu()->a, 0);
    EXPECT_EQ(r.rig.ram_word(kBiosArgs + 4), c.copied);
    for (int i = 0; i < 16; ++i) {
      const uint8_t want = i < c.copied ? data[c.offset + i] : 0xEE;
      EXPECT_EQ(r.rig.ram(static_cast<uint16_t>(kBramRigOut + i)), want) << i;
    }
    if (c.body) {
      EXPECT_EQ(r.body_cycles(call), c.body);
    }
  }
}

TEST(BackupRam, MissingNameAndFlippedByte) {
  BramRig r;
  ASSERT_TRUE(r.ready());
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
  r.write("FIRST-FILE-1", data, 0);
  r.rig.set_ram_word(kBiosArgs + 4, 0x1234);
  const BiosConsoleCall missing = r.read("FIRST-FILE-2", 0, 5, false);
  ASSERT_TRUE(missing.returned);
  EXPECT_EQ(r.rig.cpu()->a, 1);
  EXPECT_EQ(r.rig.ram_word(kBiosArgs + 4), 0x1234);
  // Not found after one entry that differs in its last name byte.
  EXPECT_EQ(r.body_cycles(missing), 62u + 53 + 24 + 11 * 24 + 18 + 22 + 63 + 11 + 10);

  r.rig.console->cd_unit->save_ram[0x10 + 16 + 2] ^= 0x40;
  ASSERT_TRUE(r.read("FIRST-FILE-1", 0, 5).returned);
  EXPECT_EQ(r.rig.cpu()->a, 2);
  EXPECT_FALSE(r.rig.cpu()->p & kFlagZ);
  EXPECT_EQ(r.rig.ram(kBramRigOut + 2), 3 ^ 0x40);  // copied all the same
  EXPECT_EQ(r.rig.ram_word(kBiosArgs + 4), 5);
}

// The check word of the entry at offset e of the save RAM holds.
bool entry_checks(const std::vector<uint8_t>& save, size_t e) {
  const uint16_t length = static_cast<uint16_t>(save[e] | save[e + 1] << 8);
  uint16_t sum = static_cast<uint16_t>(save[e + 2] | save[e + 3] << 8);
  for (size_t i = 4; i < length; ++i) sum = static_cast<uint16_t>(sum + save[e + i]);
  return sum == 0;
}

TEST(BackupRam, EnlargingTheFirstOfTwoFilesMovesTheSecond) {
  BramRig r;
  ASSERT_TRUE(r.ready());
  const std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<uint8_t> b = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4};
  r.write("FILE-AAAAAAA", a, 0);
  r.write("FILE-BBBBBBB", b, 0);
  std::vector<uint8_t> s = r.save();
  EXPECT_EQ(s[6] | s[7] << 8, 0x8010 + 26 + 21);
  // Eight bytes from offset 8: two overwritten, eight new.
  const std::vector<uint8_t> more = {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59};
  ASSERT_TRUE(r.write("FILE-AAAAAAA", more, 8).returned);
  EXPECT_EQ(r.rig.cpu()->a, 0);
  s = r.save();
  EXPECT_EQ(s[0x10] | s[0x11] << 8, 26 + 8);
  EXPECT_EQ(s[6] | s[7] << 8, 0x8010 + 34 + 21);
  EXPECT_TRUE(entry_checks(s, 0x10));
  EXPECT_TRUE(entry_checks(s, 0x10 + 34));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[0x10 + 34 + 4]), 12), "FILE-BBBBBBB");
  EXPECT_EQ(s[0x10 + 55], 0);
  EXPECT_EQ(s[0x10 + 56], 0);
  ASSERT_TRUE(r.read("FILE-BBBBBBB", 0, 5).returned);
  EXPECT_EQ(r.rig.cpu()->a, 0);
  EXPECT_EQ(std::vector<uint8_t>(&r.rig.ram(kBramRigOut), &r.rig.ram(kBramRigOut) + 5), b);
  ASSERT_TRUE(r.read("FILE-AAAAAAA", 0, 18).returned);
  EXPECT_EQ(r.rig.cpu()->a, 0);
  std::vector<uint8_t> want(a.begin(), a.begin() + 8);
  want.insert(want.end(), more.begin(), more.end());
  EXPECT_EQ(std::vector<uint8_t>(&r.rig.ram(kBramRigOut), &r.rig.ram(kBramRigOut) + 18), want);
}

TEST(BackupRam, WritesInsideAndUpToTheEndOfTheData) {
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Inside: no growth path.
  BramRig inside;
  ASSERT_TRUE(inside.ready());
  inside.write("INSIDE-FILE!", data, 0);
  const std::vector<uint8_t> patch = {0xAA, 0xBB};
  const BiosConsoleCall in = inside.write("INSIDE-FILE!", patch, 3);
  EXPECT_EQ(inside.rig.cpu()->a, 0);
  std::vector<uint8_t> s = inside.save();
  EXPECT_EQ(s[0x10], 26);
  EXPECT_EQ(s[0x20 + 3], 0xAA);
  EXPECT_TRUE(entry_checks(s, 0x10));
  // find 456, span 166, copy 62 + 16 + 2 x 64 - 2, sum 1764, constant 64.
  EXPECT_EQ(inside.body_cycles(in), 456u + 166 + 204 + 1764 + 64);

  // Ending exactly at the end of the data: growth 0, the list moved onto itself.
  BramRig edge;
  ASSERT_TRUE(edge.ready());
  edge.write("EDGE-FILE-01", data, 0);
  const BiosConsoleCall at = edge.write("EDGE-FILE-01", patch, 8);
  EXPECT_EQ(edge.rig.cpu()->a, 0);
  s = edge.save();
  EXPECT_EQ(s[0x10], 26);
  EXPECT_EQ(s[6] | s[7] << 8, 0x802A);
  EXPECT_TRUE(entry_checks(s, 0x10));
  // Move of N' - P = 0 bytes: 60 + 4; a second span.
  EXPECT_EQ(edge.body_cycles(at), 456u + 166 + 64 + 166 + 204 + 1764 + 64);
}

TEST(BackupRam, WriteThatDoesNotFitIsRefusedAndTheListStaysTerminated) {
  // 2,032 bytes behind the header: a head, 2,014 data bytes and the terminator.
  BramRig r;
  ASSERT_TRUE(r.ready());
  ASSERT_TRUE(r.write("BIG-FILE-001", std::vector<uint8_t>(2014, 0x33), 0).returned);
  EXPECT_EQ(r.rig.cpu()->a, 0);
  r.free_space();
  EXPECT_EQ(r.rig.ram_word(kBiosArgs + 4), 0);
  const std::vector<uint8_t> full = r.save();
  EXPECT_EQ(full[6] | full[7] << 8, 0x87FE);
  // One more byte for it, or any new file, does not fit.
  const BiosConsoleCall grow = r.write("BIG-FILE-001", {1}, 2014);
  EXPECT_EQ(r.rig.cpu()->a, 1);
  EXPECT_EQ(r.body_cycles(grow) - 166 - 456, 106u);
  r.write("ANOTHER-FILE", {1}, 0);
  EXPECT_EQ(r.rig.cpu()->a, 1);
  EXPECT_EQ(r.save(), full);

  // A new file whose head fits but whose data does not keeps its head, terminated.
  BramRig n;
  ASSERT_TRUE(n.ready());
  n.write("BIG-FILE-001", std::vector<uint8_t>(1990, 0x33), 0);
  const uint16_t next_free = static_cast<uint16_t>(0x8010 + 16 + 1990);
  const BiosConsoleCall refused = n.write("SMALL-FILE-1", std::vector<uint8_t>(20, 1), 0);
  EXPECT_EQ(n.rig.cpu()->a, 1);
  const std::vector<uint8_t> s = n.save();
  const size_t head = next_free - 0x8000;
  EXPECT_EQ(s[head], 16);
  EXPECT_EQ(s[head + 1], 0);
  EXPECT_EQ(s[6] | s[7] << 8, next_free + 16);
  EXPECT_EQ(s[head + 16], 0);
  EXPECT_EQ(s[head + 17], 0);
  EXPECT_GT(n.body_cycles(refused), 108u);
  n.files(2);
  EXPECT_EQ(n.rig.cpu()->a, 0);
  EXPECT_EQ(n.rig.ram_word(kBramRigOut + 12), 0);
}

}  // namespace
