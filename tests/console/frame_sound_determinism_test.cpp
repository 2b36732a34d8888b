/*
 * Runs two consoles from identical starting states for 600 frames and requires their sound buffers
 * to match byte for byte after each frame. One helper builds both consoles from the same program,
 * disc, CD player state and ADPCM contents, and the test then gives both the same mix settings.
 * Any difference must therefore come from state that is not set up the same way or from a step
 * that is not repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/bus.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "tests/support/console_fixture.h"
#include "tests/support/disc_fixture.h"

namespace {

// Physical address of a register in bank $FF; the shift binds tighter than the OR, so io(0x1808)
// is 0x1FF808.
constexpr uint32_t io(uint32_t offset) { return 0xFFu << 13 | offset; }

// The busy program (PSG, video, timer) as the "BIOS" image, a disc with a data
// track and a tone track, CD audio playing on repeat and an ADPCM voice
// playing from ADPCM RAM: all three sound sources at once.
ConsolePtr sound_console(const DiscFixture& fixture, uint32_t audio_start) {
  ConsolePtr console = console_fixture_blank();
  std::string busy = std::string(QUILLRUN_PROGRAM_DIR) + "/busy.bin";
  EXPECT_EQ(console_setup(console.get(), busy.c_str(), fixture.cue_path.c_str()), 0);
  console_reset(console.get());
  Console* c = console.get();
  CddaPlayer& p = c->cd_unit->cdda;
  // The range is inclusive and covers the 200 sectors of the audio track. At 75 sectors a second
  // that is under three seconds, while 600 frames last about ten, so playback has to repeat to
  // last the run.
  p.start = p.current = audio_start;
  p.end = audio_start + 199;
  p.end_mode = kCddaEndRepeat;
  p.state = kCddaPlaying;
  AdpcmUnit& a = c->cd_unit->adpcm;
  // A fixed seed gives both consoles the same noise in ADPCM RAM.
  uint32_t seed = 12345;
  for (uint8_t& b : a.ram) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  // The same latch serves the address and then the length, so each write to 0x180D has to come
  // before the latch is loaded again.
  bus_write(c, io(0x1808), 0x00);
  bus_write(c, io(0x1809), 0x00);
  bus_write(c, io(0x180D), 0x0C);  // read address = latch
  bus_write(c, io(0x1808), 0xFF);
  bus_write(c, io(0x1809), 0xFF);
  bus_write(c, io(0x180D), 0x10);  // length = latch
  console_advance(c, 1);
  bus_write(c, io(0x180D), 0x00);
  bus_write(c, io(0x180E), 0x0E);
  bus_write(c, io(0x180D), 0x20);  // play
  return console;
}

TEST(FrameSound, TwoConsolesMixTheSameSoundFor600Frames) {
  DiscFixtureDesc desc;
  desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 16));
  desc.tracks.push_back(disc_fixture_track(kTrackAudio, 200).with_fill(
      [](const DiscFixtureSector& s, uint8_t* out, uint32_t size) {
        for (uint32_t f = 0; f < size / 4; ++f) {
          // Time comes from the disc address, so the tone runs on without a jump from one sector
          // to the next.
          double t = static_cast<double>(s.lba * 588 + f) / 44100.0;
          int16_t v = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 330.0 * t)));
          // The same sample goes to both channels, low byte first.
          for (int k = 0; k < 2; ++k) {
            out[4 * f + 2 * k] = static_cast<uint8_t>(v);
            out[4 * f + 2 * k + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
          }
        }
      }));
  DiscFixture fixture;
  ASSERT_TRUE(disc_fixture_write(desc, &fixture));
  const uint32_t audio_start = fixture.layout[1].first_sector;
  ConsolePtr a = sound_console(fixture, audio_start);
  ConsolePtr b = sound_console(fixture, audio_start);
  for (Console* c : {a.get(), b.get()}) {
    c->mix.custom_volumes = 1;
    c->mix.chip_music_gain = 0.8f;
    c->mix.effects_gain = 0.6f;
    c->mix.voices_gain = 0.7f;
    c->mix.cd_music_gain = 0.5f;
    c->mix.chip_filter = 1;
  }
  int frames_with_sound = 0;
  for (int frame = 1; frame <= 600; ++frame) {
    ASSERT_EQ(console_run_frame(a.get()), 1) << frame;
    ASSERT_EQ(console_run_frame(b.get()), 1) << frame;
    // The counts have to agree first, because the comparison below takes its length from one
    // console only.
    ASSERT_EQ(a->psg_sample_count, b->psg_sample_count) << frame;
    ASSERT_EQ(std::memcmp(a->psg_samples, b->psg_samples, sizeof(int16_t) * a->psg_sample_count), 0) << frame;
    bool any = false;
    for (int i = 0; i < a->psg_sample_count; ++i) any = any || a->psg_samples[i] != 0;
    frames_with_sound += any ? 1 : 0;
  }
  // Two silent consoles would match as well. At most nine silent frames are allowed.
  EXPECT_GT(frames_with_sound, 590);
  EXPECT_EQ(a->cd_unit->cdda.state, kCddaPlaying);
}

}  // namespace
