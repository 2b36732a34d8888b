// The CD audio player driven by the drive's audio commands through the
// interface registers, with the PSG's clock and sample callbacks stood in
// for: when the first sample of a search plays, how play modes end, and a
// WAV of ten seconds of play against the track it came from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/cdda.h"
#include "tests/console/scsi_host.h"

namespace {

DiscFixtureDesc audio_disc(uint32_t sectors) {
  DiscFixtureDesc desc;
  desc.tracks.push_back(disc_fixture_track(kTrackAudio, sectors));
  return desc;
}

std::vector<uint8_t> ten(uint8_t op, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b9) {
  return {op, b1, b2, b3, b4, b5, 0, 0, 0, b9};
}
std::vector<uint8_t> lba_command(uint8_t op, uint8_t b1, uint32_t lba) {
  // Address mode $00: the LBA in command bytes 3-5.
  return ten(op, b1, 0, static_cast<uint8_t>(lba >> 16), static_cast<uint8_t>(lba >> 8), static_cast<uint8_t>(lba), 0);
}

int64_t position(int16_t left, int16_t right) {
  if (left == 0 && right == 0) return -1;
  return static_cast<int64_t>(static_cast<uint16_t>(left) | (static_cast<uint32_t>(static_cast<uint16_t>(right)) << 16));
}

// Runs the console's clock one master clock at a time: the drive, then the
// PSG's clock callback, and its sample callback at every 44,100 Hz sample.
struct AudioClock {
  CdRig& rig;
  uint64_t samples = 0;
  int64_t last = -1;              // position of the last output sample
  uint64_t first_sound_clock = 0;  // master clock of the first sample that sounded

  explicit AudioClock(CdRig& r) : rig(r) {}

  void step() {
    Console* c = rig.console.get();
    c->master_clock += 1;
    cdunit_advance(rig.unit.get(), 1);
    cdunit_clock_callback(rig.unit.get(), 1);
    uint64_t due = c->master_clock * 44100 / kMasterClockHz;
    if (due > samples) {
      samples = due;
      cdunit_sample_callback(rig.unit.get());
      const CddaPlayer& p = rig.unit->cdda;
      uint32_t i = p.frame_count == 0 ? kCddaFrameBufferValues - 2 : p.frame_count - 2;
      last = position(p.frame_buffer[i], p.frame_buffer[i + 1]);
      if (last >= 0 && first_sound_clock == 0) first_sound_clock = c->master_clock;
    }
    rig.note();
  }
  // Steps until $1800 reads want (signals & $F8); the clock then, or 0 past the limit.
  uint64_t until_signals(uint8_t want, uint64_t limit) {
    uint64_t end = rig.now() + limit;
    while (rig.signals() != want && rig.now() < end) step();
    return rig.signals() == want ? rig.now() : 0;
  }
};

constexpr uint64_t kSamplePeriodMax = 488;  // master clocks between two output samples, at most

}  // namespace

TEST(CddaDrive, SearchWithPlayStartsAfterTheSeek) {
  struct Case {
    uint32_t sectors;
    uint32_t target;
    uint64_t status_after;  // clocks from the command to the status
    uint64_t sound_after;   // clocks from the status to the first sample
  };
  const Case cases[] = {
      {8, 3, 4639090, 0},                 // 216 ms seek: no pre-roll
      {2003, 2000, 4639091, 4810909},     // 440 ms (9,450,000 clocks): the last 4,810,909 are pre-roll
  };
  for (const Case& c : cases) {
    CdRig rig(audio_disc(c.sectors));
    AudioClock clock(rig);
    rig.send_command(lba_command(0xD8, 1, c.target));
    uint64_t executed = clock.until_signals(0x80, 100000);
    ASSERT_NE(executed, 0u);
    EXPECT_EQ(rig.unit->cdda.state, kCddaPlaying);
    uint64_t status = clock.until_signals(0xD8, 20000000);
    ASSERT_NE(status, 0u);
    // The command ran inside the drive's advance of the clock `executed`, and
    // the player's delay step of that same clock follows it.
    EXPECT_EQ(status - (executed - 1), c.status_after) << c.target;
    EXPECT_EQ(clock.first_sound_clock, 0u) << "sound before the seek ended";
    while (clock.first_sound_clock == 0 && rig.now() < status + 6000000) clock.step();
    ASSERT_NE(clock.first_sound_clock, 0u);
    EXPECT_GE(clock.first_sound_clock - status, c.sound_after) << c.target;
    EXPECT_LT(clock.first_sound_clock - status, c.sound_after + kSamplePeriodMax) << c.target;
    EXPECT_EQ(clock.last, static_cast<int64_t>(c.target) * 588);  // the target's first sample
  }
}

TEST(CddaDrive, PausedThenPlayMode3EndsStopped) {
  CdRig rig(audio_disc(8));
  AudioClock clock(rig);
  rig.send_command(lba_command(0xD8, 0, 3));  // search without play
  uint64_t status = clock.until_signals(0xD8, 20000000);
  ASSERT_NE(status, 0u);
  EXPECT_EQ(rig.unit->cdda.state, kCddaPaused);
  EXPECT_EQ(rig.finish(), 0);  // status and message as the BIOS takes them

  rig.send_command(lba_command(0xD9, 3, 4));  // play to the end of sector 4, once
  uint64_t play_status = clock.until_signals(0xD8, 100000);
  ASSERT_NE(play_status, 0u) << "mode 3 answers at once";
  EXPECT_EQ(clock.first_sound_clock, 0u);
  while (clock.first_sound_clock == 0 && rig.now() < play_status + 6000000) clock.step();
  EXPECT_GE(clock.first_sound_clock - play_status, 4810909u - 1);  // the pre-roll counts from the clock the command ran in
  EXPECT_LT(clock.first_sound_clock - play_status, 4810909u + kSamplePeriodMax);
  EXPECT_EQ(clock.last, 3 * 588);
  while (rig.unit->cdda.state == kCddaPlaying && rig.now() < play_status + 8000000) {
    int64_t before = clock.last;
    clock.step();
    if (clock.last != before && clock.last >= 0) {
      ASSERT_EQ(clock.last, before + 1);
    }
  }
  EXPECT_EQ(rig.unit->cdda.state, kCddaStopped);
  EXPECT_EQ(clock.last, 5 * 588 - 1);

  EXPECT_EQ(rig.finish(), 0);
  rig.send_command(ten(0xDD, 0, 0, 0, 0, 0, 0));
  std::vector<uint8_t> reply = rig.take_reply(10);
  ASSERT_EQ(reply.size(), 10u);
  EXPECT_EQ(reply[0], 3);  // stopped
}

TEST(CddaDrive, PlayMode2HoldsTheDriveBusyToTheLastSample) {
  CdRig rig(audio_disc(8));
  AudioClock clock(rig);
  rig.send_command(lba_command(0xD8, 1, 3));
  ASSERT_NE(clock.until_signals(0xD8, 20000000), 0u);
  EXPECT_EQ(rig.finish(), 0);
  rig.send_command(lba_command(0xD9, 2, 4));
  ASSERT_NE(clock.until_signals(0x80, 100000), 0u);
  int64_t last_before = -1;
  while (rig.signals() == 0x80 && rig.now() < 30000000) {
    last_before = clock.last;
    clock.step();
  }
  EXPECT_EQ(rig.signals(), 0xD8);
  EXPECT_EQ(clock.last, 5 * 588 - 1) << "status at the last sample of the range";
  EXPECT_EQ(last_before, 5 * 588 - 2);
  EXPECT_EQ(rig.read(0x1801), 0);  // status GOOD
}

TEST(CddaDrive, RepeatWrapsToTheStart) {
  CdRig rig(audio_disc(8));
  AudioClock clock(rig);
  rig.send_command(lba_command(0xD8, 1, 5));
  ASSERT_NE(clock.until_signals(0xD8, 20000000), 0u);
  EXPECT_EQ(rig.finish(), 0);
  rig.send_command(lba_command(0xD9, 1, 5));  // repeat sector 5
  // The 367 ms seek ends in a pre-roll: wait for the music.
  while (clock.first_sound_clock == 0 && rig.now() < 20000000) clock.step();
  EXPECT_EQ(clock.last, 5 * 588);
  int wraps = 0;
  int64_t prev = clock.last;
  uint64_t end = rig.now() + 3 * 286363;
  while (rig.now() < end) {
    clock.step();
    if (clock.last != prev && prev == 6 * 588 - 1) {
      EXPECT_EQ(clock.last, 5 * 588);
      ++wraps;
    }
    prev = clock.last;
  }
  EXPECT_GE(wraps, 2);
  EXPECT_EQ(rig.unit->cdda.state, kCddaPlaying);
  EXPECT_EQ(rig.signals(), 0x80);  // without a start delay pending the drive stays busy
}

TEST(CddaDrive, TenSecondWavMatchesTheTrack) {
  // A two-tone track: a 441 Hz sine left, 882 Hz right.
  DiscFixtureDesc desc;
  desc.tracks.push_back(disc_fixture_track(kTrackAudio, 760).with_fill(
      [](const DiscFixtureSector& s, uint8_t* out, uint32_t size) {
        for (uint32_t f = 0; f < size / 4; ++f) {
          double t = static_cast<double>(s.lba * 588 + f) / 44100.0;
          int16_t l = static_cast<int16_t>(std::lround(12000.0 * std::sin(2 * M_PI * 441.0 * t)));
          int16_t r = static_cast<int16_t>(std::lround(9000.0 * std::sin(2 * M_PI * 882.0 * t)));
          out[4 * f] = static_cast<uint8_t>(l);
          out[4 * f + 1] = static_cast<uint8_t>(static_cast<uint16_t>(l) >> 8);
          out[4 * f + 2] = static_cast<uint8_t>(r);
          out[4 * f + 3] = static_cast<uint8_t>(static_cast<uint16_t>(r) >> 8);
        }
      }));
  CdRig rig(desc);
  CddaPlayer& p = rig.unit->cdda;
  p.start = p.current = 0;
  p.end = 759;
  p.end_mode = kCddaEndStop;
  p.state = kCddaPlaying;

  const uint32_t frames = 441000;  // 10 s
  std::vector<uint8_t> pcm;
  pcm.reserve(frames * 4);
  for (uint32_t n = 0; n < frames; ++n) {
    cdda_output_sample(&p);
    uint32_t i = p.frame_count == 0 ? kCddaFrameBufferValues - 2 : p.frame_count - 2;
    for (int k = 0; k < 2; ++k) {
      uint16_t v = static_cast<uint16_t>(p.frame_buffer[i + k]);
      pcm.push_back(static_cast<uint8_t>(v));
      pcm.push_back(static_cast<uint8_t>(v >> 8));
    }
  }

  auto le32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto le16 = [](std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
  le32(wav, 36 + static_cast<uint32_t>(pcm.size()));
  for (char ch : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(ch));
  le32(wav, 16);
  le16(wav, 1);
  le16(wav, 2);
  le32(wav, 44100);
  le32(wav, 44100 * 4);
  le16(wav, 4);
  le16(wav, 16);
  for (char ch : std::string("data")) wav.push_back(static_cast<uint8_t>(ch));
  le32(wav, static_cast<uint32_t>(pcm.size()));
  wav.insert(wav.end(), pcm.begin(), pcm.end());
  std::string wav_path = rig.fixture.folder.file("play.wav");
  ASSERT_TRUE(disc_fixture_write_file(wav_path, wav.data(), wav.size()));

  // Read both back: the WAV's samples are the BIN file's bytes.
  auto slurp = [](const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
  };
  std::vector<uint8_t> written = slurp(wav_path);
  std::vector<uint8_t> bin = slurp(rig.fixture.bin_paths[0]);
  ASSERT_EQ(written.size(), 44u + frames * 4);
  ASSERT_GE(bin.size(), frames * 4u);
  EXPECT_EQ(std::memcmp(written.data() + 44, bin.data(), frames * 4), 0);
}
