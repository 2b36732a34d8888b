// The CD-ROM interface: CD RAM, save RAM, the registers $1800-$180F, the
// interrupt flags behind IRQ2, the audio fade, and the drive, CD audio player
// and ADPCM unit it holds. A byte copy is a working unit once its console and
// back pointers are aimed at the copy (cdunit_repoint); the disc is shared.
#pragma once
#include <cstdint>
#include <type_traits>

#include "console/adpcm.h"
#include "console/cdda.h"
#include "console/scsi.h"

struct Console;
struct DiscImage;
struct MixSettings;

constexpr int kCdRamBytes = 65536;
constexpr int kSaveRamBytes = 2048;

// Interface interrupt causes in CdUnit.irq_flags.
constexpr uint8_t kCdIrqAdpcmHalf = 0x04;
constexpr uint8_t kCdIrqAdpcmEnd = 0x08;
constexpr uint8_t kCdIrqStatus = 0x20;
constexpr uint8_t kCdIrqDataIn = 0x40;

// $1805 writes closer together than this do not toggle the sample latch.
constexpr uint64_t kCdSampleToggleClocks = 700;
constexpr uint64_t kCdFadeSlowClocks = 139602274;  // 6.5 s
constexpr uint64_t kCdFadeFastClocks = 53693182;   // 2.5 s

// The first 16 bytes of save RAM, as the guest sees them at $8000.
struct SaveRamHeader {
  char magic[4];         // "HUBM"
  uint8_t end_pointer[2];    // little-endian guest address one past the last usable byte
  uint8_t next_free[2];      // little-endian guest address of the next free entry
  uint8_t reserved[8];
};
constexpr uint16_t kSaveRamEndPointer = 0x8800;
constexpr uint16_t kSaveRamFirstEntry = 0x8010;

struct CdUnit {
  DiscImage* disc;
  Console* console;
  uint64_t* master_clock;
  uint8_t cd_ram[kCdRamBytes];
  uint8_t save_ram[kSaveRamBytes];
  uint32_t save_unlocked;
  uint8_t reset_reg;
  uint8_t irq_flags;
  uint8_t irq_mask;
  uint32_t lr_toggle;
  uint16_t sample_latch;
  uint64_t last_toggle_clock;
  uint8_t fade_reg;
  uint32_t fade_active;
  uint32_t fade_adpcm;
  uint32_t fade_fast;
  uint64_t fade_start;
  uint64_t fade_length;
  double fade_start_volume;
  ScsiController scsi;
  CddaPlayer cdda;
  AdpcmUnit adpcm;
  uint32_t unimplemented_reported;
};

static_assert(std::is_trivially_copyable_v<CdUnit>, "the front end copies CD units whole");

// Set-up's part: fills the pointers, zeroes the rest and initialises the ADPCM tables.
void cdunit_prepare(CdUnit* unit, DiscImage* disc, Console* console);
// Aims a byte copy's console, clock and back pointers at the copy's console.
void cdunit_repoint(CdUnit* unit, Console* console);

void cdunit_reset(CdUnit* unit);
uint8_t cdunit_read_reg(CdUnit* unit, uint32_t address);
void cdunit_write_reg(CdUnit* unit, uint32_t address, uint8_t value);
// cdunit_advance when the drive has something timed to do; out of line.
void cdunit_advance_busy(CdUnit* unit, uint32_t clocks);
// Runs the drive's timers. Idle, the common case many times per
// instruction, it does nothing, inline.
inline bool cdunit_drive_idle(const CdUnit* unit) {
  const ScsiController* drive = &unit->scsi;
  return drive->event == kScsiEventNone && drive->sector_timer <= 0 && !drive->changed && drive->ack_timer <= 0;
}
inline void cdunit_advance(CdUnit* unit, uint32_t clocks) {
  if (cdunit_drive_idle(unit)) return;
  cdunit_advance_busy(unit, clocks);
}
// True while every timed part of the unit is idle: the drive, the ADPCM unit
// and the CD audio delays. Its advance and clock callback then only add up
// clocks, so pieces of time may be handed to it together.
inline bool cdunit_quiet(const CdUnit* unit) {
  return cdunit_drive_idle(unit) && adpcm_idle(&unit->adpcm) && cdda_delays_idle(&unit->cdda);
}
double cdunit_fade_volume(const CdUnit* unit);
void cdunit_clock_callback(void* context, uint32_t clocks);
void cdunit_sample_callback(void* context);
void cdunit_mix_frame(CdUnit* unit, int16_t* samples, int32_t count, const MixSettings* mix);

// The IRQ2 rule: sets or clears interface flags; the console's IRQ2 request
// follows (flags & mask) only when a flag actually changed.
void cdunit_set_irq_flags(CdUnit* unit, uint8_t flags, bool on);
// Sets IRQ2 from (flags & mask) unconditionally ($1802 and $1804 writes).
void cdunit_update_irq2(CdUnit* unit);

// Disc origin of the byte a guest read of $1801/$1808 returns now: the drive's
// byte_origin in the data-in phase, else 0 (for the coverage collector).
inline uint32_t cdunit_data_origin(const CdUnit* unit) {
  return unit->scsi.phase == kScsiPhaseDataIn ? unit->scsi.byte_origin : 0;
}

// Prints the unit's one "not yet implemented" message.
void cdunit_report_unimplemented(CdUnit* unit, const char* what);

// Seconds for the VUD_CD_LOG stamps.
inline double cdunit_log_seconds(uint64_t master_clock) { return static_cast<double>(master_clock) / 21477273.0; }
