// The drive's bus protocol seen from the host: phase timelines at $1800,
// sector delivery timing, IRQ2 causes, break-off, RST and read errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/console/scsi_host.h"

namespace {

// The drive sees a register write at its next advance, and an event scheduled
// there counts from the advance after it: a clock-by-clock host sees every
// delay that starts at a write one clock later.
constexpr uint64_t kSeen = 1;

const std::vector<uint8_t> kTestUnitReady = {0x00, 0, 0, 0, 0, 0};

std::vector<uint8_t> read6(uint32_t lba, uint8_t count) {
  return {0x08, static_cast<uint8_t>(lba >> 16), static_cast<uint8_t>(lba >> 8), static_cast<uint8_t>(lba), count, 0};
}

// Takes sector bytes with $1808 until the drive leaves data-in; checks each byte
// and its disc origin. Returns the clock of each sector's first REQ.
std::vector<uint64_t> take_sectors(CdRig& rig, uint32_t first_lba, uint64_t* last_release_seen = nullptr) {
  std::vector<uint64_t> starts;
  uint32_t byte = 0;
  uint8_t expect[2048];
  for (;;) {
    if (rig.wait(0x40, 0x40, 20000000) < 0) break;
    if ((rig.signals() & 0x58) != 0x48) break;  // REQ, but no longer in data-in
    uint32_t lba = first_lba + byte / 2048;
    uint32_t i = byte % 2048;
    if (i == 0) {
      starts.push_back(rig.now());
      disc_fixture_user_data(lba, expect);
    }
    EXPECT_EQ(rig.unit->scsi.byte_origin, lba * 2048 + i + 1) << "byte " << byte;
    uint8_t v = rig.read(0x1808);
    if (v != expect[i]) {
      ADD_FAILURE() << "sector " << lba << " byte " << i;
      return starts;
    }
    ++byte;
    // The automatic ACK drops REQ at the next advance and is released 21 clocks after the read.
    uint64_t read_at = rig.now();
    while (rig.unit->scsi.ack_timer > 0 || (rig.unit->scsi.signals & kScsiAck)) rig.step();
    EXPECT_EQ(rig.now() - read_at, 21u);
    if (last_release_seen) *last_release_seen = rig.now() + kSeen;
  }
  return starts;
}

}  // namespace

TEST(ScsiProtocol, TestUnitReadyTimeline) {
  CdRig rig;
  uint64_t release = rig.send_command(kTestUnitReady);
  int status = rig.finish();
  EXPECT_EQ(status, 0);

  std::vector<std::pair<uint64_t, uint8_t>> want;
  uint64_t req = kScsiSelectClocks;  // command phase after the selection, no handshake involved
  for (int i = 0; i < 6; ++i) {
    want.emplace_back(req, 0xD0);
    want.emplace_back(req + kSeen, 0x90);  // ACK seen: REQ drops; the host releases ACK at once
    req += kSeen + kSeen + kScsiCommandByteClocks;
  }
  EXPECT_EQ(release, want.back().first);
  uint64_t status_at = release + kSeen + kScsiTestUnitReadyClocks;
  want.emplace_back(status_at, 0xD8);
  want.emplace_back(status_at + kSeen, 0x98);
  uint64_t message_at = status_at + kSeen + kSeen + kScsiStatusByteClocks;
  want.emplace_back(message_at, 0xF8);
  want.emplace_back(message_at + kSeen, 0xB8);
  want.emplace_back(message_at + kSeen + kSeen + kScsiBusFreeClocks, 0x00);
  EXPECT_EQ(rig.log, want);
}

TEST(ScsiProtocol, CommandDelaysToStatus) {
  struct Case {
    std::vector<uint8_t> command;
    uint64_t delay;  // from the drive seeing the last ACK release to the status phase
  };
  const Case cases[] = {
      {{0x00, 0, 0, 0, 0, 0}, kScsiTestUnitReadyClocks},
      {{0x03, 0, 0, 0, 10, 0}, kScsiRequestSenseClocks},
      {{0xDA, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},  // PAUSE: status at once
      {{0x12}, 0},                             // no such command: status after its first byte
  };
  for (const Case& c : cases) {
    CdRig rig;
    uint64_t release = rig.send_command(c.command);
    ASSERT_GE(rig.wait(0xF8, 0xD8), 0);
    EXPECT_EQ(rig.now() - release, kSeen + c.delay) << "opcode " << int(c.command[0]);
    EXPECT_EQ(rig.read(0x1801), 0);
    EXPECT_EQ(rig.finish(), 0);
  }
}

TEST(ScsiProtocol, ReadTwoSectorsTimingAndIrq) {
  CdRig rig;
  rig.mask = 0x40;
  rig.write(0x1802, rig.mask);
  uint64_t release = rig.send_command(read6(0, 2));
  uint64_t done = release + kSeen;
  ASSERT_GE(rig.wait(0xF8, 0x88), 0);
  EXPECT_EQ(rig.now(), done);

  ASSERT_GE(rig.wait(0xF8, 0xC8), 0);
  EXPECT_EQ(rig.now() - done, 3221590u + kSectorClocks);
  // REQ in data-in raises flag $40 and, with the mask, IRQ2; dropping the mask drops the line only.
  EXPECT_EQ(rig.unit->irq_flags & kCdIrqDataIn, kCdIrqDataIn);
  EXPECT_EQ(rig.console->cpu.irq_request & kIrq2, kIrq2);
  rig.write(0x1802, 0x00);
  EXPECT_EQ(rig.console->cpu.irq_request & kIrq2, 0);
  EXPECT_EQ(rig.unit->irq_flags & kCdIrqDataIn, kCdIrqDataIn);
  rig.write(0x1802, rig.mask);
  EXPECT_EQ(rig.console->cpu.irq_request & kIrq2, kIrq2);

  uint64_t last_seen = 0;
  std::vector<uint64_t> starts = take_sectors(rig, 0, &last_seen);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1] - starts[0], static_cast<uint64_t>(kSectorClocks));
  ASSERT_GE(rig.wait(0xF8, 0xD8), 0);
  EXPECT_EQ(rig.now(), last_seen + kScsiDataDoneClocks);
  EXPECT_EQ(rig.unit->irq_flags & (kCdIrqDataIn | kCdIrqStatus), kCdIrqStatus);
  EXPECT_EQ(rig.console->cpu.irq_request & kIrq2, 0);  // $20 is not in the mask
  EXPECT_EQ(rig.finish(), 0);
  EXPECT_EQ(rig.unit->irq_flags & (kCdIrqDataIn | kCdIrqStatus), 0);
}

TEST(ScsiProtocol, SlowHostMakesTheDriveLookAgainLater) {
  CdRig rig;
  rig.send_command(read6(0, 2));
  ASSERT_GE(rig.wait(0xF8, 0xC8), 0);
  uint64_t first = rig.now();
  // Take a few bytes, then leave the sector in the buffer past the next sector time.
  for (int i = 0; i < 3; ++i) rig.take_byte(), rig.wait(0x40, 0x40);
  while (rig.now() < first + kSectorClocks + 10) rig.step();
  EXPECT_EQ(rig.unit->scsi.sector_timer, kScsiSectorRetryClocks - 10);
  // Drain the rest quickly; the second sector waits for the retry.
  while (rig.unit->scsi.buffer_count != 0) rig.take_byte(), rig.wait(0x40, 0x40);
  rig.take_byte();
  ASSERT_GE(rig.wait(0xF8, 0xC8), 0);
  EXPECT_EQ(rig.now(), first + kSectorClocks + kScsiSectorRetryClocks);
  EXPECT_EQ(rig.unit->scsi.buffer_sector, 1u);
}

TEST(ScsiProtocol, CountZeroReadsTwoHundredFiftySixSectors) {
  CdRig rig(data_disc(300));
  rig.send_command(read6(10, 0));
  std::vector<uint64_t> starts = take_sectors(rig, 10);
  EXPECT_EQ(starts.size(), 256u);
  EXPECT_EQ(rig.finish(), 0);
  EXPECT_EQ(rig.unit->scsi.head, 266u);
}

TEST(ScsiProtocol, ReadsAtAndPastTheEnd) {
  struct Case {
    const char* name;
    uint32_t sectors, extra_bytes, lba;
    uint8_t count;
    size_t delivered;
    int status;
    bool diagnostic;
  };
  const Case cases[] = {
      {"starts past the end", 4, 0, 4, 1, 0, 0, false},
      {"runs past the end", 4, 0, 2, 4, 2, 2, false},
      {"truncated BIN file", 3, 1000, 1, 3, 2, 2, true},  // sector 3 is only partly in the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CdRig rig(data_disc(c.sectors, c.extra_bytes));
    testing::internal::CaptureStderr();
    rig.send_command(read6(c.lba, c.count));
    std::vector<uint64_t> starts = take_sectors(rig, c.lba);
    int status = rig.finish();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(starts.size(), c.delivered);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(rig.unit->scsi.sectors_left, 0u);
    EXPECT_EQ(err.find("could not read sector 3") != std::string::npos, c.diagnostic) << err;
  }
}

TEST(ScsiProtocol, AnUnreadableSectorIsReportedOnce) {
  // The BIOS retries a failed read without end: its report must not repeat,
  // not even across a drive reset.
  CdRig rig(data_disc(3, 1000));
  testing::internal::CaptureStderr();
  for (int attempt = 0; attempt < 3; ++attempt) {
    rig.send_command(read6(3, 1));
    take_sectors(rig, 3);
    EXPECT_EQ(rig.finish(), 2);
    if (attempt == 1) cddrive_reset(&rig.unit->scsi);
  }
  rig.send_command(read6(2, 2));  // the same sector, reached by a longer read
  take_sectors(rig, 2);
  rig.finish();
  std::string err = testing::internal::GetCapturedStderr();
  size_t reports = 0;
  for (size_t at = err.find("could not read sector 3"); at != std::string::npos; at = err.find("could not read", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 1u) << err;
}

TEST(ScsiProtocol, SelectionBreaksOffATransfer) {
  for (bool host_takes_status : {false, true}) {
    SCOPED_TRACE(host_takes_status ? "host takes the status" : "host waits");
    CdRig rig;
    rig.send_command(read6(0, 3));
    ASSERT_GE(rig.wait(0xF8, 0xC8), 0);
    rig.take_byte();
    uint64_t select_at = rig.now();
    rig.write(0x1800, 0x81);
    EXPECT_EQ(rig.signals(), 0xD8);  // status phase at once
    if (!host_takes_status) {
      ASSERT_GE(rig.wait(0xF8, 0xD0), 0);
      EXPECT_EQ(rig.now() - select_at, static_cast<uint64_t>(kScsiSelectBreakClocks));
      continue;
    }
    for (int i = 0; i < 8; ++i) {
      ASSERT_GE(rig.wait(0xF8, 0xD8, 10000), 0) << "status byte " << i;
      EXPECT_EQ(rig.take_byte(), 0);
    }
    ASSERT_GE(rig.wait(0xF8, 0xF8, 10000), 0);
    EXPECT_EQ(rig.take_byte(), 0);
    ASSERT_GE(rig.wait(0xF8, 0x00, 10000), 0);
    // The next command works, though the broken-off read had sectors left.
    rig.send_command(kTestUnitReady);
    EXPECT_EQ(rig.finish(), 0);
  }
}

TEST(ScsiProtocol, ReplyAfterABrokenOffReadEndsWithStatus) {
  CdRig rig;
  rig.send_command(read6(0, 3));
  ASSERT_GE(rig.wait(0xF8, 0xC8), 0);
  rig.write(0x1800, 0x81);
  for (int i = 0; i < 8; ++i) rig.wait(0xF8, 0xD8, 10000), rig.take_byte();
  rig.wait(0xF8, 0xF8, 10000), rig.take_byte();
  rig.wait(0xF8, 0x00, 10000);
  ASSERT_NE(rig.unit->scsi.sectors_left, 0u);  // a selection keeps it
  rig.send_command({0xDD, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(rig.take_reply(10).size(), 10u);
  EXPECT_EQ(rig.finish(1000000), 0);
}

TEST(ScsiProtocol, RstResetsTheDriveWhileHeld) {
  CdRig rig;
  rig.mask = 0x40;
  rig.write(0x1802, rig.mask);
  rig.send_command(read6(0, 2));
  ASSERT_GE(rig.wait(0xF8, 0xC8), 0);
  rig.unit->irq_flags |= kCdIrqAdpcmEnd;
  rig.write(0x1804, 0x02);
  // The interface clears the drive's flags at once; the drive resets at its next advance.
  EXPECT_EQ(rig.unit->irq_flags, kCdIrqAdpcmEnd);
  EXPECT_EQ(rig.console->cpu.irq_request & kIrq2, 0);
  EXPECT_EQ(rig.read(0x1804), 0x02);
  rig.step();
  EXPECT_EQ(rig.unit->scsi.signals, kScsiRst);
  EXPECT_EQ(rig.unit->scsi.phase, kScsiPhaseBusFree);
  EXPECT_EQ(rig.unit->scsi.sectors_left, 0u);
  EXPECT_EQ(rig.unit->scsi.sector_timer, 0);
  EXPECT_EQ(rig.unit->cdda.state, 3u);
  rig.write(0x1800, 0x81);
  rig.write(0x1802, 0x80);  // a held RST keeps the drive reset
  for (int i = 0; i < 100; ++i) rig.step();
  EXPECT_EQ(rig.unit->scsi.signals, kScsiRst);
  rig.write(0x1802, 0x00);
  rig.write(0x1804, 0x00);
  rig.step();
  EXPECT_EQ(rig.signals(), 0x00);
  rig.send_command(kTestUnitReady);
  EXPECT_EQ(rig.finish(), 0);
}

TEST(ScsiProtocol, IdleDriveIgnoresAdvances) {
  CdRig rig;
  ScsiController before = rig.unit->scsi;
  for (int i = 0; i < 1000; ++i) cdunit_advance(rig.unit.get(), 1000000);
  EXPECT_EQ(std::memcmp(&before, &rig.unit->scsi, sizeof(before)), 0);
}
