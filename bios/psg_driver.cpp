// The sound driver's entry, its 21 functions, the initialisation blocks and
// the periodic tick. Functions cost the card's totals at the dispatcher; the
// port writes inside them land where the card's code makes them.
#include "bios/psg_driver.h"

#include "bios/rom_layout.h"
#include "bios/routines.h"
#include "bios/work_ram.h"
#include "console/io_map.h"

// Runs the sound driver's calls and its tick as short blocks that hand over through PC. A call
// goes from psg_bios to psg_bios_feb8, which picks the function, and leaves by psg_bios_feb9;
// function 2 detours through the initialisation blocks. psg_tick runs the passes and ends in
// psg_tick_e729. Both paths share guest RAM: in kBiosPsgStatus bit 7 stops the driver and bit 0
// picks the vertical blank over the timer, kPsgSets names the active sets, and bits 7 and 6 of
// kPsgFlags hold music and effects.
const PsgTrackSet kPsgMusicSet = {0x0000, 0x0000, 0x240E, 12, 0, kPsgMusicPass};
const PsgTrackSet kPsgEffectSet = {0x019D, 0x018B, 0x25AB, 9, 1, kPsgEffectPass};
static_assert(kPsgState + 0x018B == kBiosPsgEffectStates, "the frame mix reads the effect channels' states");

namespace {

constexpr uint16_t kFunction = kBiosArgs + 7;  // $20FF
constexpr uint16_t kArgLow = kBiosArgs;        // $20F8
constexpr uint16_t kArgHigh = kBiosArgs + 1;   // $20F9
constexpr int kFunctionCount = 21;
constexpr uint8_t kFixedBytes[8] = {0xD3, 0x00, 0x00, 0x06, 0x08, 0x20, 0x00, 0x60};

// The start-up setting of one mode: psg_bios_feb5 stores divider as it is and sends tempo through
// sbios_psg_set_tempo, which looks up the timer value.
struct ModeSetting {
  uint8_t divider;
  uint8_t tempo;
};
constexpr ModeSetting kModes[6] = {{0, 38}, {0, 38}, {0, 38}, {1, 77}, {3, 155}, {4, 195}};

// 0 means music only, 1 effects only, and other values both. Modes 2 to 5 are stored as they come,
// which is why the tests compare with 0 and 1 and not with 2.
uint8_t sets(Console* console) { return sbios_psg_read(console, kPsgSets); }

void set_a(CpuState* cpu, uint8_t a) { cpu->a = a; }

// Clearing comes first, so a bit named in both masks ends up set.
void modify(Console* console, uint16_t address, uint8_t clear, uint8_t set) {
  const uint8_t v = sbios_psg_read(console, address);
  sbios_psg_write(console, address, static_cast<uint8_t>((v & ~clear) | set));
}

// Brings the step to `at` cycles, then writes the timer control.
void timer_control_at(Console* console, int32_t at, uint8_t value) {
  // The time has to pass before the write, so that the timer starts or stops at that cycle.
  // sbios_spend does nothing if the step is already past it.
  sbios_spend(console, at);
  sbios_psg_write(console, kIoTimerControl, value);
}

// Function 1's work from a running total; returns the new total.
int32_t off_work(Console* console, int32_t total, bool running) {
  const bool timer_mode = (sbios_psg_read(console, kBiosPsgStatus) & 1) == 0;
  // sbios_psg_silence starts its own count at 13, so the incoming total is used only when the
  // driver was already stopped. From 8 in timer mode, that means a timer write at 16 and a return
  // of 28.
  if (running) total = sbios_psg_silence(console, 13);
  if (timer_mode) {
    timer_control_at(console, total + 8, 0);
    return total + 20;
  }
  return total + 17;
}

// Turning the driver on leaves bit 7 of the status set, so neither interrupt handler starts a tick
// until function 11 or 18 clears it. A running driver is shut down first, while the old mode bit
// still tells whether the timer has to be stopped.
void function_on(Console* console, uint8_t a) {
  CpuState* cpu = &console->cpu;
  const bool running = (sbios_psg_read(console, kBiosPsgStatus) & 0x80) == 0;
  const bool carry = running && sets(console) >= 1;
  int32_t total = 8;
  if (running) total = off_work(console, 8, true) + 13;
  const uint8_t status = static_cast<uint8_t>(0x80 + (a & 1));
  sbios_psg_write(console, kBiosPsgStatus, status);
  if (status & 1) {
    total += 25;
  } else {
    // Starts the timer only for an even argument. With the driver stopped beforehand, the write
    // falls at cycle 26 and the function ends at 38.
    timer_control_at(console, total + 18, 1);
    total += 30;
  }
  set_a(cpu, 1);
  sbios_psg_set_flag(cpu, kFlagC, carry);
  sbios_spend(console, total);
}

// Channels are silenced only if the driver was running, but in timer mode the timer is stopped
// either way. A returns the mode bit.
void function_off(Console* console) {
  CpuState* cpu = &console->cpu;
  const bool running = (sbios_psg_read(console, kBiosPsgStatus) & 0x80) == 0;
  const bool carry = running && sets(console) >= 1;
  const int32_t total = off_work(console, 8, running);
  set_a(cpu, sbios_psg_read(console, kBiosPsgStatus) & 1);
  sbios_psg_set_flag(cpu, kFlagC, carry);
  sbios_spend(console, total);
}

// Serves functions 3 to 9, which differ only in the address that receives the caller's word. Any
// value is accepted.
void function_word(Console* console, uint16_t address) {
  CpuState* cpu = &console->cpu;
  const uint8_t lo = sbios_psg_read(console, kArgLow);
  const uint8_t hi = sbios_psg_read(console, kArgHigh);
  sbios_psg_write(console, address, lo);
  sbios_psg_write(console, static_cast<uint16_t>(address + 1), hi);
  set_a(cpu, hi);
  sbios_psg_set_flag(cpu, kFlagC, false);
  sbios_spend(console, 25);
}

// A refused request leaves the fade state alone: effects-only mode returns at once, and a rate of
// 0 or $80, whose low seven bits are empty, returns after setting V.
void function_fade_out(Console* console, uint8_t a) {
  CpuState* cpu = &console->cpu;
  const uint8_t mode = sets(console);
  if (mode == 1) {
    sbios_psg_set_flag(cpu, kFlagC, true);
    sbios_spend(console, 18);
    return;
  }
  sbios_psg_set_flag(cpu, kFlagV, true);
  if ((a & 0x7F) == 0) {
    sbios_psg_set_flag(cpu, kFlagC, mode >= 2);
    sbios_spend(console, 22);
    return;
  }
  // A negative rate counts by its magnitude: $FE becomes 2, for 2 cycles more than a positive one.
  const uint8_t speed = (a & 0x80) ? static_cast<uint8_t>(-a) : a;
  // Accumulator and attenuation go back to 0, so a request made during another fade starts over.
  sbios_psg_write(console, kPsgFadeOutAcc, 0);
  sbios_psg_write(console, kPsgFadeOutAtten, 0);
  sbios_psg_write(console, kPsgFadeOutSpeed, speed);
  set_a(cpu, speed);
  sbios_psg_set_flag(cpu, kFlagC, true);
  sbios_spend(console, (a & 0x80) ? 43 : 41);
}

// The cases bring the step to their cycle totals and fall out to the common exit; only function 2
// returns early, with PC on the initialisation blocks. psg_bios_feb8 has already refused numbers
// above 20, so default stands for function 20 alone.
void run_function(Console* console, uint8_t function, uint8_t a) {
  CpuState* cpu = &console->cpu;
  switch (function) {
    case 0: function_on(console, a); break;
    case 1: function_off(console); break;
    case 2:
      // X counts the channels down in psg_bios_feb0, and Y carries the mode through the blocks
      // after it, so none of them may change Y. A mode of 6 or more becomes 2.
      cpu->x = 5;
      cpu->y = a < 6 ? a : 2;
      sbios_spend(console, 20);
      cpu->pc = kPsgBiosInit;
      return;
    case 3: function_word(console, kPsgTrackBanks); break;
    case 4: function_word(console, kPsgTrackTable); break;
    case 5: function_word(console, kPsgWaveTable); break;
    case 6: function_word(console, kPsgEnvelopeTable); break;
    case 7: function_word(console, kPsgLoopTableList); break;
    case 8: function_word(console, kPsgHoldTableList); break;
    case 9: function_word(console, kPsgDrumTable); break;
    case 10:
      sbios_psg_set_tempo(console, a);
      set_a(cpu, 2);
      // A tempo below the minimum is still used, raised to the minimum, but reported with carry
      // clear.
      sbios_psg_set_flag(cpu, kFlagC, a >= kBiosTempoMin);
      sbios_spend(console, 52);
      break;
    case 11: {
      sbios_psg_write(console, kPsgRequest, a);
      sbios_psg_write(console, kPsgRequestWave, sbios_psg_read(console, kArgHigh));
      // With bit 7 gone, the status is back to the mode value that irq_timer (0) or irq_vdc (1)
      // looks for before calling the tick.
      const uint8_t status = static_cast<uint8_t>(sbios_psg_read(console, kBiosPsgStatus) & 0x7F);
      sbios_psg_write(console, kBiosPsgStatus, status);
      set_a(cpu, status);
      sbios_psg_set_flag(cpu, kFlagC, false);
      sbios_spend(console, 31);
      break;
    }
    case 12:
      // In effects-only mode the mask is $80 and carry is set as well.
      set_a(cpu, sbios_psg_busy_mask(console, &kPsgMusicSet));
      sbios_psg_set_flag(cpu, kFlagC, sets(console) == 1);
      sbios_spend(console, 127);
      break;
    case 13:
      set_a(cpu, sbios_psg_busy_mask(console, &kPsgEffectSet));
      sbios_psg_set_flag(cpu, kFlagC, false);
      sbios_spend(console, 127);
      break;
    case 14:
      sbios_psg_stop_music(console, a);
      sbios_spend(console, 267);
      break;
    case 15:
      sbios_psg_stop_effects(console, a);
      sbios_spend(console, 317);
      break;
    case 16: {
      // Unlike function 1, this does not write the timer control. A returns the same $C0 that went
      // into kPsgFlags.
      const int32_t total = sbios_psg_silence(console, 0);
      set_a(cpu, 0xC0);
      sbios_psg_set_flag(cpu, kFlagC, sets(console) >= 1);
      sbios_spend(console, total);
      break;
    }
    case 17:
      sbios_psg_pause_music(console, a);
      sbios_spend(console, 217);
      break;
    case 18:
      sbios_psg_resume(console, a);
      sbios_spend(console, 217);
      break;
    case 19: function_fade_out(console, a); break;
    default: {  // 20
      // Only the low three bits count, so 9 is stored as 1.
      const uint8_t divider = a & 7;
      sbios_psg_write(console, kPsgDivider, divider);
      set_a(cpu, divider);
      sbios_psg_set_flag(cpu, kFlagC, false);
      sbios_spend(console, 31);
      break;
    }
  }
  cpu->pc = kPsgBiosExit;
}

// Silences channel n the card's way: the select shadow, then the chip.
void silence_now(Console* console, int n) {
  // The control port acts on the selected channel, so the select write has to come before it. From
  // the shadow, psg_tick_e729 sets the select port at the end of a tick.
  sbios_psg_write(console, kPsgSelect, static_cast<uint8_t>(n));
  sbios_psg_write(console, kIoPsgSelect, static_cast<uint8_t>(n));
  sbios_psg_write(console, kIoPsgControl, 0);
}

}  // namespace

void sbios_psg_silence_channel(Console* console, int channel) { silence_now(console, channel); }

// a is the cycle count the step has already used. The result includes the tail after the last port
// write, which the caller still has to spend. With a = 0 and music alone, k is 13: the first port
// writes fall at 24 + 5 + 13 = 42, the next channel's 34 later, and the result is 233.
int32_t sbios_psg_silence(Console* console, int32_t a) {
  modify(console, kBiosPsgStatus, 0, 0x80);
  sbios_psg_write(console, kPsgFlags, 0xC0);
  const uint8_t mode = sets(console);
  const int32_t k = mode == 0 ? 13 : (mode == 1 ? 11 : 16);
  int32_t total = a + 24;
  for (int n = 5; n >= 0; --n) {
    // State 0 ends a channel for good, since sbios_psg_resume wakes only non-zero states.
    if (mode != 1) sbios_psg_put(console, &kPsgMusicSet, kPsgState, n, 0);
    if (mode != 0) sbios_psg_put(console, &kPsgEffectSet, kPsgState, n, 0);
    sbios_psg_write(console, kPsgSelect, static_cast<uint8_t>(n));
    // The card's two port writes of each channel sit at fixed cycle positions.
    sbios_spend(console, total + 5 + k);
    sbios_psg_write(console, kIoPsgSelect, static_cast<uint8_t>(n));
    sbios_psg_write(console, kIoPsgControl, 0);
    total += k + 5 + (n == 0 ? 14 : 16);
  }
  return total + 7;
}

// The tempo is an index into a table in guest memory. The value found waits in kPsgTimerValue
// until psg_tick_e729 sees its bit 7 clear and loads it.
void sbios_psg_set_tempo(Console* console, uint8_t tempo) {
  const uint8_t t = tempo < kBiosTempoMin ? static_cast<uint8_t>(kBiosTempoMin) : tempo;
  sbios_psg_write(console, kPsgTimerValue, sbios_psg_read(console, static_cast<uint16_t>(kBiosTempoBase + t)));
}

// A channel is busy in any non-zero state, a held $FF included: channels 0 and 3 give $09. $80
// answers for a set the mode does not run and cannot be taken for a channel, since channels use
// bits 0 to 5.
uint8_t sbios_psg_busy_mask(Console* console, const PsgTrackSet* set) {
  sbios_psg_cycles(console, set->effects ? 9 : 11);
  const uint8_t mode = sets(console);
  if (set->effects ? mode == 0 : mode == 1) {
    sbios_psg_cycles(console, 9);
    return 0x80;
  }
  sbios_psg_cycles(console, 11);
  uint8_t mask = 0;
  for (int n = 5; n >= 0; --n) {
    sbios_psg_cycles(console, n == 0 ? 17 : 19);
    if (sbios_psg_get(console, set, kPsgState, n) != 0) {
      mask = static_cast<uint8_t>(mask | 1u << n);
    } else {
      sbios_psg_cycles(console, 2);
    }
  }
  return mask;
}

// Bit 7 of mask holds the music as a whole: kPsgFlags gets its bit and the states stay, so
// sbios_psg_resume can continue from there. Without it, bits 0 to 5 end single channels by setting
// state 0; $05 ends channels 0 and 2. Effects-only mode returns with carry set and V untouched.
void sbios_psg_stop_music(Console* console, uint8_t mask) {
  CpuState* cpu = &console->cpu;
  const uint8_t mode = sets(console);
  sbios_psg_set_flag(cpu, kFlagC, true);
  if (mode == 1) return;
  sbios_psg_set_flag(cpu, kFlagV, true);
  if (mask & 0x80) modify(console, kPsgFlags, 0, 0x80);
  for (int i = 0; i < 6; ++i) {
    if (sbios_psg_get(console, &kPsgMusicSet, kPsgState, i) != 0) {
      const bool silence = (mask & 0x80) || (mask & 1);
      if (!(mask & 0x80) && (mask & 1)) sbios_psg_put(console, &kPsgMusicSet, kPsgState, i, 0);
      // An effect that owns the channel keeps it.
      if (silence && !(mode != 0 && sbios_psg_get(console, &kPsgEffectSet, kPsgState, i) == 1)) {
        silence_now(console, i);
      }
    }
    // Bit 7 is copied down at each shift, so a request to hold everything is still seen at channel
    // 5. A mask of $80 leaves $FE in A.
    mask = static_cast<uint8_t>((mask >> 1) | (mask & 0x80));
  }
  set_a(cpu, mask);
}

// Unlike in sbios_psg_stop_music, a bit 7 request also marks each busy channel $FF. That matters
// to the music functions, which leave a channel to an effect only while its state is exactly 1.
void sbios_psg_stop_effects(Console* console, uint8_t mask) {
  CpuState* cpu = &console->cpu;
  const uint8_t mode = sets(console);
  if (mode == 0) {
    sbios_psg_set_flag(cpu, kFlagC, false);
    return;
  }
  sbios_psg_set_flag(cpu, kFlagC, true);
  sbios_psg_set_flag(cpu, kFlagV, true);
  if (mask & 0x80) modify(console, kPsgFlags, 0, 0x40);
  for (int i = 0; i < 6; ++i) {
    if (sbios_psg_get(console, &kPsgEffectSet, kPsgState, i) != 0 && ((mask & 0x80) || (mask & 1))) {
      sbios_psg_put(console, &kPsgEffectSet, kPsgState, i, (mask & 0x80) ? 0xFF : 0);
      bool to_music = false;
      if (mode != 1 && sbios_psg_get(console, &kPsgMusicSet, kPsgState, i) != 0) {
        const uint16_t wave = sbios_psg_at(&kPsgMusicSet, kPsgWave, i);
        sbios_psg_write(console, wave, static_cast<uint8_t>(sbios_psg_read(console, wave) & 0x7F));
        // Music that is held as a whole does not get the channel back, so the chip is silenced
        // below instead.
        to_music = (sbios_psg_read(console, kPsgFlags) & 0x80) == 0;
      }
      if (!to_music) silence_now(console, i);
    }
    mask = static_cast<uint8_t>((mask >> 1) | (mask & 0x80));
  }
  set_a(cpu, mask);
}

// Holds single channels: state $FF can be woken by sbios_psg_resume, and kPsgFlags is not touched.
// Bits 6 and 7 of mask select nothing, so a plain shift will do; $21 holds channels 0 and 5.
void sbios_psg_pause_music(Console* console, uint8_t mask) {
  CpuState* cpu = &console->cpu;
  sbios_psg_set_flag(cpu, kFlagC, true);
  const uint8_t mode = sets(console);
  if (mode == 1) return;
  for (int i = 0; i < 6; ++i) {
    if ((mask & 1) && sbios_psg_get(console, &kPsgMusicSet, kPsgState, i) != 0) {
      sbios_psg_put(console, &kPsgMusicSet, kPsgState, i, 0xFF);
      // Only an effect in state 1 protects the channel; a held one, at $FF, does not.
      if (!(mode != 0 && sbios_psg_get(console, &kPsgEffectSet, kPsgState, i) == 1)) silence_now(console, i);
    }
    mask = static_cast<uint8_t>(mask >> 1);
  }
  set_a(cpu, mask);
}

// A which of 0 means music, 1 effects and anything else both, limited to the sets the mode runs.
// Non-zero states become 1, so held channels wake and ended ones stay ended. The status loses bit
// 7 even if no set qualified, as with 0 in effects-only mode.
void sbios_psg_resume(Console* console, uint8_t which) {
  CpuState* cpu = &console->cpu;
  const uint8_t mode = sets(console);
  if (mode != 1 && which != 1) {
    for (int i = 0; i < 6; ++i) {
      if (sbios_psg_get(console, &kPsgMusicSet, kPsgState, i) != 0) sbios_psg_put(console, &kPsgMusicSet, kPsgState, i, 1);
    }
    modify(console, kPsgFlags, 0x80, 0);
  }
  if (mode != 0 && which != 0) {
    for (int n = 5; n >= 0; --n) {
      if (sbios_psg_get(console, &kPsgEffectSet, kPsgState, n) != 0) {
        sbios_psg_put(console, &kPsgEffectSet, kPsgState, n, 1);
        const uint16_t wave = sbios_psg_at(&kPsgEffectSet, kPsgWave, n);
        sbios_psg_write(console, wave, static_cast<uint8_t>(sbios_psg_read(console, wave) & 0x7F));
      }
    }
    modify(console, kPsgFlags, 0x40, 0);
  }
  const uint8_t status = static_cast<uint8_t>(sbios_psg_read(console, kBiosPsgStatus) & 0x7F);
  sbios_psg_write(console, kBiosPsgStatus, status);
  set_a(cpu, status);
  sbios_psg_set_flag(cpu, kFlagC, mode == 1 || which >= 1);
}

// ---------------------------------------------------------------------------
// psg_bios: entry, dispatcher, initialisation blocks, exit.

void psg_bios(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_psg_begin(console);
  // psg_bios_feb9 pulls these in reverse order. They sit on the guest stack because the call spans
  // several steps. A is not saved, since it carries the function's answer.
  cpu_push(cpu, cpu->x);
  cpu_push(cpu, cpu->y);
  cpu_push(cpu, cpu->mpr[6]);
  cpu->mpr[6] = kBiosSoundBank;
  cpu->mpr_latch = kBiosSoundBank;
  sbios_spend(console, 54);
  cpu->pc = kPsgBiosDispatch;
}

void psg_bios_feb8(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_psg_begin(console);
  const uint8_t function = sbios_psg_read(console, kFunction);
  sets(console);
  // Numbers from 21 up come back in A with carry set and go straight to the exit.
  if (function >= kFunctionCount) {
    set_a(cpu, function);
    sbios_psg_set_flag(cpu, kFlagC, true);
    sbios_spend(console, 17);
    cpu->pc = kPsgBiosExit;
    return;
  }
  const uint8_t a = sbios_psg_read(console, kArgLow);
  cpu->a = a;
  sbios_psg_read(console, kBiosPsgStatus);
  run_function(console, function, a);
}

void psg_bios_feb9(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_psg_begin(console);
  // Mirrors the pushes of psg_bios. A and carry hold the function's answer and are left alone,
  // while N and Z follow the restored X.
  cpu->mpr[6] = cpu_pull(cpu);
  cpu->mpr_latch = cpu->mpr[6];
  cpu->y = cpu_pull(cpu);
  cpu->x = cpu_pull(cpu);
  cpu_set_nz(cpu, cpu->x);
  sbios_spend(console, 28);
  sbios_rts(console);
}

void psg_bios_feb0(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_psg_begin(console);
  const uint8_t x = cpu->x;
  sbios_psg_write(console, kPsgSelect, x);
  sbios_psg_write(console, kIoPsgSelect, x);
  // $40 followed by 0 resets the chip's waveform write position, so the 32 samples below fill the
  // channel from its first entry.
  sbios_psg_write(console, kIoPsgControl, 0x40);
  sbios_psg_write(console, kIoPsgControl, 0);
  for (int i = 0; i < 32; ++i) {
    sbios_psg_write(console, kIoPsgWave, sbios_psg_read(console, static_cast<uint16_t>(kBiosWaveformsAt + i)));
  }
  // Channels run from 5 down to 0; after 0, X wraps to $FF, whose bit 7 ends the loop. Each
  // channel is a step of its own, so six passes of 235 cycles.
  cpu->x = static_cast<uint8_t>(x - 1);
  cpu_set_nz(cpu, cpu->x);
  sbios_spend(console, 235);
  if (cpu->x & 0x80) cpu->pc = 0xFEB1;  // else the block runs again for the next channel
}

void psg_bios_feb1(Console* console) {
  sbios_psg_begin(console);
  sbios_psg_write(console, kIoPsgMainBalance, 0xFF);
  sbios_psg_write(console, kIoPsgLfoFrequency, 1);
  sbios_psg_write(console, kIoPsgLfoControl, 0);
  // The upper bound is included, so the select shadow ends at 0, the channel psg_bios_feb0
  // selected last.
  for (uint16_t a = kBiosPsgControl; a <= kPsgSelect; ++a) sbios_psg_write(console, a, 0);
  sbios_spend(console, 216);
  console->cpu.pc = 0xFEB2;
}

void psg_bios_feb2(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_psg_begin(console);
  for (int i = 0; i < 8; ++i) sbios_psg_write(console, static_cast<uint16_t>(kPsgFixedBytes + i), kFixedBytes[i]);
  sbios_psg_write(console, kPsgSets, cpu->y);
  sbios_spend(console, 74);
  // Y picks the arrays to clear: 1 skips to the effect arrays, 0 clears the music arrays alone,
  // and 2 to 5 go through psg_bios_feb3 and then psg_bios_feb4.
  cpu->pc = cpu->y == 1 ? 0xFEB4 : 0xFEB3;
}

void psg_bios_feb3(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_psg_begin(console);
  for (uint16_t a = kBiosPsgMusicArrays; a < kBiosPsgEffectArrays; ++a) sbios_psg_write(console, a, 0);
  sbios_spend(console, 2497);
  cpu->pc = cpu->y == 0 ? 0xFEB5 : 0xFEB4;
}

void psg_bios_feb4(Console* console) {
  sbios_psg_begin(console);
  // Here the last address is part of the range, unlike the bound in psg_bios_feb3.
  for (uint16_t a = kBiosPsgEffectArrays; a <= 0x2615; ++a) sbios_psg_write(console, a, 0);
  sbios_spend(console, 2387);
  console->cpu.pc = 0xFEB5;
}

void psg_bios_feb5(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_psg_begin(console);
  for (int i = 0; i < 4; ++i) sbios_psg_write(console, static_cast<uint16_t>(kBiosZpPointers + i), 0);
  sbios_psg_write(console, kBiosPsgReentry, 0);
  // Initialisation ends with the driver stopped and, through $C0 below, both sets held. The mode
  // in bit 0 is kept.
  modify(console, kBiosPsgStatus, 0, 0x80);
  sbios_psg_write(console, kPsgRequest, 0x80);
  sbios_psg_write(console, kPsgFlags, 0xC0);
  // Mode 3 gives divider 1 and tempo 77; a Y outside the table falls back to mode 2, as in
  // function 2.
  const ModeSetting& m = kModes[cpu->y < 6 ? cpu->y : 2];
  sbios_psg_write(console, kPsgDivider, m.divider);
  sbios_psg_set_tempo(console, m.tempo);
  set_a(cpu, 2);
  sbios_psg_set_flag(cpu, kFlagC, true);
  sbios_spend(console, 97);
  cpu->pc = kPsgBiosExit;
}

// ---------------------------------------------------------------------------
// psg_tick: one pass of each set the mode runs, effects first.

void psg_tick(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_psg_begin(console);
  // The three banks stay on the stack while the passes run as subroutines, so a pass has to leave
  // the stack level for psg_tick_e729 to pull the right bytes. MPR4 and MPR5 then take the two
  // banks that function 3 stored.
  cpu_push(cpu, cpu->mpr[4]);
  cpu_push(cpu, cpu->mpr[5]);
  cpu_push(cpu, cpu->mpr[6]);
  cpu->mpr[4] = sbios_psg_read(console, kPsgTrackBanks);
  cpu->mpr[5] = sbios_psg_read(console, kPsgTrackBanks + 1);
  cpu->mpr[6] = kBiosSoundBank;
  cpu->mpr_latch = kBiosSoundBank;
  // With effects active, the pass returns to psg_tick_e707; music-only mode goes straight to
  // psg_tick_e713.
  if (sets(console) != 0) {
    sbios_psg_cycles(console, 62);
    sbios_psg_end(console);
    sbios_jsr(console, kPsgEffectPass, 0xE707);
  } else {
    sbios_psg_cycles(console, 57);
    sbios_psg_end(console);
    cpu->pc = 0xE713;
  }
}

void psg_tick_e707(Console* console) {
  sbios_psg_begin(console);
  // A is what the effect pass returned; 0 sets the hold bit for the effects.
  if (console->cpu.a == 0) {
    modify(console, kPsgFlags, 0, 0x40);
    sbios_psg_cycles(console, 16);
  } else {
    sbios_psg_cycles(console, 6);
  }
  sbios_psg_end(console);
  console->cpu.pc = 0xE713;
}

void psg_tick_e713(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_psg_begin(console);
  const uint8_t mode = sets(console);
  cpu->a = mode;
  cpu_compare(cpu, mode, 1);
  // The mode is read again here because the effect pass ran in steps of its own since psg_tick.
  // Effects-only mode skips the music pass and psg_tick_e71d with it.
  if (mode != 1) {
    sbios_psg_cycles(console, 16);
    sbios_psg_end(console);
    sbios_jsr(console, kPsgMusicPass, 0xE71D);
  } else {
    sbios_psg_cycles(console, 11);
    sbios_psg_end(console);
    cpu->pc = 0xE729;
  }
}

void psg_tick_e71d(Console* console) {
  sbios_psg_begin(console);
  // The same rule as in psg_tick_e707, for the music pass and bit 7.
  if (console->cpu.a == 0) {
    modify(console, kPsgFlags, 0, 0x80);
    sbios_psg_cycles(console, 16);
  } else {
    sbios_psg_cycles(console, 6);
  }
  sbios_psg_end(console);
  console->cpu.pc = 0xE729;
}

void psg_tick_e729(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_psg_begin(console);
  // A driver ticked by the vertical blank has no use for the timer, so its reload value is left
  // alone.
  if (sbios_psg_read(console, kBiosPsgStatus) & 1) {
    sbios_psg_cycles(console, 54);
  } else {
    const uint8_t value = sbios_psg_read(console, kPsgTimerValue);
    // Bit 7 marks a value already loaded: $23 goes to the timer once and is stored back as $A3, so
    // later ticks skip the write until a new tempo is set.
    if (!(value & 0x80)) {
      sbios_psg_write(console, kIoTimerReload, value);
      sbios_psg_write(console, kPsgTimerValue, static_cast<uint8_t>(value | 0x80));
      sbios_psg_cycles(console, 71);
    } else {
      sbios_psg_cycles(console, 61);
    }
  }
  // Pulled in the reverse of psg_tick's push order; the latch follows the last one, MPR4.
  cpu->mpr[6] = cpu_pull(cpu);
  cpu->mpr[5] = cpu_pull(cpu);
  cpu->mpr[4] = cpu_pull(cpu);
  cpu->mpr_latch = cpu->mpr[4];
  const uint8_t select = sbios_psg_read(console, kPsgSelect);
  cpu->a = select;
  cpu_set_nz(cpu, select);
  sbios_psg_write(console, kIoPsgSelect, select);
  sbios_psg_end(console);
  // Returns to the address irq_timer or irq_vdc pushed when it called the tick, so the interrupt
  // goes on in its next block.
  sbios_rts(console);
}
