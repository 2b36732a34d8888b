// What a channel's track data means: the note byte with its timing, pitch and
// note state, and the commands $D0-$FF with their operands. Each adds the
// card's cost of its path to the pass's psg_cycles.
#include "bios/psg_driver.h"

#include "bios/rom_layout.h"

namespace {

// Takes the byte at the track pointer and adds that advance's 10 or 14 cycles itself, so the fixed
// costs in the command handlers leave the operand's advance out.
uint8_t operand(Console* console) { return sbios_psg_fetch(console); }

// Appends n bytes above those already in use, then raises the count in the low nibble of the
// channel's voice byte. With 3 bytes in use, a push of 2 writes offsets 3 and 4 and stores a count
// of 5.
void loop_push(Console* console, const PsgTrackSet* set, int ch, const uint8_t* bytes, int n) {
  uint8_t used = 0;
  const uint16_t stack = sbios_psg_loop_stack(console, set, ch, &used);
  for (int i = 0; i < n; ++i) sbios_psg_write(console, static_cast<uint16_t>(stack + used + i), bytes[i]);
  sbios_psg_store_low_nibble(console, set, ch, used + n);
}

// The track pointer as a fetch of the pushed pointer: low byte, then high.
uint16_t stack_word(Console* console, uint16_t at) {
  return static_cast<uint16_t>(sbios_psg_read(console, static_cast<uint16_t>(at + 1)) << 8 |
                               sbios_psg_read(console, at));
}

}  // namespace

uint16_t sbios_zp_read_word(Console* console, uint16_t zp) {
  return static_cast<uint16_t>(sbios_psg_read(console, static_cast<uint16_t>(zp + 1)) << 8 |
                               sbios_psg_read(console, zp));
}

void sbios_zp_write_word(Console* console, uint16_t zp, uint16_t value) {
  sbios_psg_write(console, zp, static_cast<uint8_t>(value));
  sbios_psg_write(console, static_cast<uint16_t>(zp + 1), static_cast<uint8_t>(value >> 8));
}

// The cost depends on the value before the step: $40FF becomes $4100 and costs 14, because the
// carry reaches the high byte, while $4100 becomes $4101 for 10.
int32_t sbios_zp_increment_word(Console* console, uint16_t zp) {
  const uint16_t value = sbios_zp_read_word(console, zp);
  sbios_zp_write_word(console, zp, static_cast<uint16_t>(value + 1));
  return sbios_psg_advance_cost(value);
}

// Reads first and advances afterwards, so the pointer then stands on the byte after the one
// returned. The note and command code rely on this for operands that follow each other.
uint8_t sbios_psg_fetch(Console* console) {
  const uint8_t b = sbios_psg_read(console, sbios_zp_read_word(console, kPsgTrackPointer));
  sbios_psg_cycles(console, sbios_zp_increment_word(console, kPsgTrackPointer));
  return b;
}

// Expects n of 16 or more: the game's table holds two-byte pointers and its first entry is
// envelope 16, so 18 lies at table + 4.
uint16_t sbios_psg_game_envelope_slot(Console* console, uint8_t n) {
  return static_cast<uint16_t>(sbios_read_word(console, kPsgEnvelopeTable) + 2 * (n - 16));
}

// Both tables hold string addresses of two bytes, hence the doubled index: envelope 5 is read from
// the built-in list + 10, envelope 17 from the game's table + 2.
uint16_t sbios_psg_envelope_pointer(Console* console, uint8_t n) {
  const uint16_t slot = n < 16 ? static_cast<uint16_t>(kBiosEnvelopePointersAt + 2 * n)
                               : sbios_psg_game_envelope_slot(console, n);
  return sbios_read_word(console, slot);
}

// Each channel owns loop_stack_size bytes in a row from the set's base. The bytes in use are
// counted in the low nibble of the voice byte, which the mode shares, so writers of that byte must
// keep both halves.
uint16_t sbios_psg_loop_stack(Console* console, const PsgTrackSet* set, int ch, uint8_t* in_use) {
  *in_use = sbios_psg_get(console, set, kPsgVoice, ch) & 0x0F;
  return static_cast<uint16_t>(set->loop_stack_base + ch * set->loop_stack_size);
}

void sbios_psg_store_low_nibble(Console* console, const PsgTrackSet* set, int ch, int count) {
  // Added to the voice bits rather than masked in: a stack nested too deep
  // carries into the voice mode, as the card's own does.
  const uint8_t voice = sbios_psg_get(console, set, kPsgVoice, ch);
  // For example, mode 1 with a count of 5 stores $15, while a count of 16 stores $20 and so turns
  // the mode into 2.
  sbios_psg_put(console, set, kPsgVoice, ch, static_cast<uint8_t>((voice & 0xF0) + count));
}

// The high nibble picks the pitch and the low nibble is the length less one: $35 has p 3 and
// length 6. On entry the track pointer must stand just past the note byte, as the code may take a
// duration from there and looks there for a tie.
void sbios_psg_note(Console* console, const PsgTrackSet* set, int ch, uint8_t note) {
  const int p = note >> 4;
  const int length = (note & 0x0F) + 1;

  // Timing.
  const uint8_t unit = sbios_psg_get(console, set, kPsgLengthUnit, ch);
  uint8_t d;
  // A unit makes the duration length times unit: 6 times 4 is 24. The cost is that of adding in a
  // loop over the smaller factor, here 18 + 2 + 12 * 4 = 68 cycles. $D0 keeps the unit to 15 at
  // most, so the product peaks at 240 and fits the byte.
  if (unit != 0) {
    sbios_psg_cycles(console, 18 + (length < unit ? 3 : 2) + 12 * (unit < length ? unit : length));
    d = static_cast<uint8_t>(length * unit);
  } else {
    sbios_psg_cycles(console, 9 + 7);
    // With a unit of zero the note's low nibble has no effect on the duration, which is a whole
    // byte of its own in the track.
    d = sbios_psg_fetch(console);
  }
  sbios_psg_put(console, set, kPsgDuration, ch, d);

  // Release: a tied note runs to its end.
  sbios_psg_cycles(console, 21);
  // Only a look ahead: the pointer stays put, so a tie byte found here is still fetched later as a
  // command and marks the next note.
  const uint8_t next = sbios_psg_read(console, sbios_zp_read_word(console, kPsgTrackPointer));
  uint8_t release = d;
  if (next == kPsgCmdTie) {
    sbios_psg_cycles(console, 2);
  } else {
    const uint8_t g = sbios_psg_get(console, set, kPsgGate, ch);
    // The gate takes off that many eighths of the duration: 24 with gate 2 gives 24 - 2 * 3 = 18.
    // The eighth is rounded down, so durations below 8 are not shortened, and gates of 0 to 7, as
    // $DE stores them, cannot take the result below zero.
    release = static_cast<uint8_t>(d - g * (d >> 3));
    sbios_psg_cycles(console, 26 + 12 * g);
  }
  sbios_psg_put(console, set, kPsgRelease, ch, release);

  // Pitch and note state.
  sbios_psg_cycles(console, 13);
  // A p of zero leaves period, envelope and pitch effects alone and just clears the note state.
  // That also drops a tie set before it, so the next pitched note starts afresh.
  if (p == 0) {
    sbios_psg_cycles(console, 6);
    sbios_psg_put(console, set, kPsgNoteState, ch, 0);
  } else {
    const int mode = sbios_psg_get(console, set, kPsgVoice, ch) >> 4;
    const uint8_t transpose = sbios_psg_get(console, set, kPsgTranspose, ch);
    sbios_psg_cycles(console, 26);
    // In mode 1 the pitch selects an entry in the drum table instead of a period: p 3 reads the
    // pointer at table + 4. Transpose plays no part here.
    if (mode == 1) {
      const uint16_t slot = static_cast<uint16_t>(sbios_read_word(console, kPsgDrumTable) + 2 * (p - 1));
      sbios_psg_put_word(console, set, kPsgDrumLo, kPsgDrumHi, ch, sbios_read_word(console, slot));
      sbios_psg_cycles(console, 38 + 16 + sbios_psg_advance_cost(slot));
    } else if (mode == 0 || ch < 4) {
      sbios_psg_cycles(console, mode == 0 ? 2 : 12);
      const uint16_t bases = set->effects ? kBiosEffectOctaveBases : kBiosMusicOctaveBases;
      const uint8_t octave = sbios_psg_get(console, set, kPsgOctave, ch);
      const uint8_t base = sbios_psg_read(console, static_cast<uint16_t>(bases + octave));
      // A byte offset into a table of two-byte periods, which is why the pitch is doubled here and
      // transpose is kept doubled. With p 3 and transpose 4 it is base + 8, four notes above the
      // octave's base. The sum wraps at 256, which lets a negative transpose work as a plain add.
      const uint8_t index = static_cast<uint8_t>(base + 2 * (p - 1) + transpose);
      const uint16_t period = sbios_read_word(console, static_cast<uint16_t>(kBiosNotePeriodsAt + index));
      sbios_psg_put_word(console, set, kPsgPeriodLo, kPsgPeriodHi, ch, period);
      // The noise array has entries for channels 4 and 5 alone; with a lower channel this write
      // would land in the wave bytes of channels 2-5. The noise path below stores at most $7F, so
      // $80 cannot be mistaken for one of its values.
      if (ch >= 4) {
        sbios_psg_put(console, set, kPsgNoise, ch, 0x80);
        sbios_psg_cycles(console, 50);
      } else {
        sbios_psg_cycles(console, 45);
      }
    } else {
      // The sum must be cut to a byte before it is halved. With p 3 and a transpose of -1, held as
      // $FE, 4 + 254 wraps to 2 and gives 1; without the inner cast it would give 129 and set bit
      // 7.
      sbios_psg_put(console, set, kPsgNoise, ch, static_cast<uint8_t>(static_cast<uint8_t>(2 * (p - 1) + transpose) >> 1));
      sbios_psg_cycles(console, 28);
    }
    sbios_psg_cycles(console, 9);
    if (sbios_psg_get(console, set, kPsgNoteState, ch) == 3) {
      // A tie: the pitch changes, the envelope and effects run on.
      sbios_psg_put(console, set, kPsgNoteState, ch, 1);
      sbios_psg_cycles(console, 6);
    } else {
      // A fresh note restarts the pitch effects: the sweep total and both table positions go to
      // zero, and the three counters are reloaded from the lengths and delays that commands
      // stored. Those commands therefore take effect on the counters from the next untied note.
      sbios_psg_put(console, set, kPsgNoteState, ch, 2);
      sbios_psg_put_word(console, set, kPsgSweepLo, kPsgSweepHi, ch, 0);
      sbios_psg_put(console, set, kPsgLoopTablePos, ch, 0);
      sbios_psg_put(console, set, kPsgHoldTablePos, ch, 0);
      sbios_psg_put(console, set, kPsgSweepCount, ch, sbios_psg_get(console, set, kPsgSweepLength, ch));
      sbios_psg_put(console, set, kPsgLoopTableCount, ch, sbios_psg_get(console, set, kPsgLoopTableDelay, ch));
      sbios_psg_put(console, set, kPsgHoldTableCount, ch, sbios_psg_get(console, set, kPsgHoldTableDelay, ch));
      sbios_psg_cycles(console, 56);
    }
  }

  // The pointer back into the channel's array.
  sbios_psg_put_word(console, set, kPsgTrackLo, kPsgTrackHi, ch, sbios_zp_read_word(console, kPsgTrackPointer));
  sbios_psg_cycles(console, 30);
}

namespace {

// The commands that store their operand into one channel byte and cost 16 + 4 + adv.
struct StoreCommand {
  uint8_t command;
  // A music-set address; sbios_psg_at moves it for the effect set, so one table serves both.
  uint16_t address;
};
// Searched before the switch in sbios_psg_command, so these commands need no case there. Their
// operands are stored whole, without a mask or a limit.
constexpr StoreCommand kStores[] = {
    {kPsgCmdWave, kPsgWave},          {kPsgCmdLoopTableDelay, kPsgLoopTableDelay}, {kPsgCmdHoldTableDelay, kPsgHoldTableDelay},
    {kPsgCmdDetune, kPsgDetune},        {kPsgCmdSweepSpeed, kPsgSweepSpeed},     {kPsgCmdSweepLength, kPsgSweepLength},
};

// $F5-$F7: a fade speed and its accumulator cleared.
void fade_speed(Console* console, const PsgTrackSet* set, int ch, uint16_t speed, uint16_t acc) {
  sbios_psg_put(console, set, speed, ch, operand(console));
  // The new fade starts from an empty accumulator, so nothing left by an earlier one counts
  // towards its first step.
  sbios_psg_put(console, set, acc, ch, 0);
  sbios_psg_cycles(console, 23 + 4);
}

// Finds the envelope's string, takes an optional release step from its head, and resets the
// channel's envelope progress. The string address stored is that of the first byte after such a
// head.
void envelope_select(Console* console, const PsgTrackSet* set, int ch) {
  const uint8_t op = operand(console);
  if (op < 16) {
    sbios_psg_cycles(console, 40);
  } else {
    sbios_psg_cycles(console, 53 + 15 + sbios_psg_advance_cost(sbios_psg_game_envelope_slot(console, op)));
  }
  uint16_t string = sbios_psg_envelope_pointer(console, op);
  uint16_t release = 0;
  // A string may open with $FB and a two-byte release step, low byte first: $FB $20 $FF gives a
  // step of $FF20 and the envelope proper begins 3 bytes on. Without the $FB the release step is
  // zero, which also clears that of the previous envelope.
  if (sbios_psg_read(console, string) == 0xFB) {
    release = static_cast<uint16_t>(sbios_psg_read(console, static_cast<uint16_t>(string + 2)) << 8 |
                                    sbios_psg_read(console, static_cast<uint16_t>(string + 1)));
    string = static_cast<uint16_t>(string + 3);
    sbios_psg_cycles(console, 71);
  } else {
    sbios_psg_cycles(console, 23);
  }
  sbios_psg_put_word(console, set, kPsgReleaseStepLo, kPsgReleaseStepHi, ch, release);
  sbios_psg_put_word(console, set, kPsgEnvelopeLo, kPsgEnvelopeHi, ch, string);
  sbios_psg_put(console, set, kPsgEntryCount, ch, 0);
  // Only the high byte of the level is cleared; the low byte keeps its value.
  sbios_psg_put(console, set, kPsgLevelHi, ch, 0);
  sbios_psg_put_word(console, set, kPsgStepLo, kPsgStepHi, ch, 0);
  sbios_psg_cycles(console, 45 + 4);
}

// Shared by the loop and hold tables: looks up a table's address in the given list and rewinds the
// channel's position to its start. The delay counter is left as it is until an untied note reloads
// it.
void pitch_table(Console* console, const PsgTrackSet* set, int ch, uint16_t list, uint16_t lo, uint16_t hi,
                 uint16_t pos) {
  const uint8_t op = operand(console);
  // The doubled index is kept to a byte, so operands from 128 on wrap: 130 selects the same table
  // as 2.
  const uint16_t slot = static_cast<uint16_t>(sbios_read_word(console, list) + static_cast<uint8_t>(2 * op));
  sbios_psg_put_word(console, set, lo, hi, ch, sbios_read_word(console, slot));
  sbios_psg_put(console, set, pos, ch, 0);
  sbios_psg_cycles(console, 70 + 4);
}

}  // namespace

// Runs one command whose own byte has already been fetched, with the track pointer on its first
// operand. Each handler must consume exactly its operands, or the next byte read would be taken
// for the wrong thing.
int sbios_psg_command(Console* console, const PsgTrackSet* set, int ch, uint8_t command) {
  for (const StoreCommand& s : kStores) {
    if (s.command == command) {
      sbios_psg_put(console, set, s.address, ch, operand(console));
      sbios_psg_cycles(console, 16 + 4);
      return 0;
    }
  }
  if (command >= kPsgCmdOctaveFirst && command <= kPsgCmdOctaveLast) {
    sbios_psg_put(console, set, kPsgOctave, ch, command & 7);
    sbios_psg_cycles(console, 11);
    return 0;
  }
  switch (command) {
    case kPsgCmdLengthUnit:
      // The mask gives 0 to 15: zero makes notes carry their own duration byte, and the upper
      // limit keeps the product in sbios_psg_note within a byte.
      sbios_psg_put(console, set, kPsgLengthUnit, ch, operand(console) & 15);
      sbios_psg_cycles(console, 18 + 4);
      return 0;
    case kPsgCmdOctaveUp:
    case kPsgCmdOctaveDown: {
      const uint8_t octave = sbios_psg_get(console, set, kPsgOctave, ch);
      sbios_psg_put(console, set, kPsgOctave, ch, static_cast<uint8_t>(command == kPsgCmdOctaveUp ? octave + 1 : octave - 1));
      sbios_psg_cycles(console, 16);
      return 0;
    }
    case kPsgCmdTie:
      // State 3 is a message to the next pitched note, which turns it into 1 and skips its
      // restart. The note before has already seen this command by looking ahead and set its
      // release to the full duration.
      sbios_psg_put(console, set, kPsgNoteState, ch, 3);
      sbios_psg_cycles(console, 11);
      return 0;
    case kPsgCmdTempo:
      // The effect set has no tempo: its operand is read as the next byte.
      if (set->effects) return 0;
      sbios_psg_set_tempo(console, operand(console));
      sbios_psg_cycles(console, 29 + 4);
      return 0;
    case kPsgCmdVolume:
      // Volume is held as a distance below the maximum: 31 stores 0, 20 stores -11 ($F5) and 0
      // stores -31 ($E1), the same range that $DF clamps to.
      sbios_psg_put(console, set, kPsgVolumeOffset, ch, static_cast<uint8_t>((operand(console) & 31) - 31));
      sbios_psg_put(console, set, kPsgVolumeFadeSpeed, ch, 0);
      sbios_psg_cycles(console, 29 + 4);
      return 0;
    case kPsgCmdBalance:
      sbios_psg_put(console, set, kPsgBalanceLevels, ch, operand(console));
      sbios_psg_put(console, set, kPsgRightFadeSpeed, ch, 0);
      sbios_psg_put(console, set, kPsgLeftFadeSpeed, ch, 0);
      sbios_psg_cycles(console, 28 + 4);
      return 0;
    case kPsgCmdGate:
      // Turns eighths to sound into eighths to cut: 6 becomes 7 - 5 = 2, so a duration of 24
      // releases at 18. An operand of 8 gives 0, the full length, and so does 0, since -1 & 7 is
      // also 7.
      sbios_psg_put(console, set, kPsgGate, ch, static_cast<uint8_t>(7 - ((operand(console) - 1) & 7)));
      sbios_psg_cycles(console, 26 + 4);
      return 0;
    case kPsgCmdVolumeStep: {
      // The operand acts as a signed step and bit 7 of the sum decides the clamp. From $F5, a step
      // of 16 gives $05 and is held at 0; a step of -32 gives $D5 and is held at $E1.
      uint8_t r = static_cast<uint8_t>(sbios_psg_get(console, set, kPsgVolumeOffset, ch) + operand(console));
      const bool negative = (r & 0x80) != 0;
      if (!negative) {
        r = 0;
      } else if (r < 0xE1) {
        r = 0xE1;
      }
      sbios_psg_put(console, set, kPsgVolumeOffset, ch, r);
      sbios_psg_cycles(console, (negative ? 33 : 31) + 4);
      return 0;
    }
    case kPsgCmdLoopBack:
      // There is no counter, so the track goes back each time it gets here.
      sbios_zp_write_word(console, kPsgTrackPointer,
                          sbios_psg_get_word(console, set, kPsgLoopPointLo, kPsgLoopPointHi, ch));
      sbios_psg_cycles(console, 22);
      return 0;
    case kPsgCmdLoopPoint:
      // The pointer is already past this command, so a loop back resumes at the byte after it.
      sbios_psg_put_word(console, set, kPsgLoopPointLo, kPsgLoopPointHi, ch,
                         sbios_zp_read_word(console, kPsgTrackPointer));
      sbios_psg_cycles(console, 22);
      return 0;
    case kPsgCmdRepeatStart: {
      const uint8_t count = operand(console);
      const uint16_t after = sbios_zp_read_word(console, kPsgTrackPointer);
      // A repeat's frame is three bytes: the address of the body, low byte first, with the count
      // on top. A count of 3 plays the body three times in all. Zero is stored as 2, because
      // counting down from zero would wrap to 255.
      const uint8_t bytes[3] = {static_cast<uint8_t>(after), static_cast<uint8_t>(after >> 8),
                                static_cast<uint8_t>(count == 0 ? 2 : count)};
      loop_push(console, set, ch, bytes, 3);
      sbios_psg_cycles(console, 17 + 107);
      return 0;
    }
    case kPsgCmdRepeatEnd: {
      uint8_t used = 0;
      const uint16_t stack = sbios_psg_loop_stack(console, set, ch, &used);
      // The frame is taken from the top of the stack, so the innermost open repeat ends first, and
      // any call made within the body must have returned by now.
      const uint16_t top = static_cast<uint16_t>(stack + used - 3);
      const uint8_t count = sbios_psg_read(console, static_cast<uint16_t>(top + 2));
      // At 1 the last pass is done: the frame is dropped and the track runs on. Otherwise the
      // count goes down in place and the pointer returns to the body, leaving the frame for the
      // next time.
      if (count == 1) {
        sbios_psg_store_low_nibble(console, set, ch, used - 3);
        sbios_psg_cycles(console, 90);
      } else {
        sbios_psg_write(console, static_cast<uint16_t>(top + 2), static_cast<uint8_t>(count - 1));
        sbios_zp_write_word(console, kPsgTrackPointer, stack_word(console, top));
        sbios_psg_cycles(console, 97);
      }
      return 0;
    }
    case kPsgCmdEnvelope:
      envelope_select(console, set, ch);
      return 0;
    case kPsgCmdLoopTable:
      pitch_table(console, set, ch, kPsgLoopTableList, kPsgLoopTableLo, kPsgLoopTableHi, kPsgLoopTablePos);
      return 0;
    case kPsgCmdScaleOctave:
      sbios_psg_put(console, set, kPsgScaleOctave, ch, operand(console) & 7);
      sbios_psg_cycles(console, 18 + 4);
      return 0;
    case kPsgCmdHoldTable:
      pitch_table(console, set, ch, kPsgHoldTableList, kPsgHoldTableLo, kPsgHoldTableHi, kPsgHoldTablePos);
      return 0;
    case kPsgCmdJump: {
      const uint8_t lo = operand(console);
      // The high byte is read without an advance, since the pointer is replaced at once; so only
      // the low byte adds an advance cost.
      const uint8_t hi = sbios_psg_read(console, sbios_zp_read_word(console, kPsgTrackPointer));
      sbios_zp_write_word(console, kPsgTrackPointer, static_cast<uint16_t>(hi << 8 | lo));
      sbios_psg_cycles(console, 9 + 19);
      return 0;
    }
    case kPsgCmdCall: {
      // Taken before the operands are fetched, so the pushed address is that of the target's low
      // byte and not of the next command. $F1 makes up the difference.
      const uint16_t at = sbios_zp_read_word(console, kPsgTrackPointer);  // at lo
      const uint8_t bytes[2] = {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8)};
      loop_push(console, set, ch, bytes, 2);
      const uint8_t lo = operand(console);
      const uint8_t hi = sbios_psg_read(console, sbios_zp_read_word(console, kPsgTrackPointer));
      sbios_zp_write_word(console, kPsgTrackPointer, static_cast<uint16_t>(hi << 8 | lo));
      sbios_psg_cycles(console, 99 + 22);
      return 0;
    }
    case kPsgCmdReturn: {
      uint8_t used = 0;
      const uint16_t stack = sbios_psg_loop_stack(console, set, ch, &used);
      // Takes the top two bytes as the call's frame, so repeats opened inside the called part must
      // have ended. The address points at the call's operands, and the two increments below skip
      // them: $4100 resumes at $4102, each step paying for its own wrap.
      const uint16_t pushed = stack_word(console, static_cast<uint16_t>(stack + used - 2));
      sbios_psg_store_low_nibble(console, set, ch, used - 2);
      sbios_zp_write_word(console, kPsgTrackPointer, pushed);
      sbios_psg_cycles(console, 90 + 7 + 4);
      sbios_psg_cycles(console, sbios_zp_increment_word(console, kPsgTrackPointer));
      sbios_psg_cycles(console, sbios_zp_increment_word(console, kPsgTrackPointer));
      return 0;
    }
    case kPsgCmdTranspose:
    case kPsgCmdTransposeBy: {
      // Doubled because notes add it to a byte offset into two-byte entries. A negative operand
      // works by wrapping: $FF becomes $FE, one note down.
      const uint8_t twice = static_cast<uint8_t>(2 * operand(console));
      if (command == kPsgCmdTranspose) {
        sbios_psg_put(console, set, kPsgTranspose, ch, twice);
        sbios_psg_cycles(console, 18 + 4);
      } else {
        sbios_psg_put(console, set, kPsgTranspose, ch,
                      static_cast<uint8_t>(sbios_psg_get(console, set, kPsgTranspose, ch) + twice));
        sbios_psg_cycles(console, 33 + 4);
      }
      return 0;
    }
    case kPsgCmdTransposeAll: {
      const uint8_t twice = static_cast<uint8_t>(2 * operand(console));
      sbios_psg_cycles(console, 24 + 4);
      for (int n = 5; n >= 0; --n) {
        int cost = 20 - (n == 0 ? 2 : 0);
        // Any state but zero takes the new transpose, including the 2 that $FF leaves. A skipped
        // channel costs 5 cycles less, and the last one, channel 0, costs 2 less.
        if (sbios_psg_get(console, set, kPsgState, n) != 0) {
          sbios_psg_put(console, set, kPsgTranspose, n, twice);
        } else {
          cost -= 5;
        }
        sbios_psg_cycles(console, cost);
      }
      return 0;
    }
    case kPsgCmdVolumeFade:
      fade_speed(console, set, ch, kPsgVolumeFadeSpeed, kPsgVolumeFadeAcc);
      return 0;
    case kPsgCmdRightFade:
      fade_speed(console, set, ch, kPsgRightFadeSpeed, kPsgRightFadeAcc);
      return 0;
    case kPsgCmdLeftFade:
      fade_speed(console, set, ch, kPsgLeftFadeSpeed, kPsgLeftFadeAcc);
      return 0;
    case kPsgCmdVoice: {
      const uint8_t op = operand(console);
      const uint8_t voice = sbios_psg_get(console, set, kPsgVoice, ch);
      // The low nibble must survive: it counts the loop-stack bytes in use, and losing it would
      // cut off open repeats and calls.
      sbios_psg_put(console, set, kPsgVoice, ch, static_cast<uint8_t>((op << 4) | (voice & 0x0F)));
      if (op == 1) {
        sbios_psg_put_word(console, set, kPsgReleaseStepLo, kPsgReleaseStepHi, ch, 0);
        sbios_psg_cycles(console, 62 + 4);
      } else {
        sbios_psg_cycles(console, 48 + 4);
      }
      return 0;
    }
    case kPsgCmdFadeOut: {
      const uint8_t op = operand(console);
      // $00 and $80 have no magnitude, so they leave a fade-out already set as it was.
      if ((op & 0x7F) == 0) {
        sbios_psg_cycles(console, 13 + 4);
        return 0;
      }
      // The sign does not reach the stored speed: $F0 is negated to $10, the same as a plain $10.
      // These bytes belong to the whole set, hence the fixed channel 0 here.
      sbios_psg_put(console, set, kPsgFadeOutSpeed, 0, (op & 0x80) ? static_cast<uint8_t>(-op) : op);
      sbios_psg_put(console, set, kPsgFadeOutAcc, 0, 0);
      sbios_psg_put(console, set, kPsgFadeOutAtten, 0, 0);
      sbios_psg_cycles(console, ((op & 0x80) ? 38 : 36) + 4);
      return 0;
    }
    case kPsgCmdEnd:
      // The returned 1 tells the caller that the track is over. The channel's stored pointer is
      // not updated on this path.
      sbios_psg_put(console, set, kPsgState, ch, 2);
      sbios_psg_cycles(console, 14);
      return 1;
    default:  // $E0, $F9-$FD: single-byte no-ops
      return 0;
  }
}
