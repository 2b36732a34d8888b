// One pass of a track set: a requested track started, each channel's timing,
// track data, fades, drum, envelope and pitch in blocks of their own, the
// set's fade-out, then the PSG registers written channel by channel with
// waveforms loaded in four steps. The music and effect sets run this same
// code; the program counter tells which set a block belongs to.
#include "bios/psg_driver.h"

#include "bios/rom_layout.h"
#include "bios/routines.h"
#include "console/io_map.h"

namespace {

uint8_t channel_of(Console* console) { return sbios_psg_read(console, kPsgChannel); }

// Ends the whole pass, not just a block. The set's busy mask goes back to the caller in A with N
// and Z matching it, and only then does the return run.
void return_with_mask(Console* console, const PsgTrackSet* set) {
  CpuState* cpu = &console->cpu;
  const uint8_t mask = sbios_psg_busy_mask(console, set);
  cpu->a = mask;
  cpu_set_nz(cpu, mask);
  sbios_psg_end(console);
  sbios_rts(console);
}

// Closes a block that hands over to another one: the cycle accounting is ended first, then the
// program counter is moved to the next block. Every way out of a block must reach sbios_psg_end
// exactly once, through here, through return_with_mask or directly as in the waveform block.
void block_end(Console* console, uint16_t next) {
  sbios_psg_end(console);
  console->cpu.pc = next;
}

int8_t s8(uint8_t v) { return static_cast<int8_t>(v); }

// One tick of a fade: the speed's magnitude into the 7-bit accumulator; the
// carry out of bit 7 moves the value one unit. Returns -1, 0 or +1.
int fade_move(Console* console, const PsgTrackSet* set, uint16_t acc_at, int ch,
              int8_t speed) {
  // Taken as an int, so a speed of -128 gives 128 without overflowing. With the accumulator at
  // most 127 the sum stays at or below 255, which means at most one unit of movement per tick.
  // From an empty accumulator a speed of 0x30 gives 0x30, 0x60, then 0x90, which moves one unit
  // and leaves 0x10.
  const int magnitude = speed < 0 ? -speed : speed;
  const int sum = sbios_psg_get(console, set, acc_at, ch) + magnitude;
  sbios_psg_put(console, set, acc_at, ch, static_cast<uint8_t>(sum & 0x7F));
  if (sum < 0x80) return 0;
  return speed < 0 ? -1 : 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pieces of a pass.

void sbios_psg_start_track(Console* console, const PsgTrackSet* set) {
  CpuState* cpu = &console->cpu;
  const uint8_t request = sbios_psg_read(console, kPsgRequest);
  // Bit 7 marks a request that has already been taken, so the number is started once and then
  // ignored until a new one is written.
  if (request & 0x80) {
    sbios_psg_cycles(console, 14);
    return;
  }
  const uint16_t table = sbios_read_word(console, kPsgTrackTable);
  // The table holds one word per track number. The request is below 0x80 here, so doubling it
  // still fits in a byte: request 3 reads the word at table + 6.
  const uint16_t header = sbios_read_word(console, static_cast<uint16_t>(table + static_cast<uint8_t>(request * 2)));
  const uint8_t flags = sbios_psg_read(console, header);
  // Bit 7 of the header says which set the track belongs to. On a mismatch the request is left as
  // it is, so the other set's pass can still find it and start it.
  if (((flags >> 7) & 1) != set->effects) {
    sbios_psg_cycles(console, 73);
    return;
  }
  sbios_psg_cycles(console, 76);
  uint16_t at = static_cast<uint16_t>(header + 1);
  const uint16_t envelope0 = sbios_read_word(console, kBiosEnvelopePointersAt);
  // Header bit 6 asks for the waveform number stored with the request. Otherwise 0x80 is used,
  // whose bit 7 tells the output block that nothing is to be loaded.
  const uint8_t wave = (flags & 0x40) ? sbios_psg_read(console, kPsgRequestWave) : 0x80;
  static constexpr uint16_t kCleared[15] = {
      kPsgNoteState,      kPsgGate,           kPsgVolumeOffset,   kPsgLoopTableDelay,  kPsgHoldTableDelay,
      kPsgScaleOctave,    kPsgDetune,         kPsgSweepSpeed,     kPsgSweepLength,     kPsgVoice,
      kPsgTranspose,      kPsgVolumeFadeSpeed, kPsgRightFadeSpeed, kPsgLeftFadeSpeed,  kPsgLengthUnit};
  // Header bits 0 to 5 stand for channels 0 to 5. The track pointers after the flags byte are
  // packed, one word for each set bit: flags of 0x05 give channel 0 the word at header + 1 and
  // channel 2 the word at header + 3. A channel whose bit is clear keeps its old state and takes
  // no word.
  for (int n = 0; n < 6; ++n) {
    sbios_psg_cycles(console, n == 5 ? 14 : 16);
    if (!(flags & (1u << n))) {
      sbios_psg_cycles(console, 2);
      continue;
    }
    sbios_psg_cycles(console, (n < 4 ? 2 : 5) + ((flags & 0x40) ? 186 : 178));
    sbios_psg_put(console, set, kPsgState, n, 1);
    // A duration of 1 runs out at the first decrement in the timing block, so the first track byte
    // is read on the first pass that is played.
    sbios_psg_put(console, set, kPsgDuration, n, 1);
    for (uint16_t a : kCleared) sbios_psg_put(console, set, a, n, 0);
    sbios_psg_put_word(console, set, kPsgEnvelopeLo, kPsgEnvelopeHi, n, envelope0);
    // The high byte makes the default release step strongly negative. Added to the full level
    // 0x7C00 or anything lower, it brings the volume to 0 in a single tick.
    sbios_psg_put(console, set, kPsgReleaseStepHi, n, 0x84);
    sbios_psg_put(console, set, kPsgOctave, n, 4);
    const uint16_t track = sbios_read_word(console, at);
    at = static_cast<uint16_t>(at + 2);
    sbios_psg_put_word(console, set, kPsgTrackLo, kPsgTrackHi, n, track);
    sbios_psg_put_word(console, set, kPsgLoopPointLo, kPsgLoopPointHi, n, track);
    // Bit 7 set means tone in the output code, so channels 4 and 5 start as tone channels and not
    // as noise.
    if (n >= 4) sbios_psg_put(console, set, kPsgNoise, n, 0x80);
    sbios_psg_put(console, set, kPsgWave, n, wave);
  }
  sbios_psg_cycles(console, set->effects ? 35 : 43);
  // The fade-out belongs to the set and not to a channel, hence index 0. Clearing speed and
  // attenuation keeps a fade-out of the previous track from silencing the new one.
  sbios_psg_put(console, set, kPsgFadeOutSpeed, 0, 0);
  sbios_psg_put(console, set, kPsgFadeOutAtten, 0, 0);
  sbios_psg_write(console, kPsgRequest, static_cast<uint8_t>(request | 0x80));
  const uint8_t f = sbios_psg_read(console, kPsgFlags);
  if (set->effects) {
    // Bit 6 makes the effect set's pass return early, so starting an effect also lets that set run
    // again. psg_music tests the flag after this call, so the change counts on the same pass.
    sbios_psg_write(console, kPsgFlags, static_cast<uint8_t>(f & ~0x40));
  } else {
    // The divider count starts full, so the music plays on this very pass.
    sbios_psg_write(console, kPsgFlags, static_cast<uint8_t>(sbios_psg_read(console, kPsgDivider) | (f & 0x70)));
  }
  (void)cpu;
}

// Moves the volume offset and both balance levels by at most one unit each per tick. A speed of 0
// means no fade. This runs before the envelope block, which adds the offset to the level, so a
// moved offset is heard on the same pass.
void sbios_psg_fades(Console* console, const PsgTrackSet* set, int ch) {
  // Volume offset, -31..0.
  sbios_psg_cycles(console, 14);
  const int8_t vspeed = s8(sbios_psg_get(console, set, kPsgVolumeFadeSpeed, ch));
  if (vspeed != 0) {
    const int move = fade_move(console, set, kPsgVolumeFadeAcc, ch, vspeed);
    const int value = s8(sbios_psg_get(console, set, kPsgVolumeOffset, ch)) + move;
    int cost;
    int stored = value;
    bool stop = false;
    if (vspeed > 0) {
      // The fade stops when it would pass the limit, not when it arrives there. An offset that
      // reaches 0 keeps its speed until the next move gives 1, which is stored as 0 and clears the
      // speed. The lower limit of -31 works the same way.
      if (value > 0) {
        stored = 0, stop = true, cost = 39;
      } else {
        cost = value == 0 ? 28 : 30;
      }
    } else if (value < -31) {
      stored = -31, stop = true, cost = 51;
    } else {
      cost = value == 0 ? 42 : 46;
    }
    sbios_psg_put(console, set, kPsgVolumeOffset, ch, static_cast<uint8_t>(stored));
    if (stop) sbios_psg_put(console, set, kPsgVolumeFadeSpeed, ch, 0);
    sbios_psg_cycles(console, cost);
  }
  sbios_psg_cycles(console, 16);

  // Right level (bits 0-3) and left level (bits 4-7) of the balance.
  for (int side = 0; side < 2; ++side) {
    const uint16_t speed_at = side == 0 ? kPsgRightFadeSpeed : kPsgLeftFadeSpeed;
    const uint16_t acc_at = side == 0 ? kPsgRightFadeAcc : kPsgLeftFadeAcc;
    sbios_psg_cycles(console, 9);
    const int8_t speed = s8(sbios_psg_get(console, set, speed_at, ch));
    if (speed != 0) {
      const int move = fade_move(console, set, acc_at, ch, speed);
      // Read again for each side, because the first round may just have stored a new right level
      // in the same byte.
      const uint8_t balance = sbios_psg_get(console, set, kPsgBalanceLevels, ch);
      const int shift = side == 0 ? 0 : 4;
      int level = (balance >> shift) & 15;
      level += move;
      bool stop = false;
      if (speed > 0 && level > 15) level = 15, stop = true;
      // Unlike the upward fade, which stops on passing 15, the downward fade stops as soon as the
      // level is 0, even on a tick without a move.
      if (speed < 0 && level <= 0) level = 0, stop = true;
      const uint8_t keep = side == 0 ? 0xF0 : 0x0F;
      // Only this side's four bits change. With a balance of 0x5A a move of +1 on the right gives
      // 0x5B, and on the left 0x6A.
      sbios_psg_put(console, set, kPsgBalanceLevels, ch, static_cast<uint8_t>((balance & keep) | level << shift));
      if (stop) sbios_psg_put(console, set, speed_at, ch, 0);
      if (speed > 0) {
        sbios_psg_cycles(console, stop ? 49 : 40);
      } else {
        sbios_psg_cycles(console, side == 0 ? (stop ? 49 : 44) : (stop ? 51 : 46));
      }
    }
    sbios_psg_cycles(console, 31);
  }
  sbios_psg_cycles(console, 7);
}

// Plays one tick of a drum string, for channels whose voice has 1 in its high four bits and whose
// note is sounding. Setting bytes are carried out one after another until a byte that makes a
// sound, or the end, finishes the tick; the pointer is then saved for the next one.
void sbios_psg_drum_step(Console* console, const PsgTrackSet* set, int ch) {
  sbios_psg_cycles(console, 16);
  if ((sbios_psg_get(console, set, kPsgVoice, ch) >> 4) != 1) {
    sbios_psg_cycles(console, 7);
    return;
  }
  if (sbios_psg_get(console, set, kPsgNoteState, ch) == 0) {
    sbios_psg_cycles(console, 9 + 9);
    return;
  }
  sbios_psg_cycles(console, 9 + 18);
  uint16_t p = sbios_psg_get_word(console, set, kPsgDrumLo, kPsgDrumHi, ch);
  // The zero-page copy is advanced together with the local p, and the increment also returns its
  // cycle cost. The place to resume from is taken from p, so both must move at the same time.
  sbios_zp_write_word(console, kPsgTrackPointer, p);
  const bool noise_channel = ch >= 4;
  for (;;) {
    const uint8_t b = sbios_psg_read(console, p);
    sbios_psg_cycles(console, 7);
    if (b >= 0xF0) {
      // The drum ends; the pointer stays on the end byte.
      sbios_psg_cycles(console, 6 + 4 + 50);
      // A note state of 0 makes the envelope block, which comes next, set the volume to 0 on this
      // same pass. It also keeps this function from reading the string again until a note sets the
      // state.
      sbios_psg_put(console, set, kPsgNoteState, ch, 0);
      sbios_psg_put_word(console, set, kPsgDrumLo, kPsgDrumHi, ch, p);
      return;
    }
    sbios_psg_cycles(console, sbios_zp_increment_word(console, kPsgTrackPointer));
    p = static_cast<uint16_t>(p + 1);
    if (b < 0xB0) {
      sbios_psg_cycles(console, 6 + (noise_channel ? 17 : 8));
      // The low five bits become the noise value with bit 7 clear, which selects noise at the
      // output. On channels 0 to 3 the byte changes nothing and simply uses up a tick.
      if (noise_channel) sbios_psg_put(console, set, kPsgNoise, ch, b & 0x1F);
      break;
    }
    const uint8_t nn = sbios_psg_read(console, p);
    const int32_t adv = sbios_zp_increment_word(console, kPsgTrackPointer);
    p = static_cast<uint16_t>(p + 1);
    if (b < 0xC0) {
      sbios_psg_cycles(console, 6 + 13 + adv + 7 + (noise_channel ? 16 : 11));
      // A tone entry carries a 12-bit period: 0xB3 followed by 0x40 gives 0x340. The pitch block
      // leaves channels with a drum voice alone, so this value reaches the registers unchanged.
      sbios_psg_put_word(console, set, kPsgOutPeriodLo, kPsgOutPeriodHi, ch,
                         static_cast<uint16_t>((b & 0x0F) << 8 | nn));
      if (noise_channel) sbios_psg_put(console, set, kPsgNoise, ch, 0x80);
      break;
    }
    if (b < kPsgCmdFirst) {
      sbios_psg_cycles(console, 6 + 4 + 13);
      // The two arms differ only in the cycles they charge. The pointer itself comes from the same
      // lookup below for envelopes under 16 and for the game's own.
      if (nn < 16) {
        sbios_psg_cycles(console, 28);
      } else {
        const uint16_t slot = sbios_psg_game_envelope_slot(console, nn);
        sbios_psg_cycles(console, 42 + 16 + sbios_psg_advance_cost(slot));
      }
      sbios_psg_put_word(console, set, kPsgEnvelopeLo, kPsgEnvelopeHi, ch, sbios_psg_envelope_pointer(console, nn));
    } else if (b < 0xE0) {
      sbios_psg_cycles(console, 6 + 4 + 22);
      sbios_psg_put(console, set, kPsgBalanceLevels, ch, nn);
    } else {
      sbios_psg_cycles(console, 6 + 4 + 26);
      // A number with bit 7 clear is seen as a waveform still to be loaded when the channel is
      // next written out.
      sbios_psg_put(console, set, kPsgWave, ch, nn);
    }
    sbios_psg_cycles(console, adv + 4);
  }
  sbios_psg_put_word(console, set, kPsgDrumLo, kPsgDrumHi, ch, p);
  sbios_psg_cycles(console, 25);
}

// Scales the level's high byte down to 0-31 and adds the volume offset, stopping at 0. A level of
// 0x7C00 gives 31, and with an offset of -10 the result is 21. The set's fade-out is not included
// here; it is subtracted at the output.
void sbios_psg_output_volume(Console* console, const PsgTrackSet* set, int ch) {
  const int v = (sbios_psg_get(console, set, kPsgLevelHi, ch) >> 2) + s8(sbios_psg_get(console, set, kPsgVolumeOffset, ch));
  sbios_psg_put(console, set, kPsgOutVolume, ch, static_cast<uint8_t>(v < 0 ? 0 : v));
  sbios_psg_cycles(console, 32);
}

void sbios_psg_level_add(Console* console, const PsgTrackSet* set, int ch, uint16_t step) {
  // Levels use 15 bits, so bit 15 in the sum means the result left the range, and the sign of the
  // step tells at which end. 0x7000 + 0x1000 gives 0x8000 and becomes 0x7C00, which is volume 31;
  // 0x0100 + 0xFE00 gives 0xFF00 and becomes 0.
  uint16_t level = static_cast<uint16_t>(sbios_psg_get_word(console, set, kPsgLevelLo, kPsgLevelHi, ch) + step);
  if (level & 0x8000) {
    level = (step & 0x8000) ? 0 : 0x7C00;
    sbios_psg_cycles(console, 45);
  } else {
    sbios_psg_cycles(console, 31);
  }
  sbios_psg_put_word(console, set, kPsgLevelLo, kPsgLevelHi, ch, level);
}

// Reads the envelope string from the saved position until it finds something that fills the tick.
// Entries are three bytes long: a count followed by a little-endian step, or 0xFC followed by a
// level. The new step is not applied on the tick that loads it, so an entry with a count of 5
// takes that tick and five more. The position is one byte, so it wraps after 255.
void sbios_psg_envelope_next(Console* console, const PsgTrackSet* set, int ch) {
  sbios_psg_cycles(console, 23);
  const uint16_t string = sbios_psg_get_word(console, set, kPsgEnvelopeLo, kPsgEnvelopeHi, ch);
  uint8_t pos = sbios_psg_get(console, set, kPsgEnvelopePos, ch);
  sbios_zp_write_word(console, kPsgTrackPointer, string);
  bool after_level = false;
  for (;;) {
    const uint16_t at = static_cast<uint16_t>(string + pos);
    const uint8_t b = sbios_psg_read(console, at);
    // An entry starting with 0xFB has no effect of its own; its three bytes are stepped over
    // within the same tick.
    if (b == 0xFB && !after_level) {
      pos = static_cast<uint8_t>(pos + 3);
      sbios_psg_cycles(console, 25);
      continue;
    }
    if (b == 0xFC && !after_level) {
      sbios_psg_cycles(console, 60);
      const uint8_t lo = sbios_psg_read(console, static_cast<uint16_t>(at + 1));
      const uint8_t hi = sbios_psg_read(console, static_cast<uint16_t>(at + 2));
      sbios_psg_put_word(console, set, kPsgLevelLo, kPsgLevelHi, ch, static_cast<uint16_t>(hi << 8 | lo));
      pos = static_cast<uint8_t>(pos + 3);
      const uint8_t next = sbios_psg_read(console, static_cast<uint16_t>(string + pos));
      // After a level only a count entry may follow in the same tick. For any higher byte the
      // count is set to 0, which brings the next tick back here at that position.
      if (next > 250) {
        sbios_psg_put(console, set, kPsgEntryCount, ch, 0);
        sbios_psg_put(console, set, kPsgEnvelopePos, ch, pos);
        sbios_psg_cycles(console, 16);
        sbios_psg_output_volume(console, set, ch);
        return;
      }
      sbios_psg_cycles(console, 2);
      after_level = true;
      continue;
    }
    if (b >= 0xFD) {
      sbios_psg_cycles(console, 42);
      // The end of the string holds the level: a count of 0xFF is not decremented and the step is
      // 0. The position stays on the end byte.
      sbios_psg_put(console, set, kPsgEntryCount, ch, 0xFF);
      sbios_psg_put_word(console, set, kPsgStepLo, kPsgStepHi, ch, 0);
      sbios_psg_put(console, set, kPsgEnvelopePos, ch, pos);
      sbios_psg_output_volume(console, set, ch);
      return;
    }
    // A count entry (1-250 ticks, 0 for ever).
    sbios_psg_cycles(console, after_level ? 2 : 13);
    const uint8_t lo = sbios_psg_read(console, static_cast<uint16_t>(at + 1));
    const uint8_t hi = sbios_psg_read(console, static_cast<uint16_t>(at + 2));
    // A count of 0 is stored as 0xFF, because a stored 0 means that the next entry is due.
    sbios_psg_put(console, set, kPsgEntryCount, ch, b == 0 ? 0xFF : b);
    sbios_psg_put_word(console, set, kPsgStepLo, kPsgStepHi, ch, static_cast<uint16_t>(hi << 8 | lo));
    sbios_psg_put(console, set, kPsgEnvelopePos, ch, static_cast<uint8_t>(pos + 3));
    sbios_psg_cycles(console, 52);
    sbios_psg_output_volume(console, set, ch);
    return;
  }
}

// Runs the volume according to the note state: 0 is silent, 2 is a note just begun, bit 7 is the
// release, and anything else follows the envelope string.
void sbios_psg_envelope_step(Console* console, const PsgTrackSet* set, int ch) {
  sbios_psg_cycles(console, 12);
  const uint8_t state = sbios_psg_get(console, set, kPsgNoteState, ch);
  if (state == 0) {
    sbios_psg_put(console, set, kPsgOutVolume, ch, 0);
    sbios_psg_cycles(console, 20);
    return;
  }
  if (state & 0x80) {
    sbios_psg_cycles(console, 4 + 2);
    // The release step is added on every tick from here on, and the level stops at 0. The state
    // keeps bit 7 until something else sets it.
    sbios_psg_level_add(console, set, ch, sbios_psg_get_word(console, set, kPsgReleaseStepLo, kPsgReleaseStepHi, ch));
    sbios_psg_cycles(console, 9);
    sbios_psg_output_volume(console, set, ch);
    return;
  }
  if (state == 2) {
    sbios_psg_cycles(console, 4 + 4 + 18);
    // A new note goes to state 1 and reads its envelope from the start. The level is not reset, so
    // it carries over from the previous note unless the string sets one with 0xFC. The release
    // count is not touched on this tick.
    sbios_psg_put(console, set, kPsgNoteState, ch, 1);
    sbios_psg_put(console, set, kPsgEnvelopePos, ch, 0);
    sbios_psg_envelope_next(console, set, ch);
    return;
  }
  sbios_psg_cycles(console, 4 + 4);
  const uint8_t release = sbios_psg_get(console, set, kPsgRelease, ch);
  sbios_psg_put(console, set, kPsgRelease, ch, static_cast<uint8_t>(release - 1));
  // When the count runs out only the state changes; the envelope still takes its normal step on
  // this tick and the release starts on the next. A count of 0 wraps to 255 and so lasts 256
  // ticks.
  if (release == 1) {
    sbios_psg_put(console, set, kPsgNoteState, ch, static_cast<uint8_t>(state | 0x80));
    sbios_psg_cycles(console, 23);
  } else {
    sbios_psg_cycles(console, 18);
  }
  const uint8_t count = sbios_psg_get(console, set, kPsgEntryCount, ch);
  if (count == 0) {
    sbios_psg_cycles(console, 4);
    sbios_psg_envelope_next(console, set, ch);
    return;
  }
  sbios_psg_cycles(console, 2);
  sbios_psg_level_add(console, set, ch, sbios_psg_get_word(console, set, kPsgStepLo, kPsgStepHi, ch));
  sbios_psg_cycles(console, 14);
  if (count != 0xFF) {
    sbios_psg_put(console, set, kPsgEntryCount, ch, static_cast<uint8_t>(count - 1));
    sbios_psg_cycles(console, 11);
  } else {
    sbios_psg_cycles(console, 2);
  }
  sbios_psg_output_volume(console, set, ch);
}

// Turns a signed byte into a 16-bit period offset, so that one table value can suit different
// octaves. A scale octave of 0 switches scaling off. Otherwise the offset is shifted left by the
// scale octave minus the channel's octave, or right when that is negative. An offset of 3 with
// scale 4 becomes 12 in octave 2 and 0 in octave 6.
uint16_t sbios_psg_scale_offset(Console* console, const PsgTrackSet* set, int ch, uint8_t offset) {
  uint16_t o = static_cast<uint16_t>(static_cast<int16_t>(s8(offset)));
  sbios_psg_cycles(console, (offset & 0x80) ? 16 + 7 : 12 + 7);
  const uint8_t scale = sbios_psg_get(console, set, kPsgScaleOctave, ch);
  if (scale == 0) {
    sbios_psg_cycles(console, 9);
    return o;
  }
  sbios_psg_cycles(console, 11);
  const int s = static_cast<int>(scale) - static_cast<int>(sbios_psg_get(console, set, kPsgOctave, ch));
  if (s >= 0) {
    o = s >= 16 ? 0 : static_cast<uint16_t>(o << s);
    sbios_psg_cycles(console, 11 + 20 * (s < 16 ? s : 16));
    return o;
  }
  const int r = -s;
  // This is a logical shift, so the sign bits have to be put back afterwards. For -4 shifted by
  // one, 0xFFFC becomes 0x7FFE, and filling the high byte gives 0xFFFE, which is -2.
  o = r >= 16 ? 0 : static_cast<uint16_t>(o >> r);
  sbios_psg_cycles(console, 6 + 20 * (r < 16 ? r : 16));
  if (o & 0xFF00) {
    // Keeps small negative offsets negative.
    o = static_cast<uint16_t>(o | 0xFF00);
    sbios_psg_cycles(console, 19);
  } else {
    sbios_psg_cycles(console, 15);
  }
  return o;
}

void sbios_psg_add_period(Console* console, const PsgTrackSet* set, int ch, uint16_t offset) {
  const uint16_t period = sbios_psg_get_word(console, set, kPsgOutPeriodLo, kPsgOutPeriodHi, ch);
  // The sum wraps at 16 bits, which is how negative offsets work: adding 0xFFFF lowers the period
  // by one.
  sbios_psg_put_word(console, set, kPsgOutPeriodLo, kPsgOutPeriodHi, ch, static_cast<uint16_t>(period + offset));
  sbios_psg_cycles(console, 37);
}

// Builds the output period anew on each tick from the note's own period, then adds sweep, detune,
// holding table and looping table in turn. Starting over keeps the offsets from piling up; only
// the sweep grows, and it has a stored total for that. Other voices leave early, which preserves a
// period set by a drum.
void sbios_psg_pitch_step(Console* console, const PsgTrackSet* set, int ch) {
  if ((sbios_psg_get(console, set, kPsgVoice, ch) >> 4) != 0) {
    sbios_psg_cycles(console, 14 + 7);
    return;
  }
  sbios_psg_cycles(console, 14 + 31);
  sbios_psg_put_word(console, set, kPsgOutPeriodLo, kPsgOutPeriodHi, ch,
                     sbios_psg_get_word(console, set, kPsgPeriodLo, kPsgPeriodHi, ch));

  // Sweep.
  sbios_psg_cycles(console, 7);
  const uint8_t sweep_speed = sbios_psg_get(console, set, kPsgSweepSpeed, ch);
  if (sweep_speed == 0) {
    sbios_psg_cycles(console, 2);
  } else {
    bool hold = false;
    // A length of 0 lets the sweep go on without end. Otherwise the count stops at 1 and the total
    // no longer grows: a count of 3 gives two more steps and then holds.
    if (sbios_psg_get(console, set, kPsgSweepLength, ch) != 0) {
      sbios_psg_cycles(console, 9);
      const uint8_t count = sbios_psg_get(console, set, kPsgSweepCount, ch);
      if (count == 1) {
        hold = true;
      } else {
        sbios_psg_put(console, set, kPsgSweepCount, ch, static_cast<uint8_t>(count - 1));
      }
    }
    uint16_t offset = sbios_psg_get_word(console, set, kPsgSweepLo, kPsgSweepHi, ch);
    if (hold) {
      sbios_psg_cycles(console, 32 + 4);
    } else {
      sbios_psg_cycles(console, 2);
      offset = static_cast<uint16_t>(offset + sbios_psg_scale_offset(console, set, ch, sweep_speed));
      sbios_psg_put_word(console, set, kPsgSweepLo, kPsgSweepHi, ch, offset);
      sbios_psg_cycles(console, 11 + 45);
    }
    // The total is added whether it has just grown or is being held; without this the pitch would
    // jump back to the note when the sweep ends.
    const uint16_t period = sbios_psg_get_word(console, set, kPsgOutPeriodLo, kPsgOutPeriodHi, ch);
    sbios_psg_put_word(console, set, kPsgOutPeriodLo, kPsgOutPeriodHi, ch, static_cast<uint16_t>(period + offset));
  }

  // Detune.
  sbios_psg_cycles(console, 7);
  const uint8_t detune = sbios_psg_get(console, set, kPsgDetune, ch);
  if (detune != 0) {
    sbios_psg_cycles(console, 11 + 7);
    sbios_psg_add_period(console, set, ch, sbios_psg_scale_offset(console, set, ch, detune));
  } else {
    sbios_psg_cycles(console, 2);
  }

  // Holding table: its entries one per tick, then the last one for ever.
  sbios_psg_cycles(console, 7);
  // A delay of 0 means that no table is in use. The count goes down to 1 and stays there, so a
  // count of 3 waits two ticks and applies an entry on the third and on each tick after it.
  if (sbios_psg_get(console, set, kPsgHoldTableDelay, ch) == 0) {
    sbios_psg_cycles(console, 2);
  } else {
    sbios_psg_cycles(console, 9);
    const uint8_t count = sbios_psg_get(console, set, kPsgHoldTableCount, ch);
    if (count != 1) {
      sbios_psg_put(console, set, kPsgHoldTableCount, ch, static_cast<uint8_t>(count - 1));
      sbios_psg_cycles(console, 2);
    } else {
      sbios_psg_cycles(console, 41);
      const uint16_t table = sbios_psg_get_word(console, set, kPsgHoldTableLo, kPsgHoldTableHi, ch);
      uint8_t pos = sbios_psg_get(console, set, kPsgHoldTablePos, ch);
      uint8_t entry = sbios_psg_read(console, static_cast<uint16_t>(table + pos));
      bool apply = true;
      // 0x80 ends a table and is never added as an offset. At position 0 there is no entry before
      // it to hold, so nothing is applied.
      if (entry == 0x80 && pos == 0) {
        sbios_psg_cycles(console, 4 + 2);
        apply = false;
      } else if (entry == 0x80) {
        // Steps back to the last entry. The increment below then puts the position on the end byte
        // again, so the same entry is found on the next tick: a table of 5, 7, 0x80 gives 5, 7, 7,
        // 7.
        pos = static_cast<uint8_t>(pos - 1);
        entry = sbios_psg_read(console, static_cast<uint16_t>(table + pos));
        sbios_psg_cycles(console, 4 + 9);
      } else {
        sbios_psg_cycles(console, 2);
      }
      if (apply) {
        sbios_psg_cycles(console, 14 + 7);
        sbios_psg_add_period(console, set, ch, sbios_psg_scale_offset(console, set, ch, entry));
        // Position 0xFF is kept, since going on would wrap to 0 and start the table again.
        if (pos != 0xFF) pos = static_cast<uint8_t>(pos + 1);
        sbios_psg_put(console, set, kPsgHoldTablePos, ch, pos);
        sbios_psg_cycles(console, 17);
      }
    }
  }

  // Looping table: starts over after its end byte.
  sbios_psg_cycles(console, 7);
  if (sbios_psg_get(console, set, kPsgLoopTableDelay, ch) == 0) {
    sbios_psg_cycles(console, 2);
  } else {
    sbios_psg_cycles(console, 9);
    const uint8_t count = sbios_psg_get(console, set, kPsgLoopTableCount, ch);
    // Waits in the same way as the holding table, with a count that stays at 1 once the entries
    // begin.
    if (count != 1) {
      sbios_psg_put(console, set, kPsgLoopTableCount, ch, static_cast<uint8_t>(count - 1));
      sbios_psg_cycles(console, 2);
    } else {
      sbios_psg_cycles(console, 30);
      const uint16_t table = sbios_psg_get_word(console, set, kPsgLoopTableLo, kPsgLoopTableHi, ch);
      uint8_t pos = sbios_psg_get(console, set, kPsgLoopTablePos, ch);
      uint8_t entry = sbios_psg_read(console, static_cast<uint16_t>(table + pos));
      bool apply = true;
      if (entry == 0x80) {
        if (pos == 0) {
          sbios_psg_cycles(console, 17);
          apply = false;
        } else {
          // The end byte costs no tick of its own, because the first entry is used at once: a
          // table of 5, 7, 0x80 gives 5, 7, 5, 7.
          pos = 0;
          entry = sbios_psg_read(console, table);
          sbios_psg_cycles(console, 26);
          if (entry == 0x80) apply = false;  // an empty table adds nothing
        }
      }
      if (apply) {
        sbios_psg_cycles(console, 24 + 7);
        sbios_psg_add_period(console, set, ch, sbios_psg_scale_offset(console, set, ch, entry));
        sbios_psg_put(console, set, kPsgLoopTablePos, ch, static_cast<uint8_t>(pos + 1));
        sbios_psg_cycles(console, 7);
      }
    }
  }
  sbios_psg_cycles(console, 7);
}

// Runs once per played pass of the set, after all six channels. The speed is unsigned here, and
// each carry out of the 7-bit accumulator adds one to the attenuation: a speed of 0x40 adds one on
// every second pass.
void sbios_psg_set_fade_out(Console* console, const PsgTrackSet* set) {
  const uint8_t speed = sbios_psg_get(console, set, kPsgFadeOutSpeed);
  if (speed == 0) {
    sbios_psg_cycles(console, 7 + 9);
    return;
  }
  const int sum = sbios_psg_get(console, set, kPsgFadeOutAcc) + speed;
  uint8_t atten = sbios_psg_get(console, set, kPsgFadeOutAtten);
  if (sum >= 0x80) {
    atten = static_cast<uint8_t>(atten + 1);
    sbios_psg_put(console, set, kPsgFadeOutAtten, 0, atten);
    sbios_psg_cycles(console, 32);
  } else {
    sbios_psg_cycles(console, 25);
  }
  sbios_psg_put(console, set, kPsgFadeOutAcc, 0, static_cast<uint8_t>(sum & 0x7F));
  sbios_psg_cycles(console, 9);
  // At an attenuation of 30 only a volume of 31 could still be heard. Active channels are set to
  // state 2, and the output blocks that follow on this pass switch them off and free them.
  if (atten >= 30) {
    for (int n = 5; n >= 0; --n) {
      int cost = 20 - (n == 0 ? 2 : 0);
      if (sbios_psg_get(console, set, kPsgState, n) != 0) {
        sbios_psg_put(console, set, kPsgState, n, 2);
      } else {
        cost -= 5;
      }
      sbios_psg_cycles(console, cost);
    }
  }
}

// Period or noise, then balance and volume of channel X.
void sbios_psg_channel_output(Console* console, const PsgTrackSet* set) {
  const int ch = console->cpu.x;
  sbios_psg_cycles(console, 4);
  // Channels 0 to 3 have no noise value, so they are given 0x80 and take the tone path.
  const uint8_t noise = ch >= 4 ? sbios_psg_get(console, set, kPsgNoise, ch) : 0x80;
  if (noise & 0x80) {
    sbios_psg_cycles(console, ch < 4 ? 27 : 34);
    // Noise must be switched off for the period to be heard on a channel that played noise before.
    // The other branch sets bit 7 of this register, which enables noise.
    sbios_psg_write(console, kIoPsgNoise, 0);
    sbios_psg_write(console, kIoPsgPeriodLow, sbios_psg_get(console, set, kPsgOutPeriodLo, ch));
    sbios_psg_write(console, kIoPsgPeriodHigh, sbios_psg_get(console, set, kPsgOutPeriodHi, ch));
  } else {
    sbios_psg_cycles(console, 18);
    sbios_psg_write(console, kIoPsgNoise, static_cast<uint8_t>(noise | 0x80));
  }
  sbios_psg_write(console, kIoPsgBalance, sbios_psg_get(console, set, kPsgBalanceLevels, ch));
  const uint8_t v = sbios_psg_get(console, set, kPsgOutVolume, ch);
  const uint8_t f = sbios_psg_get(console, set, kPsgFadeOutAtten);
  // The channel is switched off completely when the attenuation reaches its volume. Otherwise bit
  // 7 keeps it on: volume 31 with attenuation 10 writes 0x95.
  sbios_psg_write(console, kIoPsgControl, v <= f ? 0 : static_cast<uint8_t>((v - f) | 0x80));
  sbios_psg_cycles(console, 35);
}

// After channel X's output: the next channel's output block, or the return.
void sbios_psg_next_output(Console* console, const PsgTrackSet* set) {
  CpuState* cpu = &console->cpu;
  const uint8_t was = cpu->x;
  // X counts from 5 down to 0 through the output blocks. The old value is the one tested, so
  // channel 0 is still written before the pass returns, and X is then 0xFF.
  cpu->x = static_cast<uint8_t>(was - 1);
  cpu_set_nz(cpu, cpu->x);
  if (was == 0) {
    sbios_psg_cycles(console, 13 + 4);
    return_with_mask(console, set);
    return;
  }
  sbios_psg_cycles(console, 8);
  block_end(console, static_cast<uint16_t>(set->entry + 8));
}

// ---------------------------------------------------------------------------
// The blocks of a pass (psg_music and psg_sfx share them).

void psg_music(Console* console) {
  const PsgTrackSet* set = sbios_psg_set_of(console->cpu.pc);
  sbios_psg_begin(console);
  sbios_psg_cycles(console, 7);
  sbios_psg_start_track(console, set);
  const uint8_t flags = sbios_psg_read(console, kPsgFlags);
  if (set->effects) {
    if (flags & 0x40) {
      sbios_psg_cycles(console, 12 + 4);
      return_with_mask(console, set);
      return;
    }
    sbios_psg_cycles(console, 17);
  } else {
    if (flags & 0x80) {
      sbios_psg_cycles(console, 9 + 4);
      return_with_mask(console, set);
      return;
    }
    const uint8_t incremented = static_cast<uint8_t>(flags + 1);
    // The low four bits count skipped passes. With a divider of 2, counts 0 and 1 return early and
    // count 2 plays and starts over, so one pass in three is played.
    if ((flags & 0x0F) < sbios_psg_read(console, kPsgDivider)) {
      sbios_psg_write(console, kPsgFlags, incremented);
      sbios_psg_cycles(console, 25 + 4);
      return_with_mask(console, set);
      return;
    }
    sbios_psg_write(console, kPsgFlags, static_cast<uint8_t>(incremented & 0xF0));
    sbios_psg_cycles(console, 39);
  }
  // The channel blocks work down from 5 to 0, each reading its channel from this variable.
  sbios_psg_write(console, kPsgChannel, 5);
  block_end(console, static_cast<uint16_t>(set->entry + 1));
}

// +1: timing. The channel's next byte is due when its duration runs out.
void psg_music_fec1(Console* console) {
  const PsgTrackSet* set = sbios_psg_set_of(console->cpu.pc);
  sbios_psg_begin(console);
  const int ch = channel_of(console);
  sbios_psg_cycles(console, 12);
  // A free channel jumps straight to the end of the channel loop, so none of its data is advanced.
  if (sbios_psg_get(console, set, kPsgState, ch) == 0) {
    sbios_psg_cycles(console, 2);
    block_end(console, static_cast<uint16_t>(set->entry + 7));
    return;
  }
  sbios_psg_cycles(console, 16);
  // The old value is compared with 1, so a stored duration of 0 wraps to 255 and lasts 256 passes.
  const uint8_t duration = sbios_psg_get(console, set, kPsgDuration, ch);
  sbios_psg_put(console, set, kPsgDuration, ch, static_cast<uint8_t>(duration - 1));
  if (duration == 1) {
    // This zero-page word is shared with the drum, envelope and waveform code, so it has to be
    // loaded from the channel's own pointer before the track is read.
    sbios_zp_write_word(console, kPsgTrackPointer, sbios_psg_get_word(console, set, kPsgTrackLo, kPsgTrackHi, ch));
    sbios_psg_cycles(console, 23);
    block_end(console, static_cast<uint16_t>(set->entry + 2));
  } else {
    sbios_psg_cycles(console, 14);
    block_end(console, static_cast<uint16_t>(set->entry + 3));
  }
}

// +2: one track byte per step, until a note or the end.
void psg_music_fec2(Console* console) {
  const PsgTrackSet* set = sbios_psg_set_of(console->cpu.pc);
  sbios_psg_begin(console);
  const int ch = channel_of(console);
  sbios_psg_cycles(console, 7 + 7);
  const uint8_t b = sbios_psg_fetch(console);
  if (b >= kPsgCmdFirst) {
    sbios_psg_cycles(console, 19);
    // The command says whether it ends the track data for this pass. If it does not, the block
    // ends with the program counter as it stands, and the next byte is handled as a separate step.
    if (sbios_psg_command(console, set, ch, b)) {
      sbios_psg_cycles(console, 7);
      block_end(console, static_cast<uint16_t>(set->entry + 3));
    } else {
      block_end(console, console->cpu.pc);
    }
    return;
  }
  sbios_psg_cycles(console, 2);
  sbios_psg_note(console, set, ch, b);
  sbios_psg_cycles(console, 7);
  block_end(console, static_cast<uint16_t>(set->entry + 3));
}

void psg_music_fec3(Console* console) {
  const PsgTrackSet* set = sbios_psg_set_of(console->cpu.pc);
  sbios_psg_begin(console);
  sbios_psg_fades(console, set, channel_of(console));
  sbios_psg_cycles(console, 7);
  block_end(console, static_cast<uint16_t>(set->entry + 4));
}

void psg_music_fec4(Console* console) {
  const PsgTrackSet* set = sbios_psg_set_of(console->cpu.pc);
  sbios_psg_begin(console);
  // Comes before the envelope and pitch blocks because a drum can silence the note, choose another
  // envelope or set the period, and those blocks act on the result.
  sbios_psg_drum_step(console, set, channel_of(console));
  sbios_psg_cycles(console, 7);
  block_end(console, static_cast<uint16_t>(set->entry + 5));
}

void psg_music_fec5(Console* console) {
  const PsgTrackSet* set = sbios_psg_set_of(console->cpu.pc);
  sbios_psg_begin(console);
  sbios_psg_envelope_step(console, set, channel_of(console));
  sbios_psg_cycles(console, 7);
  block_end(console, static_cast<uint16_t>(set->entry + 6));
}

void psg_music_fec6(Console* console) {
  const PsgTrackSet* set = sbios_psg_set_of(console->cpu.pc);
  sbios_psg_begin(console);
  sbios_psg_pitch_step(console, set, channel_of(console));
  block_end(console, static_cast<uint16_t>(set->entry + 7));
}

// +7: the next channel, or after channel 0 the set's fade-out and the outputs.
void psg_music_fec7(Console* console) {
  const PsgTrackSet* set = sbios_psg_set_of(console->cpu.pc);
  sbios_psg_begin(console);
  const uint8_t ch = channel_of(console);
  // After channel 0 this leaves 0xFF in the variable, which is set to 5 again before the channel
  // blocks next run.
  sbios_psg_write(console, kPsgChannel, static_cast<uint8_t>(ch - 1));
  sbios_psg_cycles(console, 9);
  if (ch == 0) {
    sbios_psg_cycles(console, 7);
    sbios_psg_set_fade_out(console, set);
    sbios_psg_cycles(console, 9);
    // From here the channel is carried in X and no longer in the channel variable.
    console->cpu.x = 5;
    block_end(console, static_cast<uint16_t>(set->entry + 8));
    return;
  }
  sbios_psg_cycles(console, 2);
  block_end(console, static_cast<uint16_t>(set->entry + 1));
}

// +8: channel X's registers; an effect channel is the effect set's alone.
void psg_music_fec8(Console* console) {
  CpuState* cpu = &console->cpu;
  const PsgTrackSet* set = sbios_psg_set_of(cpu->pc);
  sbios_psg_begin(console);
  const int ch = cpu->x;
  const uint8_t state = sbios_psg_get(console, set, kPsgState, ch);
  sbios_psg_cycles(console, 9);
  // Neither a free channel nor one with bit 7 in its state has anything written, so the registers
  // keep what they hold.
  if (state == 0 || (state & 0x80)) {
    sbios_psg_cycles(console, 4);
    sbios_psg_next_output(console, set);
    return;
  }
  sbios_psg_cycles(console, 9);
  // The channel must be selected before anything else, since the period, balance, control and
  // waveform registers act on the selected channel.
  sbios_psg_write(console, kIoPsgSelect, static_cast<uint8_t>(ch));
  if (state == 1) {
    sbios_psg_cycles(console, 2);
    if (!set->effects) {
      sbios_psg_cycles(console, 7);
      if (sbios_psg_read(console, kPsgSets) != 0) {
        sbios_psg_cycles(console, 9);
        // The music channel has already advanced through its track on this pass; only its register
        // writes are skipped, so it is in time when the effect ends. Its pending waveform is left
        // pending too.
        if (sbios_psg_get(console, &kPsgEffectSet, kPsgState, ch) == 1) {
          sbios_psg_cycles(console, 4);
          sbios_psg_next_output(console, set);
          return;
        }
      }
    }
    sbios_psg_cycles(console, 2);
    const uint8_t wave = sbios_psg_get(console, set, kPsgWave, ch);
    if (wave & 0x80) {
      sbios_psg_cycles(console, 7 + 2);
      sbios_psg_channel_output(console, set);
      sbios_psg_next_output(console, set);
      return;
    }
    // Marked as loaded before the copy starts, so the following passes go straight to the
    // registers.
    sbios_psg_put(console, set, kPsgWave, ch, static_cast<uint8_t>(wave | 0x80));
    uint16_t address;
    if (wave < kBiosWaveformCount) {
      // Waveforms are 32 bytes each, so number 2 lies 64 bytes into the table. Numbers from
      // kBiosWaveformCount up count from 0 in the game's own table.
      address = static_cast<uint16_t>(kBiosWaveformsAt + 32 * wave);
      sbios_psg_cycles(console, 85);
    } else {
      address = static_cast<uint16_t>(sbios_read_word(console, kPsgWaveTable) + 32 * (wave - kBiosWaveformCount));
      sbios_psg_cycles(console, 93);
    }
    sbios_zp_write_word(console, kPsgTrackPointer, address);
    // Setting bit 6 and clearing it again with the channel off resets the write position in the
    // waveform memory, so that the 32 samples begin at its start. The channel stays off during the
    // copy.
    sbios_psg_write(console, kIoPsgControl, 0x40);
    sbios_psg_write(console, kIoPsgControl, 0);
    cpu->y = 0;
    sbios_psg_cycles(console, 14);
    block_end(console, static_cast<uint16_t>(set->entry + 9));
    return;
  }
  // Finished: silenced once, and a music channel under an effect gets its
  // waveform back.
  sbios_psg_write(console, kIoPsgControl, 0);
  // State 0 sends later passes through the early exit above, so the control register is cleared
  // only this once and a music track can then use the channel undisturbed.
  sbios_psg_put(console, set, kPsgState, ch, 0);
  if (set->effects) {
    if (sbios_psg_read(console, kPsgSets) == 1) {
      sbios_psg_cycles(console, 25);
    } else if (sbios_psg_get(console, &kPsgMusicSet, kPsgState, ch) != 0) {
      const uint16_t at = sbios_psg_at(&kPsgMusicSet, kPsgWave, ch);
      // The effect may have replaced the waveform in this channel. Clearing bit 7 makes the music
      // load its own again: 0x83 becomes 3, which counts as not yet loaded.
      sbios_psg_write(console, at, static_cast<uint8_t>(sbios_psg_read(console, at) & 0x7F));
      sbios_psg_cycles(console, 42);
    } else {
      sbios_psg_cycles(console, 32);
    }
  } else {
    sbios_psg_cycles(console, 14);
  }
  sbios_psg_next_output(console, set);
}

// The waveform block: eight samples per step.
void psg_music_wave(Console* console) {
  CpuState* cpu = &console->cpu;
  const PsgTrackSet* set = sbios_psg_set_of(cpu->pc);
  sbios_psg_begin(console);
  // The source address, X and Y are all carried from one step to the next, so nothing that runs
  // between the steps may change them or select another channel.
  const uint16_t base = sbios_zp_read_word(console, kPsgTrackPointer);
  for (int i = 0; i < 8; ++i) {
    sbios_psg_write(console, kIoPsgWave, sbios_psg_read(console, static_cast<uint16_t>(base + cpu->y)));
    cpu->y = static_cast<uint8_t>(cpu->y + 1);
  }
  // Y is 32 after the fourth step. The channel is switched on only now, with its waveform
  // complete.
  if (cpu->y > 31) {
    sbios_psg_cycles(console, 158);
    sbios_psg_channel_output(console, set);
    sbios_psg_next_output(console, set);
    return;
  }
  sbios_psg_cycles(console, 160);
  // The program counter is left alone, so the same block runs again for the next eight samples.
  sbios_psg_end(console);
}
