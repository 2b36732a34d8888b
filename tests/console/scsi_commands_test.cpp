// The drive's commands: seek model, READ TOC, READ SUBCODE Q, audio
// addressing and the drive side of the audio commands, and the command log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/console/scsi_host.h"

namespace {

// A 43-track disc laid out in the record only (nothing is read from it):
// a data track, then 42 audio tracks of one minute behind 2-second pregaps.
void make_43_tracks(DiscImage* disc) {
  disc_close(disc);
  std::memset(disc, 0, sizeof(*disc));
  uint32_t lba = 0;
  for (int i = 0; i < 43; ++i) {
    DiscTrack& t = disc->tracks[i];
    t.type = i == 0 ? kTrackMode1_2048 : kTrackAudio;
    t.sector_size = i == 0 ? 2048 : 2352;
    if (i > 0) {
      t.has_index0 = 1;
      t.index0_sector = lba;
      lba += 150;
    }
    t.first_sector = lba;
    lba += i == 0 ? 3000 : 4500;
    t.last_sector = lba - 1;
  }
  disc->track_count = 43;
  disc->total_sectors = lba;
}

std::vector<uint8_t> run_reply(CdRig& rig, const std::vector<uint8_t>& command, size_t n) {
  rig.send_command(command);
  std::vector<uint8_t> reply = rig.take_reply(n);
  EXPECT_EQ(rig.finish(1000000), 0);
  return reply;
}

std::vector<uint8_t> ten(uint8_t op, uint8_t b1, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0, uint8_t b5 = 0,
                         uint8_t b9 = 0) {
  return {op, b1, b2, b3, b4, b5, 0, 0, 0, b9};
}

}  // namespace

TEST(ScsiCommands, SeekTimeExamples) {
  struct Case {
    uint32_t from, to, ms;
  };
  const Case cases[] = {{0, 0, 150},      {0, 1, 150},    {0, 3, 216},       {0, 1000, 432},
                        {0, 2000, 440},   {0, 100000, 1441}, {100000, 0, 1441}};
  for (const Case& c : cases) {
    EXPECT_EQ(cddrive_seek_time(c.from, c.to), c.ms) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(cddrive_seek_clocks(0, 0), 3221590u);
}

TEST(ScsiCommands, ReadTocOf43TrackFixture) {
  CdRig rig(disc_fixture_redump_layout(20, 10));
  ASSERT_EQ(rig.disc->track_count, 43);
  auto msf = [](uint32_t lba) {
    lba += 150;
    return std::vector<uint8_t>{cddrive_bcd(lba / 75 / 60), cddrive_bcd(lba / 75 % 60), cddrive_bcd(lba % 75)};
  };
  auto entry = [&](uint32_t lba, uint8_t control) {
    std::vector<uint8_t> v = msf(lba);
    v.push_back(control);
    return v;
  };
  const auto& layout = rig.fixture.layout;
  struct Case {
    uint8_t type, track;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {0, 0, {0x01, 0x43, 0x00, 0x00}},
      {1, 0, entry(rig.fixture.total_sectors, 0x00)},
      {2, 0x00, entry(layout[0].first_sector, 0x00)},  // track 00 answers for track 01 (audio)
      {2, 0x02, entry(layout[1].first_sector, 0x04)},  // data track
      {2, 0x17, entry(layout[16].first_sector, 0x00)},
      {2, 0x43, entry(layout[42].first_sector, 0x04)},
      {2, 0x44, entry(rig.fixture.total_sectors, 0x00)},  // past the last track: the lead-out
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_reply(rig, ten(0xDE, c.type, c.track), 4), c.want)
        << "type " << int(c.type) << " track " << int(c.track);
  }
  // Track 2 of this layout starts after track 1's 10 sectors and its own 150-sector pregap.
  EXPECT_EQ(run_reply(rig, ten(0xDE, 2, 0x02), 4), (std::vector<uint8_t>{0x00, 0x04, 0x10, 0x04}));
}

TEST(ScsiCommands, ReadTocUnknownTypeLeavesTheDriveInCommandPhase) {
  CdRig rig;
  testing::internal::CaptureStderr();
  rig.send_command(ten(0xDE, 3));
  EXPECT_EQ(rig.wait(0x40, 0x40, 2000000), -1);
  EXPECT_EQ(rig.signals(), 0x90);
  testing::internal::GetCapturedStderr();
  rig.write(0x1804, 0x02);
  rig.step();
  rig.write(0x1804, 0x00);
  rig.step();
  rig.send_command({0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(rig.finish(), 0);
}

TEST(ScsiCommands, SubcodeQAfterARead) {
  CdRig rig;
  rig.send_command({0x08, 0, 0, 1, 2, 0});  // sectors 1 and 2
  ASSERT_GE(rig.wait(0xF8, 0xC8), 0);
  for (int i = 0; i < 4096; ++i) rig.wait(0x40, 0x40), rig.take_byte();
  EXPECT_EQ(rig.finish(), 0);
  // Idle player: the head, on the sector after the last one read (3; + 150 = 00:02:03), in data track 1.
  std::vector<uint8_t> want = {1, 0x41, 0x01, 0x01, 0x00, 0x00, 0x03, 0x00, 0x02, 0x03};
  EXPECT_EQ(run_reply(rig, ten(0xDD, 0), 10), want);
}

TEST(ScsiCommands, SubcodeQReportsThePlayerPosition) {
  CdRig rig;
  make_43_tracks(rig.disc.get());
  CddaPlayer& p = rig.unit->cdda;
  struct Case {
    uint32_t state;
    int32_t start_delay;
    std::vector<uint8_t> want;
  };
  // current 3,300 is track 2 + 150 (00:02:00 relative, 00:46:00 absolute); reported 10 is track 1.
  const Case cases[] = {
      {0, 0, {0, 0x01, 0x02, 0x01, 0x00, 0x02, 0x00, 0x00, 0x46, 0x00}},
      {0, 1000, {2, 0x41, 0x01, 0x01, 0x00, 0x00, 0x10, 0x00, 0x02, 0x10}},
      {2, 0, {2, 0x01, 0x02, 0x01, 0x00, 0x02, 0x00, 0x00, 0x46, 0x00}},
  };
  for (const Case& c : cases) {
    p.state = c.state;
    p.start_delay = c.start_delay;
    p.current = 3300;
    p.reported = 10;
    EXPECT_EQ(run_reply(rig, ten(0xDD, 0), 10), c.want) << "state " << c.state;
  }
  // A position in a pregap is in no track.
  p.state = 3;
  p.current = 7660;  // track 3's pregap is 7,650-7,799
  EXPECT_EQ(run_reply(rig, ten(0xDD, 0), 10)[2], 0x00);
}

TEST(ScsiCommands, AudioAddressModes) {
  CdRig rig;
  make_43_tracks(rig.disc.get());
  ScsiController& d = rig.unit->scsi;
  struct Case {
    std::vector<uint8_t> command;
    uint32_t want;
  };
  const Case cases[] = {
      {ten(0xD8, 0, 0, 0x01, 0x02, 0x03, 0x00), 0x010203},
      {ten(0xD8, 0, 0x01, 0x02, 0x03, 0, 0x40), (60 + 2) * 75 + 3 - 150},
      {ten(0xD8, 0, 0x00, 0x01, 0x00, 0, 0x40), 75u - 150u},  // before 00:02:00: wraps, out of range
      {ten(0xD8, 0, 0x00, 0, 0, 0, 0x80), 0},
      {ten(0xD8, 0, 0x02, 0, 0, 0, 0x80), 3150},
      {ten(0xD8, 0, 0x43, 0, 0, 0, 0x80), 193800},
      {ten(0xD8, 0, 0x44, 0, 0, 0, 0x80), 198300},  // lead-out
      {ten(0xD8, 0, 0x45, 0, 0, 0, 0x80), 0},
      {ten(0xD8, 0, 0x99, 0, 0, 0, 0x80), 0},
  };
  for (const Case& c : cases) {
    std::memcpy(d.command, c.command.data(), c.command.size());
    EXPECT_EQ(cddrive_audio_address(&d), c.want) << "mode " << int(c.command[9]) << " byte 2 " << int(c.command[2]);
  }
  testing::internal::CaptureStderr();
  std::memcpy(d.command, ten(0xD8, 0, 5, 5, 5, 5, 0xC0).data(), 10);
  EXPECT_EQ(cddrive_audio_address(&d), 0u);
  EXPECT_EQ(cddrive_audio_address(&d), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CD: the program used something not yet implemented: SCSI: unknown audio address mode\n");
}

TEST(ScsiCommands, AudioSearchAndPlayDriveSide) {
  CdRig rig;
  make_43_tracks(rig.disc.get());
  CddaPlayer& p = rig.unit->cdda;
  ScsiController& d = rig.unit->scsi;

  // Beyond the disc: status at once, player untouched.
  p.state = 1;
  p.start = 77;
  rig.send_command(ten(0xD8, 1, 0, 0x0F, 0, 0, 0x00));  // LBA $0F0000
  EXPECT_EQ(rig.finish(1000000), 0);
  EXPECT_EQ(p.state, 1u);
  EXPECT_EQ(p.start, 77u);

  // Search with play to track 2 from head 0: a seek of 464 ms, longer than the pre-roll; the
  // drive stays busy (BSY only) for the start delay.
  uint32_t seek = cddrive_seek_clocks(0, 3150);
  ASSERT_EQ(seek, 464u * 1000u * static_cast<uint64_t>(kMasterClockHz) / 1000000u);
  rig.send_command(ten(0xD8, 1, 0x02, 0, 0, 0, 0x80));
  rig.step();
  EXPECT_EQ(rig.signals(), 0x80);
  EXPECT_EQ(d.phase, kScsiPhaseAudioBusy);
  EXPECT_EQ(p.state, 0u);
  EXPECT_EQ(p.start, 3150u);
  EXPECT_EQ(p.current, 3150u);
  EXPECT_EQ(p.reported, 0u);
  EXPECT_EQ(p.start_delay, static_cast<int32_t>(seek - kCdPrerollClocks));
  EXPECT_EQ(p.preroll, kCdPrerollClocks);
  EXPECT_EQ(p.end, rig.disc->total_sectors - 1);
  EXPECT_EQ(d.head, 3150u);

  // The player completes the search when its delay runs out; stand in for it here.
  cddrive_enter_status(&d, 0, 1);
  EXPECT_EQ(rig.finish(), 0);

  // PAUSE, then AUDIO PLAY mode 3 from paused: pre-roll, status at once.
  rig.send_command(ten(0xDA, 0));
  EXPECT_EQ(rig.finish(), 0);
  EXPECT_EQ(p.state, 2u);
  rig.send_command(ten(0xD9, 3, 0x03, 0, 0, 0, 0x80));
  EXPECT_EQ(rig.finish(), 0);
  EXPECT_EQ(p.state, 0u);
  EXPECT_EQ(p.end_mode, 0u);
  EXPECT_EQ(p.end, 7800u);  // first sector of track 3
  EXPECT_EQ(p.preroll, kCdPrerollClocks);

  // Mode 2 keeps the drive busy until the range has played; mode 0 stops at once.
  rig.send_command(ten(0xD9, 2, 0x43, 0, 0, 0, 0x80));
  rig.step();
  EXPECT_EQ(rig.signals(), 0x80);
  EXPECT_EQ(p.end_mode, 2u);
  rig.send_command(ten(0xD9, 0));
  EXPECT_EQ(rig.finish(), 0);
  EXPECT_EQ(p.state, 3u);

  // A search into a pregap moves nothing but still answers.
  p.start = 5;
  rig.send_command(ten(0xD8, 1, 0, 0x00, 0x0B, 0xEA, 0x00));  // LBA 3,050: track 2's pregap
  EXPECT_EQ(rig.finish(1000000), 0);
  EXPECT_EQ(p.start, 5u);
}

TEST(ScsiCommands, ReadStopsThePlayer) {
  CdRig rig;
  CddaPlayer& p = rig.unit->cdda;
  p.state = 0;
  p.start_delay = 5;
  p.preroll = 6;
  p.cut = 1;
  p.read_ahead = 7;
  rig.send_command({0x08, 0, 0, 0, 1, 0});
  rig.step();
  EXPECT_EQ(p.state, 1u);
  EXPECT_EQ(p.start_delay, 0);
  EXPECT_EQ(p.preroll, 0);
  EXPECT_EQ(p.cut, 0u);
  EXPECT_EQ(p.read_ahead, 0u);
}

TEST(ScsiCommands, CommandLogLine) {
  char line[128];
  const uint8_t cmd[6] = {0x08, 0x00, 0x12, 0x34, 0x02, 0x00};
  cddrive_format_command_log(line, sizeof(line), static_cast<uint64_t>(kMasterClockHz) * 3 / 2, cmd, 6, 1, 4660);
  EXPECT_STREQ(line, "[1.50 s] SCSI 08 00 12 34 02 00  (audio: state 1, sector 4660)\n");
}
