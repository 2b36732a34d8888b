// Track data through the driver's tick: each command's RAM effect, note
// timing and ties, envelopes, pitch effects, repeats and calls, noise and
// drums, and what the fetch steps cost.
#include <gtest/gtest.h>

#include <string>

#include "tests/bios/psg_driver_console.h"

namespace {

// A byte expected after one tick, read through music(), which turns the address into the channel's
// place in the set. A case with a single effect to show fills its other check with {0, 0}, and the
// value is then ignored.
struct Check {
  uint16_t address;  // music-set address of channel 0; 0: none
  uint8_t value;
};

// The streams lead to a note or a rest, because the driver reads commands on within a tick until
// one of those gives the channel something to time. The 0xFF after it is not reached in the tick
// that is checked.
struct CommandCase {
  const char* name;
  std::vector<uint8_t> bytes;
  Check first, second;
};

// The effects are read from RAM after exactly one tick, so the expected numbers are those of the
// first tick of the note, with fades already advanced once: a speed of 5 leaves 5 in the
// accumulator, and 0xFD, which is -3, leaves 3.
TEST_F(PsgDriverConsole, CommandsSetTheirChannelBytes) {
  // d: where the case's bytes start, after the two of the envelope set-up.
  const uint16_t d = static_cast<uint16_t>(kTestData + 2);
  // Stored values often differ from the operands. Volume is kept as an offset from 31: 0x0A gives
  // 10 - 31 = -21 = 0xEB, and steps are held between -31 (0xE1) and 0. The gate is kept as 8 minus
  // its operand, and transposition is doubled, so 3 is stored as 6 and lifts period 428 to 360.
  // With length unit 3, note byte 0x12 lasts (2 + 1) * 3 = 9 ticks; with unit 6, 0x47 lasts 48,
  // and gate 2 releases it after 48 * 2 / 8 = 12.
  const CommandCase cases[] = {
      {"length unit", {0xD0, 0x13, 0x12, 0xFF}, {kPsgLengthUnit, 3}, {kPsgDuration, 9}},
      {"octave 6", {0xD6, 0x10, 0x05, 0xFF}, {kPsgOctave, 6}, {kPsgPeriodLo, 107}},
      {"octave up", {0xD8, 0x10, 0x05, 0xFF}, {kPsgOctave, 5}, {0, 0}},
      {"octave down", {0xD9, 0x10, 0x05, 0xFF}, {kPsgOctave, 3}, {0, 0}},
      {"volume", {0xDC, 0x0A, 0x10, 0x05, 0xFF}, {kPsgVolumeOffset, 0xEB}, {kPsgOutVolume, 10}},
      {"volume step down", {0xDC, 0x1F, 0xDF, 0xF0, 0x10, 0x05, 0xFF}, {kPsgVolumeOffset, 0xF0}, {0, 0}},
      {"volume floor", {0xDC, 0x1F, 0xDF, 0xE0, 0x10, 0x05, 0xFF}, {kPsgVolumeOffset, 0xE1}, {0, 0}},
      {"volume ceiling", {0xDC, 0x10, 0xDF, 0x7F, 0x10, 0x05, 0xFF}, {kPsgVolumeOffset, 0x00}, {0, 0}},
      {"balance", {0xDD, 0x5A, 0x10, 0x05, 0xFF}, {kPsgBalanceLevels, 0x5A}, {0, 0}},
      {"gate 2", {0xDE, 0x02, 0x10, 0x05, 0xFF}, {kPsgGate, 6}, {0, 0}},
      {"gate 8", {0xDE, 0x08, 0x10, 0x05, 0xFF}, {kPsgGate, 0}, {0, 0}},
      {"gate 1", {0xDE, 0x01, 0x10, 0x05, 0xFF}, {kPsgGate, 7}, {0, 0}},
      {"loop point", {0xE2, 0x10, 0x05, 0xFF}, {kPsgLoopPointLo, static_cast<uint8_t>(d + 1)}, {0, 0}},
      {"waveform", {0xE5, 0x07, 0x10, 0x05, 0xFF}, {kPsgWave, 0x87}, {0, 0}},
      {"envelope 1", {0xE6, 0x01, 0x10, 0x05, 0xFF}, {kPsgEnvelopeLo, 0xCE}, {kPsgReleaseStepHi, 0xF8}},
      {"scaling octave", {0xE9, 0x0F, 0x10, 0x05, 0xFF}, {kPsgScaleOctave, 7}, {0, 0}},
      {"looping delay", {0xE8, 0x03, 0x10, 0x05, 0xFF}, {kPsgLoopTableDelay, 3}, {0, 0}},
      {"holding delay", {0xEB, 0x04, 0x10, 0x05, 0xFF}, {kPsgHoldTableDelay, 4}, {0, 0}},
      {"detune", {0xEC, 0x05, 0x10, 0x05, 0xFF}, {kPsgDetune, 5}, {kPsgOutPeriodLo, 0xB1}},
      {"sweep length", {0xEE, 0x09, 0x10, 0x05, 0xFF}, {kPsgSweepLength, 9}, {kPsgSweepCount, 9}},
      {"transpose", {0xF2, 0x03, 0x10, 0x05, 0xFF}, {kPsgTranspose, 6}, {kPsgPeriodLo, 360 & 0xFF}},
      {"transpose add", {0xF2, 0x02, 0xF3, 0x01, 0x10, 0x05, 0xFF}, {kPsgTranspose, 6}, {0, 0}},
      {"transpose all", {0xF4, 0x02, 0x10, 0x05, 0xFF}, {kPsgTranspose, 4}, {0, 0}},
      {"volume fade", {0xF5, 0x05, 0x10, 0x05, 0xFF}, {kPsgVolumeFadeSpeed, 5}, {kPsgVolumeFadeAcc, 5}},
      {"right fade", {0xDD, 0xFF, 0xF6, 0xFD, 0x10, 0x05, 0xFF}, {kPsgRightFadeSpeed, 0xFD}, {kPsgRightFadeAcc, 3}},
      {"left fade", {0xF7, 0x40, 0x10, 0x05, 0xFF}, {kPsgLeftFadeSpeed, 0x40}, {kPsgLeftFadeAcc, 0x40}},
      {"voice mode", {0xF8, 0x02, 0x10, 0x05, 0xFF}, {kPsgVoice, 0x20}, {0, 0}},
      {"fade-out nothing", {0xFE, 0x80, 0x10, 0x05, 0xFF}, {kPsgFadeOutSpeed, 0}, {0, 0}},
      {"fade-out negative", {0xFE, 0xFF, 0x10, 0x05, 0xFF}, {kPsgFadeOutSpeed, 1}, {0, 0}},
      {"jump", {0xEF, static_cast<uint8_t>(d + 0x20), static_cast<uint8_t>(d >> 8)}, {kPsgTrackLo, static_cast<uint8_t>(d + 0x22)}, {kPsgDuration, 7}},
      {"no-ops", {0xE0, 0xF9, 0xFD, 0x10, 0x05, 0xFF}, {kPsgTrackLo, static_cast<uint8_t>(d + 5)}, {0, 0}},
      {"tie before a note", {0xDA, 0x10, 0x05, 0xFF}, {kPsgNoteState, 1}, {kPsgOutVolume, 31}},
      {"tied note", {0x10, 0x05, 0xDA, 0x10, 0x05, 0xFF}, {kPsgRelease, 5}, {kPsgNoteState, 1}},
      {"256 ticks", {0x45, 0x00, 0xFF}, {kPsgDuration, 0}, {0, 0}},
      {"gated note", {0xD0, 0x06, 0xDE, 0x02, 0x47, 0xFF}, {kPsgDuration, 48}, {kPsgRelease, 12}},
      {"rest", {0x00, 0x05, 0xFF}, {kPsgNoteState, 0}, {kPsgOutVolume, 0}},
  };
  // The pointer checks rest on stream lengths: after the three no-ops and a two-byte note the
  // track stands at d + 5, which holds only if none of the no-ops takes an operand.
  for (const CommandCase& c : cases) {
    // A new console for each case keeps octave, transposition and fades of one stream out of the
    // next. Mode 0 runs the music set alone, which is the set the checks read.
    ConsolePtr console = driver(0);
    Console* k = console.get();
    // Envelope 0 keeps the level at 31, so the output volume shows the offset alone: 31 - 21 = 10
    // in the volume case. These two bytes are why d is kTestData + 2; a change in their number
    // must change d too.
    std::vector<uint8_t> bytes = {0xE6, 0x00};  // volume 31 held
    bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    // The jump target lies inside channel 0's 0x40-byte area but past the five bytes that track()
    // writes there, so it survives the call below. Reading its two-byte note leaves the track
    // pointer at d + 0x22.
    if (std::string(c.name) == "jump") bytes_at(k, static_cast<uint16_t>(d + 0x20), {0x10, 0x07, 0xFF});
    // Flags 0x03 name channels 0 and 1, so two streams are given; the second ends at once and
    // leaves channel 0 as the one under test.
    track(k, 0, 0x03, {bytes, {0xFF}});
    // Function 11 leaves the track number in the request byte. The tick that follows takes it up
    // and also plays the first note, so no extra tick is needed before the checks.
    psg_call(k, 11, 0);
    tick(k);
    auto expect = [&](const Check& chk) {
      if (chk.address) {
        EXPECT_EQ(music(k, chk.address), chk.value) << c.name << " at " << std::hex << chk.address;
      }
    };
    expect(c.first);
    expect(c.second);
  }
}

// The same byte 0xDB is a command with an operand in the music set but takes none in the effect
// set. There 0x78 is read as a note byte, high digit 7 for the note, and the 0x05 behind it
// becomes the duration.
TEST_F(PsgDriverConsole, EffectTempoCommandPlaysItsOperandAsANote) {
  ConsolePtr console = driver(2);
  Console* k = console.get();
  track(k, 0, 0x81, {{0xE6, 0x00, 0xDB, 0x78, 0x05, 0xFF}});
  psg_call(k, 11, 0);
  // Read after the start and before the tick, so the comparison below can tell the mark in bit 7,
  // which the tick adds, from a change of tempo.
  const uint8_t timer = vp_ram(k, kPsgTimerValue);
  tick(k);
  EXPECT_EQ(effect(k, kPsgPeriodLo) | effect(k, kPsgPeriodHi) << 8, 302);  // note 7 of octave 4
  EXPECT_EQ(effect(k, kPsgDuration), 5);
  EXPECT_EQ(vp_ram(k, kPsgTimerValue), timer | 0x80);  // loaded, not changed

  // In the music set $DB sets the tempo; the next tick loads it into the timer.
  ConsolePtr m = driver(0);
  // The operand 0x80 is tempo 128: 4369.375 / 128 is about 34.1, so the timer value is 34, the
  // same as function 10 stores for that tempo.
  track(m.get(), 0, 0x01, {{0xDB, 0x80, 0x10, 0x05, 0xFF}});
  psg_call(m.get(), 11, 0);
  tick(m.get());
  EXPECT_EQ(vp_ram(m.get(), kPsgTimerValue), 34 | 0x80);
  EXPECT_EQ(m->timer_reload, 34);
}

// Plays one stream for a number of ticks and samples the same channel value after each, for
// effects that a single tick can't show. The console stays in console_ so that a test can look at
// the sound ports afterwards.
class PsgDriverSequence : public PsgDriverConsole {
 protected:
  // With word set, address names the low byte of a two-byte value. The result has one entry per
  // tick, the first taken on the tick that starts the note.
  std::vector<int> sequence(const std::vector<uint8_t>& bytes, int ticks, uint16_t address,
                            bool word) {
    console_ = driver(0);
    Console* k = console_.get();
    // Game tables: envelope 16 and 17, one looping and one holding pitch table, one drum.
    psg_call(k, 6, (kTestTables + 0x40) & 0xFF, (kTestTables + 0x40) >> 8);
    // Functions 6 to 9 take the addresses of the envelope, looping, holding and drum lists in that
    // order. They come after driver(), whose initialisation sets up the control area.
    psg_call(k, 7, (kTestTables + 0x50) & 0xFF, (kTestTables + 0x50) >> 8);
    psg_call(k, 8, (kTestTables + 0x60) & 0xFF, (kTestTables + 0x60) >> 8);
    psg_call(k, 9, (kTestTables + 0x70) & 0xFF, (kTestTables + 0x70) >> 8);
    // The lists hold pointers to the data further up. The game's envelopes are numbered from 16,
    // so 0xE6 0x10 selects this entry and 0xE6 0x11 the next, while the pitch tables are numbered
    // from 0.
    word_at(k, kTestTables + 0x40, kTestTables + 0x80);
    word_at(k, kTestTables + 0x42, kTestTables + 0x90);
    word_at(k, kTestTables + 0x50, kTestTables + 0xB0);
    word_at(k, kTestTables + 0x60, kTestTables + 0xA0);
    word_at(k, kTestTables + 0x70, kTestTables + 0xC0);
    // The level is set to 0x7C00, whose top six bits are 31, then 0xF800 (-0x800) is added for 4
    // ticks, 2 volume steps each: 31, 29, 27, 25, 23, and the last level is held.
    bytes_at(k, kTestTables + 0x80, {0xFC, 0x00, 0x7C, 0x04, 0x00, 0xF8, 0xFF});
    // The first three bytes set a release step of 0xF000, 4 volume steps down a tick. The level
    // itself stays at 31 until the release, which then gives 27, 23, 19.
    bytes_at(k, kTestTables + 0x90, {0xFB, 0x00, 0xF0, 0xFC, 0x00, 0x7C, 0x00, 0x00, 0x00, 0xFF});
    // Offsets +3 and -3, then the end mark. Period 428 becomes 431, then 425, and the holding
    // table stays on its last offset.
    bytes_at(k, kTestTables + 0xA0, {0x03, 0xFD, 0x80});
    // Offsets +1 and +2, then the end mark, from which the looping table starts over: 429, 430,
    // 429, 430.
    bytes_at(k, kTestTables + 0xB0, {0x01, 0x02, 0x80});
    // A balance of 0xAB, then a period of 0x123 from the low digit of 0xB1 and the byte 0x23, then
    // the end, which turns the note state to 0 on the second tick.
    bytes_at(k, kTestTables + 0xC0, {0xDD, 0xAB, 0xB1, 0x23, 0xF0});
    // The passage for the call case: one note and the return. It sits above the main stream in the
    // same channel area, so a stream longer than 0x20 bytes would overwrite it.
    bytes_at(k, kTestData + 0x20, {0x10, 0x01, 0xF1});
    track(k, 0, 0x01, {bytes});
    psg_call(k, 11, 0);
    std::vector<int> out;
    for (int t = 0; t < ticks; ++t) {
      tick(k);
      const uint16_t at = sbios_psg_at(&kPsgMusicSet, address, 0);
      // The per-channel bytes are laid out in groups of six, so the high byte of a period is 6
      // past its low byte.
      out.push_back(word ? (vp_ram(k, at) | vp_ram(k, static_cast<uint16_t>(at + 6)) << 8) : vp_ram(k, at));
    }
    return out;
  }
  ConsolePtr console_;
};

TEST_F(PsgDriverSequence, EnvelopesPitchEffectsAndLoopsOverTicks) {
  const uint8_t sub_lo = static_cast<uint8_t>(kTestData + 0x20);
  const uint8_t sub_hi = static_cast<uint8_t>((kTestData + 0x20) >> 8);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t address;
    bool word;
    std::vector<int> expected;
  };
  // Detune scales with the distance from the scaling octave to the note's octave 4: 5 doubles to
  // 10 at octave 5 (438) and halves to 2 at octave 3 (430), while -5 halves to -3 (425), rounding
  // down. Gate 4 on 8 ticks releases after 8 * 4 / 8 = 4. A repeat operand of 0 plays the passage
  // twice here, 1 plays it once.
  const Case cases[] = {
      {"decaying envelope", {0xE6, 0x10, 0x10, 0x10, 0xFF}, kPsgOutVolume, false, {31, 29, 27, 25, 23, 23}},
      {"held envelope", {0xE6, 0x00, 0x10, 0x10, 0xFF}, kPsgOutVolume, false, {31, 31, 31}},
      {"release after the gate", {0xDE, 0x04, 0xE6, 0x11, 0x10, 0x08, 0xFF}, kPsgOutVolume, false,
       {31, 31, 31, 31, 31, 27, 23, 19}},
      {"detune", {0xE6, 0x00, 0xEC, 0x05, 0x10, 0x10, 0xFF}, kPsgOutPeriodLo, true, {433, 433}},
      {"detune scaled up", {0xE6, 0x00, 0xE9, 0x05, 0xEC, 0x05, 0x10, 0x10, 0xFF}, kPsgOutPeriodLo, true, {438}},
      {"detune scaled down", {0xE6, 0x00, 0xE9, 0x03, 0xEC, 0x05, 0x10, 0x10, 0xFF}, kPsgOutPeriodLo, true, {430}},
      {"negative detune scaled down", {0xE6, 0x00, 0xE9, 0x03, 0xEC, 0xFB, 0x10, 0x10, 0xFF}, kPsgOutPeriodLo, true,
       {425}},
      {"sweep", {0xE6, 0x00, 0xED, 0x02, 0x10, 0x10, 0xFF}, kPsgOutPeriodLo, true, {430, 432, 434}},
      {"sweep with length", {0xE6, 0x00, 0xED, 0x02, 0xEE, 0x02, 0x10, 0x10, 0xFF}, kPsgOutPeriodLo, true,
       {430, 430, 430}},
      {"holding table", {0xE6, 0x00, 0xEB, 0x01, 0xEA, 0x00, 0x10, 0x10, 0xFF}, kPsgOutPeriodLo, true,
       {431, 425, 425, 425}},
      {"looping table", {0xE6, 0x00, 0xE8, 0x01, 0xE7, 0x00, 0x10, 0x10, 0xFF}, kPsgOutPeriodLo, true,
       {429, 430, 429, 430}},
      {"repeat twice", {0xE6, 0x00, 0xE3, 0x00, 0x10, 0x01, 0xE4, 0x20, 0x01, 0xFF}, kPsgPeriodLo, true,
       {428, 428, 404}},
      {"repeat once", {0xE6, 0x00, 0xE3, 0x01, 0x10, 0x01, 0xE4, 0x20, 0x01, 0xFF}, kPsgPeriodLo, true, {428, 404}},
      {"call and return", {0xE6, 0x00, 0xF0, sub_lo, sub_hi, 0x20, 0x01, 0xFF}, kPsgPeriodLo, true, {428, 404}},
      {"drum", {0xE6, 0x00, 0xF8, 0x01, 0x10, 0x10, 0xFF}, kPsgOutPeriodLo, true, {0x123, 0x123}},
      {"drum balance, then its end", {0xE6, 0x00, 0xF8, 0x01, 0x10, 0x10, 0xFF}, kPsgNoteState, false, {1, 0}},
  };
  for (const Case& c : cases) {
    // The length of the expected list sets how many ticks are run, so adding a value also extends
    // the run.
    EXPECT_EQ(sequence(c.bytes, static_cast<int>(c.expected.size()), c.address, c.word), c.expected) << c.name;
  }
  // The drum's balance byte reached the channel.
  sequence({0xE6, 0x00, 0xF8, 0x01, 0x10, 0x10, 0xFF}, 1, kPsgBalanceLevels, false);
  // console_ is the one left by the call just above; another sequence() in between would replace
  // it.
  EXPECT_EQ(console_->psg.channels[0].balance, 0xAB);
  EXPECT_EQ(console_->psg.channels[0].frequency, 0x123);
}

// Header flag 0x10 names channel 4, and its stream is still the first in the list, since streams
// are packed in order of the named channels. Note 3 becomes noise value 2, and the port gets it
// with the enable bit 7. Control 0x9F is channel on with volume 31.
TEST_F(PsgDriverConsole, NoiseModeOnChannelFourWritesTheNoiseRegister) {
  ConsolePtr console = driver(0);
  Console* k = console.get();
  track(k, 0, 0x10, {{0xDD, 0xFF, 0xE6, 0x00, 0xF8, 0x02, 0x30, 0x05, 0xFF}});
  psg_call(k, 11, 0);
  tick(k);
  EXPECT_EQ(music(k, kPsgNoise, 4), 2);
  EXPECT_EQ(k->psg.channels[4].noise_control, 0x82);
  EXPECT_EQ(k->psg.channels[4].control, 0x9F);
}

// Steps the console by hand instead of calling tick(), which gives only a total, so that the cost
// of one fetch can be told from the rest of the tick.
TEST_F(PsgDriverConsole, FetchStepsCostTheirCommandOrNote) {
  ConsolePtr console = driver(0);
  Console* k = console.get();
  track(k, 0, 0x01, {{0xD4, 0xE3, 0x00, 0x10, 0x01, 0xFF}});
  psg_call(k, 11, 0);
  CpuState* cpu = &k->cpu;
  // The return address is pushed less one, high byte first, because RTS adds one to what it pulls.
  cpu_push(cpu, static_cast<uint8_t>((kVpReturn - 1) >> 8));
  cpu_push(cpu, static_cast<uint8_t>(kVpReturn - 1));
  cpu->pc = kPsgTick;
  std::vector<uint64_t> fetch_costs;
  // The limit keeps a tick that fails to return from hanging the test.
  for (int i = 0; i < 10000 && cpu->pc != kVpReturn; ++i) {
    // The program counter and cycle count must be taken before the step, which moves both on.
    // Three fetches are expected, since the note ends the reading for this tick and 0xFF is left
    // for later.
    const bool fetch = cpu->pc == kPsgMusicPass + 2;
    const uint64_t before = cpu->cycles;
    console_step(k);
    if (fetch) fetch_costs.push_back(cpu->cycles - before);
  }
  // 14 + advance 10 + 19 + the command: $D4 11, $E3 17 + 10 + 107; then the
  // note: 14 + 10 + 2 + (26 + 47 + 13 + 138 + 30) + 7.
  const std::vector<uint64_t> expected = {54, 177, 287};
  EXPECT_EQ(fetch_costs, expected);
}

}  // namespace
