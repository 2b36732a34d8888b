// The System Card's sound driver: one entry with 21 functions, a periodic
// tick, and two track sets (music and effects) that share one code path and
// differ only in where their per-channel arrays lie. All driver state is in
// guest work RAM; the routines pay for their RAM accesses in bulk and add the
// card's path costs into the routine map's psg_cycles.
#pragma once
#include <cstdint>

#include "bios/bios.h"
#include "console/bios_services.h"
#include "console/console.h"
#include "console/cpu.h"
#include "console/io_map.h"

// Where a set's arrays lie: music addresses below $2456 move by low_offset,
// those from $2456 by high_offset.
struct PsgTrackSet {
  uint16_t low_offset;
  uint16_t high_offset;
  uint16_t loop_stack_base;
  uint8_t loop_stack_size;
  uint32_t effects;
  uint16_t entry;  // blocks entry + 1 .. + 8; the waveform block entry + 9
};

extern const PsgTrackSet kPsgMusicSet;
extern const PsgTrackSet kPsgEffectSet;

// Control area.
constexpr uint16_t kPsgTrackTable = 0x22D0;
constexpr uint16_t kPsgWaveTable = 0x22D2;
constexpr uint16_t kPsgTimerValue = 0x22D4;
constexpr uint16_t kPsgEnvelopeTable = 0x22D5;
constexpr uint16_t kPsgLoopTableList = 0x22D7;
constexpr uint16_t kPsgHoldTableList = 0x22D9;
constexpr uint16_t kPsgDrumTable = 0x22DB;
constexpr uint16_t kPsgDivider = 0x22DD;
constexpr uint16_t kPsgFlags = 0x22DE;  // bit 7 music idle, bit 6 effects idle, bits 0-3 divider count
constexpr uint16_t kPsgSets = kBiosPsgSets;  // 0 music only, 1 effects only, 2+ both
constexpr uint16_t kPsgChannel = 0x22E0;
constexpr uint16_t kPsgRequest = 0x22E1;
constexpr uint16_t kPsgRequestWave = 0x22E2;
constexpr uint16_t kPsgFixedBytes = 0x22E3;
constexpr uint16_t kPsgTrackBanks = 0x22EB;
constexpr uint16_t kPsgSelect = 0x22ED;
constexpr uint16_t kPsgTrackPointer = 0x20E8;  // zero page, also the data pointer of the steps
constexpr uint16_t kPsgWorkPointer = 0x20EA;

// Per-channel arrays, music addresses (six bytes each, + channel).
constexpr uint16_t kPsgTrackLo = 0x22EE;
constexpr uint16_t kPsgTrackHi = 0x22F4;
constexpr uint16_t kPsgOctave = 0x22FA;
constexpr uint16_t kPsgPeriodLo = 0x2300;
constexpr uint16_t kPsgPeriodHi = 0x2306;
constexpr uint16_t kPsgDuration = 0x230C;
constexpr uint16_t kPsgVolumeOffset = 0x2312;
constexpr uint16_t kPsgGate = 0x2318;
constexpr uint16_t kPsgRelease = 0x231E;
constexpr uint16_t kPsgLoopPointLo = 0x2324;
constexpr uint16_t kPsgLoopPointHi = 0x232A;
constexpr uint16_t kPsgTranspose = 0x2330;
constexpr uint16_t kPsgLengthUnit = 0x2336;
constexpr uint16_t kPsgEnvelopeLo = 0x233C;
constexpr uint16_t kPsgEnvelopeHi = 0x2342;
constexpr uint16_t kPsgEnvelopePos = 0x2348;
constexpr uint16_t kPsgLevelLo = 0x234E;
constexpr uint16_t kPsgLevelHi = 0x2354;
constexpr uint16_t kPsgStepLo = 0x235A;
constexpr uint16_t kPsgStepHi = 0x2360;
constexpr uint16_t kPsgReleaseStepLo = 0x2366;
constexpr uint16_t kPsgReleaseStepHi = 0x236C;
constexpr uint16_t kPsgEntryCount = 0x2372;
constexpr uint16_t kPsgLoopTableLo = 0x2378;
constexpr uint16_t kPsgLoopTableHi = 0x237E;
constexpr uint16_t kPsgLoopTablePos = 0x2384;
constexpr uint16_t kPsgLoopTableDelay = 0x238A;
constexpr uint16_t kPsgLoopTableCount = 0x2390;
constexpr uint16_t kPsgScaleOctave = 0x2396;
constexpr uint16_t kPsgHoldTableLo = 0x239C;
constexpr uint16_t kPsgHoldTableHi = 0x23A2;
constexpr uint16_t kPsgHoldTablePos = 0x23A8;
constexpr uint16_t kPsgHoldTableDelay = 0x23AE;
constexpr uint16_t kPsgHoldTableCount = 0x23B4;
constexpr uint16_t kPsgDetune = 0x23BA;
constexpr uint16_t kPsgVolumeFadeSpeed = 0x23C0;
constexpr uint16_t kPsgVolumeFadeAcc = 0x23C6;
constexpr uint16_t kPsgRightFadeSpeed = 0x23CC;
constexpr uint16_t kPsgRightFadeAcc = 0x23D2;
constexpr uint16_t kPsgLeftFadeSpeed = 0x23D8;
constexpr uint16_t kPsgLeftFadeAcc = 0x23DE;
constexpr uint16_t kPsgSweepSpeed = 0x23E4;
constexpr uint16_t kPsgSweepLo = 0x23EA;
constexpr uint16_t kPsgSweepHi = 0x23F0;
constexpr uint16_t kPsgSweepLength = 0x23F6;
constexpr uint16_t kPsgSweepCount = 0x23FC;
constexpr uint16_t kPsgDrumLo = 0x2402;
constexpr uint16_t kPsgDrumHi = 0x2408;
constexpr uint16_t kPsgVoice = 0x2456;  // bits 4-7 voice mode, bits 0-3 loop-stack bytes
constexpr uint16_t kPsgOutPeriodLo = 0x245C;
constexpr uint16_t kPsgOutPeriodHi = 0x2462;
constexpr uint16_t kPsgOutVolume = 0x2468;
constexpr uint16_t kPsgBalanceLevels = 0x246E;
constexpr uint16_t kPsgWave = 0x2474;
constexpr uint16_t kPsgNoise = 0x247A - 4;  // channels 4 and 5 only
constexpr uint16_t kPsgState = 0x247C;
constexpr uint16_t kPsgNoteState = 0x2482;
constexpr uint16_t kPsgFadeOutSpeed = 0x2488;  // single bytes of the set
constexpr uint16_t kPsgFadeOutAcc = 0x2489;
constexpr uint16_t kPsgFadeOutAtten = 0x248A;

constexpr uint16_t kPsgArraysSplit = 0x2456;
constexpr uint16_t kPsgMusicPass = 0xFEC0;
constexpr uint16_t kPsgEffectPass = 0xFEE0;
constexpr uint16_t kPsgTick = 0xE6E8;
constexpr uint16_t kPsgBiosDispatch = 0xFEB8;
constexpr uint16_t kPsgBiosExit = 0xFEB9;
constexpr uint16_t kPsgBiosInit = 0xFEB0;

// PSG and timer ports.

// The address of a set's byte for a music-set address (+ channel).
inline uint16_t sbios_psg_at(const PsgTrackSet* set, uint16_t music_address, int channel = 0) {
  const uint16_t offset = music_address < kPsgArraysSplit ? set->low_offset : set->high_offset;
  return static_cast<uint16_t>(music_address + offset + channel);
}

inline const PsgTrackSet* sbios_psg_set_of(uint16_t pc) { return pc < kPsgEffectPass ? &kPsgMusicSet : &kPsgEffectSet; }

// One charged access (free in bulk mode unless it is an I/O port).
inline uint8_t sbios_psg_read(Console* console, uint16_t logical) { return sbios_read_charged(console, logical); }
inline void sbios_psg_write(Console* console, uint16_t logical, uint8_t value) {
  sbios_write_charged(console, logical, value);
}
inline uint8_t sbios_psg_get(Console* console, const PsgTrackSet* set, uint16_t music_address, int channel = 0) {
  return sbios_psg_read(console, sbios_psg_at(set, music_address, channel));
}
inline void sbios_psg_put(Console* console, const PsgTrackSet* set, uint16_t music_address, int channel,
                          uint8_t value) {
  sbios_psg_write(console, sbios_psg_at(set, music_address, channel), value);
}
inline uint16_t sbios_psg_get_word(Console* console, const PsgTrackSet* set, uint16_t lo, uint16_t hi, int ch) {
  return static_cast<uint16_t>(sbios_psg_get(console, set, hi, ch) << 8 | sbios_psg_get(console, set, lo, ch));
}
inline void sbios_psg_put_word(Console* console, const PsgTrackSet* set, uint16_t lo, uint16_t hi, int ch,
                               uint16_t value) {
  sbios_psg_put(console, set, lo, ch, static_cast<uint8_t>(value));
  sbios_psg_put(console, set, hi, ch, static_cast<uint8_t>(value >> 8));
}

// A block's start and end: bulk mode, a fresh count, the count spent.
inline void sbios_psg_begin(Console* console) {
  console->sbios_table->bulk_cycles = 1;
  console->sbios_table->psg_cycles = 0;
}
inline void sbios_psg_cycles(Console* console, int32_t cycles) { console->sbios_table->psg_cycles += cycles; }
inline void sbios_psg_end(Console* console) { sbios_spend(console, console->sbios_table->psg_cycles); }

inline void sbios_psg_set_flag(CpuState* cpu, uint8_t flag, bool on) {
  cpu->p = static_cast<uint8_t>(on ? (cpu->p | flag) : (cpu->p & ~flag));
}

// Cost of moving a pointer on by one: the high byte only when the low wraps.
inline int32_t sbios_psg_advance_cost(uint16_t before) { return (before & 0xFF) == 0xFF ? 14 : 10; }

// Zero-page word operations of the driver (the track / data pointer).
uint16_t sbios_zp_read_word(Console* console, uint16_t zp);
void sbios_zp_write_word(Console* console, uint16_t zp, uint16_t value);
// Returns the cost of the advance (10, or 14 when the low byte wraps).
int32_t sbios_zp_increment_word(Console* console, uint16_t zp);
// The byte at the track pointer, the pointer advanced; its cost added.
uint8_t sbios_psg_fetch(Console* console);

// Functions of psg_bios and their shared work.
int32_t sbios_psg_silence(Console* console, int32_t a);
void sbios_psg_set_tempo(Console* console, uint8_t tempo);
uint8_t sbios_psg_busy_mask(Console* console, const PsgTrackSet* set);
void sbios_psg_stop_music(Console* console, uint8_t mask);
void sbios_psg_stop_effects(Console* console, uint8_t mask);
void sbios_psg_pause_music(Console* console, uint8_t mask);
void sbios_psg_resume(Console* console, uint8_t which);
void sbios_psg_silence_channel(Console* console, int channel);

// The pass (tracks file).
void sbios_psg_start_track(Console* console, const PsgTrackSet* set);
void sbios_psg_fades(Console* console, const PsgTrackSet* set, int ch);
void sbios_psg_drum_step(Console* console, const PsgTrackSet* set, int ch);
void sbios_psg_envelope_step(Console* console, const PsgTrackSet* set, int ch);
void sbios_psg_envelope_next(Console* console, const PsgTrackSet* set, int ch);
void sbios_psg_level_add(Console* console, const PsgTrackSet* set, int ch, uint16_t step);
void sbios_psg_output_volume(Console* console, const PsgTrackSet* set, int ch);
void sbios_psg_pitch_step(Console* console, const PsgTrackSet* set, int ch);
uint16_t sbios_psg_scale_offset(Console* console, const PsgTrackSet* set, int ch, uint8_t offset);
void sbios_psg_add_period(Console* console, const PsgTrackSet* set, int ch, uint16_t offset);
void sbios_psg_set_fade_out(Console* console, const PsgTrackSet* set);
void sbios_psg_channel_output(Console* console, const PsgTrackSet* set);
void sbios_psg_next_output(Console* console, const PsgTrackSet* set);

// Track-data command bytes. Bytes below kPsgCmdFirst are notes; $D1-$D7 set
// the octave to their low three bits; $E0 and $F9-$FD do nothing.
constexpr uint8_t kPsgCmdFirst = 0xD0;
constexpr uint8_t kPsgCmdLengthUnit = 0xD0;
constexpr uint8_t kPsgCmdOctaveUp = 0xD8;
constexpr uint8_t kPsgCmdOctaveDown = 0xD9;
constexpr uint8_t kPsgCmdTie = 0xDA;
constexpr uint8_t kPsgCmdTempo = 0xDB;
constexpr uint8_t kPsgCmdVolume = 0xDC;
constexpr uint8_t kPsgCmdBalance = 0xDD;
constexpr uint8_t kPsgCmdGate = 0xDE;
constexpr uint8_t kPsgCmdVolumeStep = 0xDF;
constexpr uint8_t kPsgCmdLoopBack = 0xE1;
constexpr uint8_t kPsgCmdLoopPoint = 0xE2;
constexpr uint8_t kPsgCmdRepeatStart = 0xE3;
constexpr uint8_t kPsgCmdRepeatEnd = 0xE4;
constexpr uint8_t kPsgCmdWave = 0xE5;
constexpr uint8_t kPsgCmdEnvelope = 0xE6;
constexpr uint8_t kPsgCmdLoopTable = 0xE7;
constexpr uint8_t kPsgCmdLoopTableDelay = 0xE8;
constexpr uint8_t kPsgCmdScaleOctave = 0xE9;
constexpr uint8_t kPsgCmdHoldTable = 0xEA;
constexpr uint8_t kPsgCmdHoldTableDelay = 0xEB;
constexpr uint8_t kPsgCmdDetune = 0xEC;
constexpr uint8_t kPsgCmdSweepSpeed = 0xED;
constexpr uint8_t kPsgCmdSweepLength = 0xEE;
constexpr uint8_t kPsgCmdJump = 0xEF;
constexpr uint8_t kPsgCmdCall = 0xF0;
constexpr uint8_t kPsgCmdReturn = 0xF1;
constexpr uint8_t kPsgCmdTranspose = 0xF2;
constexpr uint8_t kPsgCmdTransposeBy = 0xF3;
constexpr uint8_t kPsgCmdTransposeAll = 0xF4;
constexpr uint8_t kPsgCmdVolumeFade = 0xF5;
constexpr uint8_t kPsgCmdRightFade = 0xF6;
constexpr uint8_t kPsgCmdLeftFade = 0xF7;
constexpr uint8_t kPsgCmdVoice = 0xF8;
constexpr uint8_t kPsgCmdFadeOut = 0xFE;
constexpr uint8_t kPsgCmdEnd = 0xFF;
constexpr uint8_t kPsgCmdOctaveFirst = 0xD1;
constexpr uint8_t kPsgCmdOctaveLast = 0xD7;

// Notes and commands (commands file).
void sbios_psg_note(Console* console, const PsgTrackSet* set, int ch, uint8_t note);
// 1 for the end command $FF, else 0.
int sbios_psg_command(Console* console, const PsgTrackSet* set, int ch, uint8_t command);
// The string address of envelope n: built in below 16, else the game's table.
uint16_t sbios_psg_envelope_pointer(Console* console, uint8_t n);
uint16_t sbios_psg_game_envelope_slot(Console* console, uint8_t n);
// The channel's loop stack and the bytes in use.
uint16_t sbios_psg_loop_stack(Console* console, const PsgTrackSet* set, int ch, uint8_t* in_use);
void sbios_psg_store_low_nibble(Console* console, const PsgTrackSet* set, int ch, int count);
