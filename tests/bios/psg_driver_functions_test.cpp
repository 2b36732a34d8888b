// The sound driver's functions through psg_bios: their RAM and port effects,
// A and flags on return, and what each call costs (the entry's 54 and the
// exit's 28 cycles around the function's own total).
#include <gtest/gtest.h>

#include "tests/bios/psg_driver_console.h"

namespace {

// Added to a function's own total when comparing with psg_call(), which measures the whole call.
// The initialisation test below gives whole-call figures and doesn't add it.
constexpr int kCallOverhead = 54 + 28;

// RAM is filled with a marker first, so the test sees both what the initialisation clears and what
// it must leave for the set that the mode doesn't use.
TEST_F(PsgDriverConsole, InitialisationByModeSetsTheControlAreaAndLoadsWaveformZero) {
  struct Case {
    uint8_t a, mode, divider, timer;
    uint64_t cycles;
  };
  // Timer values: round(4369.375 / tempo) for tempo 38, 77, 155, 195.
  const Case cases[] = {
      {0, 0, 0, 115, 4396}, {1, 1, 0, 115, 4286}, {2, 2, 0, 115, 6783},
      {3, 3, 1, 57, 6783},  {4, 4, 3, 28, 6783},  {5, 5, 4, 22, 6783},
      {7, 2, 0, 115, 6783},  // out of range: both sets
  };
  for (const Case& c : cases) {
    ConsolePtr console = make();
    Console* k = console.get();
    // 0x5A differs from the zero that clearing leaves, so a set that was skipped can be told from
    // one that was cleared. The range covers both sets, from the first music byte to the last
    // effect byte.
    for (uint16_t a = 0x22EE; a <= 0x2615; ++a) vp_ram(k, a) = 0x5A;
    // Set to 1 so that the 0 expected below proves the initialisation released the tick guard.
    vp_ram(k, kBiosPsgReentry) = 1;
    EXPECT_EQ(psg_call(k, 2, c.a), c.cycles) << int(c.a);
    EXPECT_EQ(vp_ram(k, kPsgSets), c.mode);
    EXPECT_EQ(vp_ram(k, kPsgDivider), c.divider);
    EXPECT_EQ(vp_ram(k, kPsgTimerValue), c.timer);
    EXPECT_EQ(vp_ram(k, kPsgRequest), 0x80);
    EXPECT_EQ(vp_ram(k, kPsgFlags), 0xC0);
    EXPECT_EQ(vp_ram(k, kBiosPsgStatus), 0x80);
    EXPECT_EQ(vp_ram(k, kBiosPsgReentry), 0);
    EXPECT_EQ(vp_ram(k, 0x22E3), 0xD3);
    EXPECT_EQ(vp_ram(k, 0x22EA), 0x60);
    EXPECT_EQ(k->cpu.a, 2);
    EXPECT_TRUE(carry(k));
    // Mode 0 leaves the effect set's RAM alone, mode 1 the music set's.
    EXPECT_EQ(vp_ram(k, 0x22EE), c.mode == 1 ? 0x5A : 0);
    // 0x22EE and 0x248A are the two ends of the music set, 0x248B and 0x2615 those of the effect
    // set. Testing both ends catches a clear that stops short or runs over into the neighbour.
    EXPECT_EQ(vp_ram(k, 0x248A), c.mode == 1 ? 0x5A : 0);
    EXPECT_EQ(vp_ram(k, 0x248B), c.mode == 0 ? 0x5A : 0);
    EXPECT_EQ(vp_ram(k, 0x2615), c.mode == 0 ? 0x5A : 0);
    EXPECT_EQ(k->psg.main_balance, 0xFF);
    for (int ch = 0; ch < 6; ++ch) {
      EXPECT_EQ(k->psg.channels[ch].control, 0);
      // The first and last samples, 31 and 1, stand for the whole waveform, which has to reach all
      // six channels whatever the mode.
      EXPECT_EQ(k->psg.channels[ch].waveform[0], 31);
      EXPECT_EQ(k->psg.channels[ch].waveform[31], 1);
    }
    EXPECT_EQ(k->cpu.s, 0xFF);  // entry and exit balance the stack
    EXPECT_EQ(k->cpu.mpr[6], 0x84);
  }
}

// The setters write $20F8 and $20F9 to two adjacent bytes and return with the second one in A and
// carry clear, at the same cost for each.
TEST_F(PsgDriverConsole, SimpleFunctionsStoreTheirArgumentsAndReturnTheirValues) {
  struct Case {
    const char* name;
    uint8_t fn, a, hi;
    uint16_t address;  // first byte written, 0: none
    uint8_t value, value2;
    uint8_t ret_a;
    bool carry;
    int cycles;
  };
  // Tempos below 35 are raised to 35, so 20 and 35 both give 4369.375 / 35, rounded to 125; carry
  // tells them apart, clear only for the one below the limit. The divider keeps the low three
  // bits, so 0x0B is stored as 3. Function number 21 is out of range and comes back in A with
  // carry set.
  const Case cases[] = {
      {"banks", 3, 0x81, 0x82, kPsgTrackBanks, 0x81, 0x82, 0x82, false, 25},
      {"tracks", 4, 0x34, 0x12, kPsgTrackTable, 0x34, 0x12, 0x12, false, 25},
      {"waves", 5, 0x00, 0x40, kPsgWaveTable, 0x00, 0x40, 0x40, false, 25},
      {"envelopes", 6, 0x10, 0x3C, kPsgEnvelopeTable, 0x10, 0x3C, 0x3C, false, 25},
      {"looping", 7, 0x20, 0x3C, kPsgLoopTableList, 0x20, 0x3C, 0x3C, false, 25},
      {"holding", 8, 0x30, 0x3C, kPsgHoldTableList, 0x30, 0x3C, 0x3C, false, 25},
      {"drums", 9, 0x40, 0x3C, kPsgDrumTable, 0x40, 0x3C, 0x3C, false, 25},
      {"tempo below 35", 10, 20, 0, kPsgTimerValue, 125, 0, 2, false, 52},
      {"tempo 35", 10, 35, 0, kPsgTimerValue, 125, 0, 2, true, 52},
      {"tempo 128", 10, 128, 0, kPsgTimerValue, 34, 0, 2, true, 52},
      {"divider", 20, 0x0B, 0, kPsgDivider, 3, 0, 3, false, 31},
      {"start track", 11, 5, 7, kPsgRequest, 5, 7, 0x00, false, 31},
      {"number 21", 21, 0, 0, 0, 0, 0, 21, true, 17},
  };
  for (const Case& c : cases) {
    ConsolePtr console = driver(2);
    Console* k = console.get();
    vp_ram(k, kBiosArgs + 7) = c.fn;
    EXPECT_EQ(psg_call(k, c.fn, c.a, c.hi), static_cast<uint64_t>(kCallOverhead + c.cycles)) << c.name;
    if (c.address) {
      EXPECT_EQ(vp_ram(k, c.address), c.value) << c.name;
      // The tempo and the divider are single bytes, so the byte after them isn't part of the
      // result.
      if (c.fn != 10 && c.fn != 20) {
        EXPECT_EQ(vp_ram(k, c.address + 1), c.value2) << c.name;
      }
    }
    EXPECT_EQ(k->cpu.a, c.ret_a) << c.name;
    EXPECT_EQ(carry(k), c.carry) << c.name;
    // The initialisation leaves the status at 0x80, stopped. Starting a track clears it, so no
    // separate call to switch the driver on is needed.
    if (c.fn == 11) {
      EXPECT_EQ(vp_ram(k, kBiosPsgStatus), 0x00);
    }
  }
}

// Bit 7 of the status means stopped and bit 0 means driven by the vertical blank. Only a running
// driver is silenced on the way through on or off; one already stopped takes the short path.
TEST_F(PsgDriverConsole, OnOffAndSilenceSwitchTheTimerAndCostByMode) {
  struct Case {
    const char* name;
    uint8_t mode, status_before, fn, a;
    uint8_t status_after, ret_a;
    bool carry;
    uint32_t timer_after;
    int cycles;
  };
  // Silencing costs a + 155 + 6k, k = 13, 11 or 16 by mode; from 13 inside on/off.
  const Case cases[] = {
      {"on, stopped, timer mode", 2, 0x80, 0, 0, 0x80, 1, false, 1, 8 + 30},
      {"on, stopped, vblank mode", 2, 0x80, 0, 1, 0x81, 1, false, 1, 8 + 25},
      {"off, stopped, timer mode", 2, 0x80, 1, 0, 0x80, 0, false, 0, 8 + 20},
      {"off, stopped, vblank mode", 2, 0x81, 1, 0, 0x81, 1, false, 1, 8 + 17},
      {"off, running, timer mode", 2, 0x00, 1, 0, 0x80, 0, true, 0, 13 + 155 + 96 + 20},
      {"off, running, music only", 0, 0x01, 1, 0, 0x81, 1, false, 1, 13 + 155 + 78 + 17},
      {"on, running, to vblank", 2, 0x00, 0, 1, 0x81, 1, true, 0, 13 + 155 + 96 + 20 + 13 + 25},
      {"silence, music only", 0, 0x00, 16, 0, 0x80, 0xC0, false, 1, 233},
      {"silence, effects only", 1, 0x00, 16, 0, 0x80, 0xC0, true, 1, 221},
      {"silence, both", 2, 0x00, 16, 0, 0x80, 0xC0, true, 1, 251},
  };
  for (const Case& c : cases) {
    ConsolePtr console = driver(c.mode);
    Console* k = console.get();
    // Started by hand so that a row expecting 1 shows the timer kept or switched on, and a row
    // expecting 0 shows it was really stopped.
    k->timer_running = 1;
    for (int ch = 0; ch < 6; ++ch) {
      // Both sets get playing channels and the ports get an audible level, so every silencing has
      // something to clear. 0x247C holds the six music states and 0x2607 the six effect states.
      vp_ram(k, static_cast<uint16_t>(0x247C + ch)) = 1;
      vp_ram(k, static_cast<uint16_t>(0x2607 + ch)) = 1;
      k->psg.channels[ch].control = 0x9F;
    }
    // Written after driver(), whose initialisation would put the status back to 0x80.
    vp_ram(k, kBiosPsgStatus) = c.status_before;
    EXPECT_EQ(psg_call(k, c.fn, c.a), static_cast<uint64_t>(kCallOverhead + c.cycles)) << c.name;
    EXPECT_EQ(vp_ram(k, kBiosPsgStatus), c.status_after) << c.name;
    EXPECT_EQ(k->cpu.a, c.ret_a) << c.name;
    EXPECT_EQ(carry(k), c.carry) << c.name;
    EXPECT_EQ(k->timer_running, c.timer_after) << c.name;
    // Function 16 silences even a stopped driver; functions 0 and 1 do so only when bit 7 was
    // clear before the call.
    const bool silenced = c.fn == 16 || !(c.status_before & 0x80);
    for (int ch = 0; ch < 6; ++ch) {
      EXPECT_EQ(k->psg.channels[ch].control, silenced ? 0 : 0x9F) << c.name;
      // The six ports are silenced in any mode, but channel states are cleared only in the sets
      // that the mode uses: with mode 0 the effect states stay at 1.
      EXPECT_EQ(vp_ram(k, static_cast<uint16_t>(0x247C + ch)), silenced && c.mode != 1 ? 0 : 1) << c.name;
      EXPECT_EQ(vp_ram(k, static_cast<uint16_t>(0x2607 + ch)), silenced && c.mode != 0 ? 0 : 1) << c.name;
    }
  }
}

// A channel state of 0 is idle, 1 playing and 0xFF paused. For functions 14 and 15 an argument of
// 0x80 pauses the whole set, while a smaller one is a mask of channels to stop.
TEST_F(PsgDriverConsole, StopPauseAndResumeMoveChannelStates) {
  struct Case {
    const char* name;
    uint8_t mode;
    uint8_t fn, a;
    uint8_t music_after[6], effect_after[6];
    uint8_t flags_after, ret_a;
    bool carry, overflow;
    int cycles;
  };
  // Before: music {1,1,0,1,1,1}, effects {1,0,1,0,0,$FF}, flags $00.
  const Case cases[] = {
      {"pause all music", 2, 14, 0x80, {1, 1, 0, 1, 1, 1}, {1, 0, 1, 0, 0, 0xFF}, 0x80, 0xFE, true, true, 267},
      {"stop music 0 and 2", 2, 14, 0x05, {0, 1, 0, 1, 1, 1}, {1, 0, 1, 0, 0, 0xFF}, 0x00, 0x00, true, true, 267},
      {"stop music, effects only", 1, 14, 0x05, {1, 1, 0, 1, 1, 1}, {1, 0, 1, 0, 0, 0xFF}, 0x00, 0x05, true, false, 267},
      {"hold all effects", 2, 15, 0x80, {1, 1, 0, 1, 1, 1}, {0xFF, 0, 0xFF, 0, 0, 0xFF}, 0x40, 0xFE, true, true, 317},
      {"stop effect 2", 2, 15, 0x04, {1, 1, 0, 1, 1, 1}, {1, 0, 0, 0, 0, 0xFF}, 0x00, 0x00, true, true, 317},
      {"stop effects, music only", 0, 15, 0x80, {1, 1, 0, 1, 1, 1}, {1, 0, 1, 0, 0, 0xFF}, 0x00, 0x80, false, false, 317},
      {"pause music 0 and 1", 2, 17, 0x03, {0xFF, 0xFF, 0, 1, 1, 1}, {1, 0, 1, 0, 0, 0xFF}, 0x00, 0x00, true, false, 217},
      {"resume music", 2, 18, 0, {1, 1, 0, 1, 1, 1}, {1, 0, 1, 0, 0, 0xFF}, 0x00, 0x00, false, false, 217},
      {"resume effects", 2, 18, 1, {1, 1, 0, 1, 1, 1}, {1, 0, 1, 0, 0, 1}, 0x00, 0x00, true, false, 217},
  };
  const uint8_t music_before[6] = {1, 1, 0, 1, 1, 1};
  const uint8_t effect_before[6] = {1, 0, 1, 0, 0, 0xFF};
  for (const Case& c : cases) {
    ConsolePtr console = driver(c.mode);
    Console* k = console.get();
    for (int ch = 0; ch < 6; ++ch) {
      vp_ram(k, static_cast<uint16_t>(0x247C + ch)) = music_before[ch];
      vp_ram(k, static_cast<uint16_t>(0x2607 + ch)) = effect_before[ch];
      // The two sets get different waveform numbers, 1 and 2, with bit 7 set, so the checks below
      // can tell which set's byte had its bit 7 cleared.
      vp_ram(k, static_cast<uint16_t>(0x2474 + ch)) = 0x81;
      vp_ram(k, static_cast<uint16_t>(0x25FF + ch)) = 0x82;
    }
    // The initialisation leaves 0xC0 here, which would hide the bits that the pause functions set.
    vp_ram(k, kPsgFlags) = 0;
    // Cleared beforehand so that overflow after the call comes from the function and not from the
    // set-up.
    k->cpu.p &= static_cast<uint8_t>(~kFlagV);
    EXPECT_EQ(psg_call(k, c.fn, c.a), static_cast<uint64_t>(kCallOverhead + c.cycles)) << c.name;
    for (int ch = 0; ch < 6; ++ch) {
      EXPECT_EQ(vp_ram(k, static_cast<uint16_t>(0x247C + ch)), c.music_after[ch]) << c.name << ch;
      EXPECT_EQ(vp_ram(k, static_cast<uint16_t>(0x2607 + ch)), c.effect_after[ch]) << c.name << ch;
    }
    EXPECT_EQ(vp_ram(k, kPsgFlags), c.flags_after) << c.name;
    // For function 18 the table's A and overflow entries are only fillers and aren't compared.
    if (c.fn != 18) {
      EXPECT_EQ(k->cpu.a, c.ret_a) << c.name;
    }
    EXPECT_EQ(carry(k), c.carry) << c.name;
    if (c.fn != 18) {
      EXPECT_EQ(overflow(k), c.overflow) << c.name;
    }
    if (c.fn == 15 && c.a == 0x80 && c.mode == 2) {
      // A changed effect channel whose music plays hands the music its waveform back.
      EXPECT_EQ(vp_ram(k, 0x2474), 0x01) << c.name;
    }
    // Resuming also clears the stopped status left by the initialisation. Only channel 5 was a
    // paused effect, so resuming effects drops bit 7 of its waveform byte, 0x82 to 0x02, and
    // resuming music leaves it.
    if (c.fn == 18) {
      EXPECT_EQ(vp_ram(k, kBiosPsgStatus), 0x00) << c.name;
      EXPECT_EQ(vp_ram(k, 0x25FF + 5), c.a == 1 ? 0x02 : 0x82) << c.name;
    }
  }
}

TEST_F(PsgDriverConsole, BusyMasksAndFadeOut) {
  ConsolePtr console = driver(2);
  Console* k = console.get();
  // Any state other than 0 counts as busy, the paused 0xFF included: channels 0, 2 and 4 give bits
  // 1 + 4 + 16 = 0x15.
  const uint8_t states[6] = {1, 0, 2, 0, 0xFF, 0};
  for (int ch = 0; ch < 6; ++ch) vp_ram(k, static_cast<uint16_t>(0x247C + ch)) = states[ch];
  EXPECT_EQ(psg_call(k, 12), static_cast<uint64_t>(kCallOverhead + 127));
  EXPECT_EQ(k->cpu.a, 0x15);
  EXPECT_FALSE(carry(k));
  psg_call(k, 13);
  EXPECT_EQ(k->cpu.a, 0x00);

  // Asking for the busy mask of a set that the mode leaves out gives 0x80, which no mask of six
  // channels can equal.
  ConsolePtr music_only = driver(0);
  psg_call(music_only.get(), 13);
  EXPECT_EQ(music_only->cpu.a, 0x80);

  struct FadeCase {
    uint8_t mode, a;
    uint8_t speed;  // $2488 after ($77 untouched)
    uint8_t ret_a;
    bool carry;
    int cycles;
  };
  // Arguments 0x80 and 0x00 leave a fade as it was. A negative speed is taken by its size, so 0xFB
  // (-5) is stored and returned as 5, for 2 cycles more than a positive one.
  const FadeCase fades[] = {
      {1, 0x05, 0x77, 0x05, true, 18},  // effects only: nothing
      {2, 0x80, 0x77, 0x80, true, 22},
      {0, 0x00, 0x77, 0x00, false, 22},
      {2, 0x05, 0x05, 0x05, true, 41},
      {2, 0xFB, 0x05, 0x05, true, 43},
  };
  for (const FadeCase& c : fades) {
    ConsolePtr f = driver(c.mode);
    Console* m = f.get();
    // 0x77 and 9 are markers: neither is a result of these calls, so they show whether the bytes
    // were written.
    vp_ram(m, kPsgFadeOutSpeed) = 0x77;
    vp_ram(m, kPsgFadeOutAtten) = 9;
    EXPECT_EQ(psg_call(m, 19, c.a), static_cast<uint64_t>(kCallOverhead + c.cycles)) << int(c.a);
    EXPECT_EQ(vp_ram(m, kPsgFadeOutSpeed), c.speed) << int(c.a);
    // The attenuation is reset only together with a new speed, so a fade that is accepted starts
    // from full volume and an ignored call leaves the old progress.
    EXPECT_EQ(vp_ram(m, kPsgFadeOutAtten), c.speed == 0x77 ? 9 : 0) << int(c.a);
    EXPECT_EQ(m->cpu.a, c.ret_a) << int(c.a);
    EXPECT_EQ(carry(m), c.carry) << int(c.a);
  }
}

}  // namespace
