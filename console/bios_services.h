// What the console uses of the synthetic BIOS: the ROM image, the routine
// tables set-up installs, the missing-routine handler and the CD byte store.
// The BIOS library defines these; nothing else crosses that line. The sound
// driver's state the frame mix reads is here as well.
#pragma once
#include <cstdint>

struct Console;

using BiosRoutineFn = void (*)(Console* console);

constexpr int kBiosRoutineSlots = 8192;       // one per guest address $E000-$FFFF
constexpr uint16_t kBiosNmiReturn = 0xE8F7;   // an RTI in the ROM image, never dispatched
constexpr int kBiosRomSize = 262144;
constexpr int kBiosResumePoints = 16;

// The sound driver's work RAM that the frame mix reads to tell effect
// channels from music.
constexpr uint16_t kBiosPsgSets = 0x22DF;          // 0 music only, 1 effects only, 2+ both
constexpr uint16_t kBiosPsgEffectStates = 0x2607;  // six bytes, 1 while a channel plays an effect

struct BiosResumePoint {
  uint16_t address;
  BiosRoutineFn fn;
};

struct BiosAliasList {
  const uint16_t* addresses;  // ended by 0
};

struct BiosRoutineRecord {
  uint16_t entry;  // 0 ends a table
  const char* name;
  BiosRoutineFn fn;
  BiosResumePoint resume[kBiosResumePoints];  // the first zero address ends the list
  const BiosAliasList* aliases;
};

struct BiosRoutineMap {
  BiosRoutineFn routines[kBiosRoutineSlots];
  uint32_t bulk_cycles;
  uint32_t active;
  uint16_t first_missing_pc;
  int32_t bram_cycles;
  int32_t psg_cycles;
  uint8_t font_row_base;
};

// The eight module tables (ex, ma, irq, cd, ad, bm, ex_getfnt, psg), ended by null.
extern const BiosRoutineRecord* const sbios_module_list[];
// boot and boot_track, installed after the modules.
extern const BiosRoutineRecord sbios_boot_table[];

void sbios_build_rom(uint8_t* image);
void sbios_missing_routine(Console* console);
void sbios_store_cd_byte(Console* console, uint16_t logical, uint8_t value);
// At $E3DA of the vertical-sync wait: the wait loop's steps ($E3DA compare,
// $E3DD branch back), at most max_steps, made at once while nothing can end
// the loop or happen in it (no interrupt, no timer tick, video event or sound
// sample). Leaves the state those steps leave and returns their number (0:
// step as usual). Only for a console whose steps nobody watches one by one.
int64_t sbios_vsync_wait_steps(Console* console, int64_t max_steps);
// CPU cycles of one round of that loop (5 + 4).
constexpr int32_t kBiosVsyncRoundCycles = 9;
