// The sound driver's tick over hand-made tracks: the PSG registers a note
// writes, its end, an effect taking a music channel and giving it back, the
// music divider, the set's fade-out, and what an idle and a one-channel tick
// cost.
#include <gtest/gtest.h>

#include "console/frame_audio.h"
#include "tests/bios/psg_driver_console.h"

namespace {

// Balance full, envelope 0 (held at volume 31), C in octave 4 for 10 ticks, end.
const std::vector<uint8_t> kOneNote = {0xDD, 0xFF, 0xE6, 0x00, 0x10, 0x0A, 0xFF};

TEST_F(PsgDriverConsole, OneNotePlaysForItsDurationThenTheTrackEnds) {
  ConsolePtr console = driver(0);
  Console* k = console.get();
  track(k, 0, 0x01, {kOneNote});
  psg_call(k, 11, 0);
  tick(k);
  const PsgChannel& ch = k->psg.channels[0];
  EXPECT_EQ(ch.frequency, 428);  // period index $48
  EXPECT_EQ(ch.balance, 0xFF);
  EXPECT_EQ(ch.control, 0x9F);
  EXPECT_EQ(music(k, kPsgState), 1);
  EXPECT_EQ(music(k, kPsgNoteState), 1);
  EXPECT_EQ(music(k, kPsgDuration), 10);
  EXPECT_EQ(vp_ram(k, kPsgRequest), 0x80);
  EXPECT_EQ(vp_ram(k, kPsgFlags) & 0x80, 0);
  for (int t = 2; t <= 10; ++t) {
    tick(k);
    EXPECT_EQ(ch.control, 0x9F) << t;
  }
  tick(k);
  EXPECT_EQ(ch.control, 0x00);
  EXPECT_EQ(music(k, kPsgState), 0);
  EXPECT_EQ(vp_ram(k, kPsgFlags) & 0x80, 0x80);  // music idle
  for (int other = 1; other < 6; ++other) EXPECT_EQ(k->psg.channels[other].control, 0);
}

TEST_F(PsgDriverConsole, IdleAndOneChannelTicksCostTheirPathSums) {
  // Idle, both sets: 62 + sfx pass (7 + 14 + 16 + mask 144) + 16 + 16
  // + music pass (7 + 14 + 13 + mask 146) + 16 + 61 (timer value loaded).
  ConsolePtr idle = driver(2);
  tick(idle.get());
  EXPECT_EQ(tick(idle.get()), 532u);

  // Music only, channel 0 sustaining its note: 57 + 16 + pass + 6 + 61. The
  // pass: entry 60, five idle channels 25 each, channel 0's timing 42, fades
  // 124, drum 30, envelope 126, pitch 88, the last +7 with no fade-out 41,
  // five idle outputs 21 each, channel 0's output and return 265.
  ConsolePtr one = driver(0);
  Console* k = one.get();
  track(k, 0, 0x01, {kOneNote});
  psg_call(k, 11, 0);
  tick(k);
  EXPECT_EQ(tick(k), static_cast<uint64_t>(57 + 16 + 1006 + 6 + 61));
}

TEST_F(PsgDriverConsole, AnEffectTakesAMusicChannelAndGivesItBack) {
  ConsolePtr console = driver(2);
  Console* k = console.get();
  // Music on channel 5, with the request's waveform (header bit 6): a long C4.
  track(k, 0, 0x60, {{0xDD, 0xFF, 0xE6, 0x00, 0x10, 0x00, 0xFF}});
  // Effect on channel 5 in octave 5 with the saw waveform for 4 ticks.
  track(k, 1, 0xA0, {{0xDD, 0xEE, 0xE6, 0x00, 0xE5, 0x02, 0xD5, 0x10, 0x04, 0xFF}});
  psg_call(k, 11, 0, 1);  // sine
  tick(k);
  tick(k);
  const PsgChannel& ch = k->psg.channels[5];
  EXPECT_EQ(ch.frequency, 428);
  EXPECT_EQ(ch.waveform[0], 16);  // sine
  EXPECT_EQ(ch.waveform[8], 31);
  EXPECT_EQ(console_sfx_channel_mask(k), 0x00);

  psg_call(k, 11, 1);
  tick(k);
  EXPECT_EQ(ch.frequency, 214);  // octave 5
  EXPECT_EQ(ch.balance, 0xEE);
  EXPECT_EQ(ch.waveform[0], 1);  // saw
  EXPECT_EQ(ch.waveform[31], 30);
  EXPECT_EQ(effect(k, kPsgState, 5), 1);
  EXPECT_EQ(vp_ram(k, 0x2607 + 5), 1);
  EXPECT_EQ(console_sfx_channel_mask(k), 0x20);
  for (int t = 0; t < 3; ++t) {
    tick(k);
    EXPECT_EQ(ch.frequency, 214) << t;  // the music leaves the channel alone
  }
  // The effect's end: the effect pass silences the channel once and marks the
  // music's waveform for reload, which the music pass of the same tick does.
  tick(k);
  EXPECT_EQ(effect(k, kPsgState, 5), 0);
  EXPECT_EQ(console_sfx_channel_mask(k), 0x00);
  EXPECT_EQ(music(k, kPsgWave, 5), 0x81);
  EXPECT_EQ(ch.frequency, 428);
  EXPECT_EQ(ch.balance, 0xFF);
  EXPECT_EQ(ch.waveform[0], 16);
  EXPECT_EQ(ch.waveform[8], 31);
  EXPECT_EQ(ch.control, 0x9F);
  tick(k);
  EXPECT_EQ(vp_ram(k, kPsgFlags) & 0x40, 0x40);  // effects idle again
}

TEST_F(PsgDriverConsole, DividerThreeRunsTheMusicOnOneTickInFour) {
  ConsolePtr console = driver(2);
  Console* k = console.get();
  psg_call(k, 20, 3);
  track(k, 0, 0x01, {{0xE6, 0x00, 0x10, 0x00, 0xFF}});
  track(k, 1, 0x82, {{0xE6, 0x00, 0x10, 0x00, 0xFF}});
  psg_call(k, 11, 0);
  tick(k);
  psg_call(k, 11, 1);
  const uint8_t expected[8] = {0, 0, 0, 255, 255, 255, 255, 254};  // after ticks 2..9
  for (int t = 0; t < 8; ++t) {
    tick(k);
    EXPECT_EQ(music(k, kPsgDuration), expected[t]) << t;
    EXPECT_EQ(effect(k, kPsgDuration, 1), static_cast<uint8_t>(-t)) << t;  // every tick
  }
}

TEST_F(PsgDriverConsole, FadeOutAttenuatesOutputAndEndsTheSet) {
  struct Case {
    uint8_t volume_command;  // $DC operand: volume = op & 31
    uint8_t control;
  };
  // Attenuation 10: volume 10 is off, 15 plays at 5.
  const Case cases[] = {{0x0A, 0x00}, {0x0F, 0x85}, {0x1F, 0x95}};
  for (const Case& c : cases) {
    ConsolePtr console = driver(0);
    Console* k = console.get();
    track(k, 0, 0x01, {{0xDD, 0xFF, 0xDC, c.volume_command, 0xE6, 0x00, 0x10, 0x00, 0xFF}});
    psg_call(k, 11, 0);
    tick(k);
    vp_ram(k, kPsgFadeOutAtten) = 10;
    tick(k);
    EXPECT_EQ(k->psg.channels[0].control, c.control) << int(c.volume_command);
  }

  // Speed 64 carries into the attenuation every other tick: it reaches 30 on
  // tick 60 after the call, which ends the channel and silences it.
  ConsolePtr console = driver(0);
  Console* k = console.get();
  track(k, 0, 0x01, {{0xDD, 0xFF, 0xE6, 0x00, 0x10, 0x00, 0xFF}});
  psg_call(k, 11, 0);
  tick(k);
  psg_call(k, 19, 64);
  for (int t = 1; t < 60; ++t) tick(k);
  EXPECT_EQ(vp_ram(k, kPsgFadeOutAtten), 29);
  EXPECT_EQ(k->psg.channels[0].control, 0x82);
  EXPECT_EQ(music(k, kPsgState), 1);
  tick(k);
  EXPECT_EQ(vp_ram(k, kPsgFadeOutAtten), 30);
  EXPECT_EQ(music(k, kPsgState), 0);
  EXPECT_EQ(k->psg.channels[0].control, 0x00);
}

}  // namespace
