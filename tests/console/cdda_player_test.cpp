// CD audio player on position-encoded fixtures: every sample says which
// sector and which sample it is (p = LBA x 588 + sample; left the low 16
// bits, right the high 16), so a wrong sector, a lost sample or a silence
// in the wrong place shows as a wrong number.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/cdda.h"
#include "tests/console/scsi_host.h"

namespace {

DiscFixtureDesc audio_disc(uint32_t sectors, uint32_t extra_bytes = 0) {
  DiscFixtureDesc desc;
  desc.tracks.push_back(disc_fixture_track(kTrackAudio, sectors));
  desc.extra_bytes = extra_bytes;
  return desc;
}

CddaPlayer& player(CdRig& rig) { return rig.unit->cdda; }

// What the drive's search and play commands leave behind, without their delays.
void play_range(CdRig& rig, uint32_t start, uint32_t end, uint32_t end_mode) {
  CddaPlayer& p = player(rig);
  p.start = p.current = start;
  p.end = end;
  p.sample_index = 0;
  p.end_mode = end_mode;
  p.start_delay = p.preroll = 0;
  p.loaded = 0;
  p.state = kCddaPlaying;
}

constexpr int64_t kSilence = -1;

// Position of a stereo pair; kSilence for (0, 0).
int64_t position(int16_t left, int16_t right) {
  if (left == 0 && right == 0) return kSilence;
  return static_cast<int64_t>(static_cast<uint16_t>(left) | (static_cast<uint32_t>(static_cast<uint16_t>(right)) << 16));
}

// The pair cdda_output_sample just appended.
int64_t last_output(const CddaPlayer& p) {
  uint32_t i = p.frame_count == 0 ? kCddaFrameBufferValues - 2 : p.frame_count - 2;
  return position(p.frame_buffer[i], p.frame_buffer[i + 1]);
}

int64_t next(CdRig& rig) {
  cdda_output_sample(&player(rig));
  return last_output(player(rig));
}

int64_t pos(uint32_t lba, uint32_t sample) { return static_cast<int64_t>(lba) * 588 + sample; }

}  // namespace

TEST(CddaPlayer, RangeEndModes) {
  struct Case {
    uint32_t end_mode;
    uint32_t state_after;
    int64_t sample_after;  // the sample that follows the range's last one
    bool status;           // the drive enters the status phase at the end
  };
  const Case cases[] = {
      {kCddaEndStop, kCddaStopped, kSilence, false},
      {kCddaEndRepeat, kCddaPlaying, pos(2, 0), false},
      {kCddaEndStatus, kCddaStopped, kSilence, true},
  };
  for (const Case& c : cases) {
    CdRig rig(audio_disc(8));
    rig.unit->scsi.phase = kScsiPhaseAudioBusy;  // as AUDIO PLAY leaves it
    play_range(rig, 2, 3, c.end_mode);
    for (uint32_t i = 0; i < 2 * 588; ++i) {
      ASSERT_EQ(next(rig), pos(2, i)) << "mode " << c.end_mode << " sample " << i;
      if (i == 100) {
        EXPECT_EQ(rig.unit->scsi.head, 2u);
      }
      if (i == 700) {
        EXPECT_EQ(rig.unit->scsi.head, 3u);
      }
      if (i + 1 < 2 * 588) {
        ASSERT_EQ(rig.unit->scsi.phase, kScsiPhaseAudioBusy);
      }
    }
    EXPECT_EQ(player(rig).state, c.state_after) << c.end_mode;
    EXPECT_EQ(rig.unit->scsi.phase == kScsiPhaseStatus, c.status) << c.end_mode;
    if (c.status) {
      EXPECT_EQ(rig.unit->scsi.data_byte, 0);
    }
    EXPECT_EQ(next(rig), c.sample_after) << c.end_mode;
    EXPECT_EQ(player(rig).left == 0 && player(rig).right == 0, c.sample_after == kSilence);
  }
}

TEST(CddaPlayer, EndAtTheLastSectorHoldsThePositionOnTheDisc) {
  CdRig rig(audio_disc(4));
  play_range(rig, 3, 3, kCddaEndStop);  // the drive limits a range to the last sector
  for (uint32_t i = 0; i < 588; ++i) ASSERT_EQ(next(rig), pos(3, i));
  EXPECT_EQ(player(rig).state, kCddaStopped);
  EXPECT_EQ(player(rig).current, 3u);
  EXPECT_EQ(rig.unit->scsi.head, 3u);
  EXPECT_EQ(next(rig), kSilence);
}

TEST(CddaPlayer, SilentUnlessPlayingWithoutDelays) {
  CdRig rig(audio_disc(4));
  struct Case {
    uint32_t state;
    int32_t start_delay;
    int32_t preroll;
    bool sounds;
  };
  const Case cases[] = {
      {kCddaPlaying, 0, 0, true},   {kCddaIdle, 0, 0, false},    {kCddaPaused, 0, 0, false},
      {kCddaStopped, 0, 0, false},  {kCddaPlaying, 5, 0, false}, {kCddaPlaying, 0, 5, false},
  };
  for (const Case& c : cases) {
    play_range(rig, 1, 2, kCddaEndStop);
    player(rig).sample_index = 7;
    player(rig).state = c.state;
    player(rig).start_delay = c.start_delay;
    player(rig).preroll = c.preroll;
    EXPECT_EQ(next(rig), c.sounds ? pos(1, 7) : kSilence) << c.state << " " << c.start_delay << " " << c.preroll;
    EXPECT_EQ(player(rig).sample_index, c.sounds ? 8u : 7u);  // a pause keeps the position
  }
}

TEST(CddaPlayer, DelaysRunSeekThenPreroll) {
  CdRig rig(audio_disc(4));
  CddaPlayer& p = player(rig);
  play_range(rig, 2, 3, kCddaEndStop);
  p.start_delay = 100;
  p.preroll = 50;
  p.reported = 0;
  rig.unit->scsi.phase = kScsiPhaseAudioBusy;
  cdda_advance_delays(&p, 60);
  EXPECT_EQ(p.start_delay, 40);
  EXPECT_EQ(p.preroll, 50);  // the pre-roll waits for the seek
  EXPECT_EQ(rig.unit->scsi.phase, kScsiPhaseAudioBusy);
  cdda_advance_delays(&p, 45);  // 40 end the seek, 5 go into the pre-roll
  EXPECT_EQ(p.start_delay, 0);
  EXPECT_EQ(p.preroll, 45);
  EXPECT_EQ(p.reported, 2u);
  EXPECT_EQ(rig.unit->scsi.phase, kScsiPhaseStatus);
  EXPECT_EQ(rig.unit->scsi.data_byte, 0);
  cdda_advance_delays(&p, 1000);
  EXPECT_EQ(p.preroll, 0);
}

TEST(CddaPlayer, PregapsGapsAndDataTracks) {
  DiscFixtureDesc desc;
  desc.tracks.push_back(disc_fixture_track(kTrackAudio, 3));
  desc.tracks.push_back(disc_fixture_track(kTrackAudio, 2).with_index0(2));       // pregap in the file
  desc.tracks.push_back(disc_fixture_track(kTrackAudio, 2).with_pregap(2));       // pregap not in the file
  desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 2));
  desc.tracks.push_back(disc_fixture_track(kTrackAudio, 2).with_index0(2));       // pregap after a data track
  CdRig rig(desc);
  const auto& L = rig.fixture.layout;
  auto sounds = [&](uint32_t s) {
    if (s >= L[3].index0_sector && s <= L[3].last_sector) return false;  // data track
    if (s >= L[2].index0_sector && s < L[2].first_sector) return false;  // PREGAP
    if (s >= L[4].index0_sector && s < L[4].first_sector) return false;  // INDEX 00 after data
    return true;
  };
  ASSERT_EQ(L[1].index0_sector + 2, L[1].first_sector);
  play_range(rig, 0, rig.fixture.total_sectors - 1, kCddaEndStop);
  for (uint32_t s = 0; s < rig.fixture.total_sectors; ++s) {
    for (uint32_t i = 0; i < 588; ++i) {
      int64_t want = sounds(s) && pos(s, i) != 0 ? pos(s, i) : kSilence;  // position 0 is (0, 0)
      ASSERT_EQ(next(rig), want) << "sector " << s << " sample " << i;
    }
    EXPECT_EQ(rig.unit->scsi.head, s + 1 < rig.fixture.total_sectors ? s + 1 : s);
  }
  EXPECT_EQ(player(rig).state, kCddaStopped);
}

TEST(CddaPlayer, FailedReadPlaysSilenceAndLeavesTheHead) {
  CdRig rig(audio_disc(3, 100));  // sector 3 is cut short in the file
  play_range(rig, 3, 3, kCddaEndRepeat);
  rig.unit->scsi.head = 0;
  EXPECT_EQ(next(rig), kSilence);
  EXPECT_EQ(player(rig).audio_valid, 0u);
  EXPECT_EQ(rig.unit->scsi.head, 0u);
  for (uint32_t i = 1; i < 588; ++i) ASSERT_EQ(next(rig), kSilence);
  // Back at the same sector after the wrap: not tried again, still silent, position moving.
  EXPECT_EQ(player(rig).sample_index, 0u);
  EXPECT_EQ(next(rig), kSilence);
  EXPECT_EQ(player(rig).sample_index, 1u);
}

namespace {
// A track of one constant stereo value.
DiscFixtureDesc tone_disc(int16_t left, int16_t right, uint32_t sectors = 2) {
  DiscFixtureDesc desc;
  desc.tracks.push_back(disc_fixture_track(kTrackAudio, sectors).with_fill(
      [=](const DiscFixtureSector&, uint8_t* out, uint32_t size) {
        for (uint32_t i = 0; i + 3 < size; i += 4) {
          out[i] = static_cast<uint8_t>(left);
          out[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(left) >> 8);
          out[i + 2] = static_cast<uint8_t>(right);
          out[i + 3] = static_cast<uint8_t>(static_cast<uint16_t>(right) >> 8);
        }
      }));
  return desc;
}
}  // namespace

TEST(CddaPlayer, Fade) {
  struct Case {
    uint8_t fade_reg;
    uint64_t after;  // master clocks after the $180F write
    int16_t left, right;
  };
  const Case cases[] = {
      {0x08, 0, 20001, -20001},
      {0x08, 69801137, 10000, -10000},  // 3.25 s: exactly half, truncated toward zero
      {0x08, 139602274, 0, 0},          // 6.5 s
      {0x0C, 26846591, 10000, -10000},  // the 2.5 s fade halves at 1.25 s
      {0x0A, 69801137, 20001, -20001},  // bit 1: the fade is the ADPCM's
      {0x00, 69801137, 20001, -20001},
  };
  for (const Case& c : cases) {
    CdRig rig(tone_disc(20001, -20001));
    rig.console->master_clock = 1000;
    rig.write(0x180F, c.fade_reg);
    rig.console->master_clock += c.after;
    play_range(rig, 0, 1, kCddaEndStop);
    cdda_output_sample(&player(rig));
    EXPECT_EQ(player(rig).frame_buffer[0], c.left) << std::hex << int(c.fade_reg) << std::dec << " " << c.after;
    EXPECT_EQ(player(rig).frame_buffer[1], c.right);
    EXPECT_EQ(player(rig).left, c.left);  // what $1805 latches is the faded sample
  }
}

TEST(CddaPlayer, CutSilencesOnlyTheFrameWhenHonoured) {
  for (uint32_t enabled : {0u, 1u}) {
    CdRig rig(audio_disc(4));
    play_range(rig, 1, 2, kCddaEndStop);
    player(rig).cut = 1;
    player(rig).cut_enabled = enabled;
    for (uint32_t i = 0; i < 10; ++i) {
      EXPECT_EQ(next(rig), enabled ? kSilence : pos(1, i)) << enabled;
      EXPECT_EQ(position(player(rig).left, player(rig).right), pos(1, i));  // $1805 still moves
    }
  }
}

TEST(CddaPlayer, FrameBufferWrapsAt2048) {
  CdRig rig(audio_disc(4));
  play_range(rig, 0, 3, kCddaEndStop);
  for (int i = 0; i < 1023; ++i) cdda_output_sample(&player(rig));
  EXPECT_EQ(player(rig).frame_count, 2046u);
  cdda_output_sample(&player(rig));
  EXPECT_EQ(player(rig).frame_count, 0u);
  EXPECT_EQ(position(player(rig).frame_buffer[2046], player(rig).frame_buffer[2047]), pos(1, 1023 - 588));
}

TEST(CddaFillFrame, ContinuesThenLivePlayFollowsTheReadAhead) {
  CdRig rig(audio_disc(8));
  CddaPlayer& p = player(rig);
  play_range(rig, 2, 5, kCddaEndStop);
  for (int i = 0; i < 10; ++i) cdda_output_sample(&p);
  cdda_fill_frame(&p);
  for (int f = 0; f < kSoundFrameFrames; ++f) {
    ASSERT_EQ(position(cdda_frame_buffer[2 * f], cdda_frame_buffer[2 * f + 1]), pos(2, 10 + f)) << f;
  }
  EXPECT_EQ(p.read_ahead, 737u);
  EXPECT_EQ(p.current, 2u);  // the position itself does not move while paused
  EXPECT_EQ(p.sample_index, 10u);
  // The console runs again: the music goes on from where the menu left it.
  EXPECT_EQ(next(rig), pos(2, 10 + 737));
  EXPECT_EQ(next(rig), pos(2, 10 + 738));
  // Past the range end without repeat: silence.
  p.read_ahead = 4 * 588;
  EXPECT_EQ(next(rig), kSilence);
}

TEST(CddaFillFrame, RepeatWrapsAndTheReadAheadStaysWithinTwoSpans) {
  CdRig rig(audio_disc(8));
  CddaPlayer& p = player(rig);
  play_range(rig, 2, 3, kCddaEndRepeat);  // span 1,176 samples
  p.current = 3;
  p.sample_index = 500;
  const uint64_t span = 1176;
  const uint64_t want_ahead[] = {737, 1474, 2211, span + (2948 % span)};
  uint64_t offset = 0;
  for (uint64_t want : want_ahead) {
    cdda_fill_frame(&p);
    for (int f = 0; f < kSoundFrameFrames; ++f) {
      uint64_t a = (588 + 500 + offset + f) % span;
      ASSERT_EQ(position(cdda_frame_buffer[2 * f], cdda_frame_buffer[2 * f + 1]), pos(2 + a / 588, a % 588))
          << "read_ahead " << offset << " frame " << f;
    }
    EXPECT_EQ(p.read_ahead, want);
    offset = p.read_ahead;
  }
  // The live player wraps the same way.
  uint64_t a = (588 + 500 + p.read_ahead) % span;
  EXPECT_EQ(next(rig), pos(2 + a / 588, a % 588));
}

TEST(CddaFillFrame, SilentWhenNotPlayingAndFadedWhenFading) {
  struct Case {
    uint32_t state;
    int32_t preroll;
    uint32_t cut;
    uint8_t fade_reg;
    int16_t want;
    uint64_t ahead_after;
  };
  const Case cases[] = {
      {kCddaPaused, 0, 0, 0x00, 0, 0},     {kCddaStopped, 0, 0, 0x00, 0, 0},
      {kCddaPlaying, 9, 0, 0x00, 0, 0},    {kCddaPlaying, 0, 1, 0x00, 0, 0},
      {kCddaPlaying, 0, 0, 0x00, 20001, 737}, {kCddaPlaying, 0, 0, 0x08, 10000, 737},
      {kCddaPlaying, 0, 0, 0x0A, 20001, 737},
  };
  for (const Case& c : cases) {
    CdRig rig(tone_disc(20001, 20001, 4));
    CddaPlayer& p = player(rig);
    rig.write(0x180F, c.fade_reg);
    rig.console->master_clock += 69801137;  // half way through the 6.5 s fade
    play_range(rig, 0, 3, kCddaEndStop);
    p.state = c.state;
    p.preroll = c.preroll;
    p.cut = c.cut;
    p.cut_enabled = 1;
    cdda_frame_buffer[0] = 123;
    cdda_fill_frame(&p);
    for (int i = 0; i < kSoundFrameFrames * 2; ++i) {
      ASSERT_EQ(cdda_frame_buffer[i], c.want) << c.state << " " << int(c.fade_reg) << " at " << i;
    }
    EXPECT_EQ(p.read_ahead, c.ahead_after);
  }
}
