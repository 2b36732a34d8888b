// The CD interface: registers, save RAM, interrupt flags, fade and the glue
// that advances the drive and collects the unit's sound.
#include "console/cd_unit.h"
#include "console/frame_audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/disc_image.h"
#include "console/mix_settings.h"

// Frame sound assembly adds the ADPCM and CD audio streams into the PSG's.
void audio_mix_streams(int16_t* dest, int32_t dest_count, const int16_t* first, int32_t first_count,
                       const int16_t* second, int32_t second_count, const MixSettings* mix);

// The memset wipes the whole unit, so the pointers are set after it. adpcm_init must run before
// cdunit_reset is relied on, since the reset keeps the ADPCM tables and does not build them.
void cdunit_prepare(CdUnit* unit, DiscImage* disc, Console* console) {
  std::memset(unit, 0, sizeof(*unit));
  unit->disc = disc;
  cdunit_repoint(unit, console);
  adpcm_init(&unit->adpcm, unit);
}

// The drive, the CD audio player and the ADPCM unit each hold a pointer back to the unit, so all
// must be set again once the record lies at a new address. A null console leaves master_clock
// null, and cdunit_now then gives 0.
void cdunit_repoint(CdUnit* unit, Console* console) {
  unit->console = console;
  unit->master_clock = console ? &console->master_clock : nullptr;
  unit->scsi.unit = unit;
  unit->cdda.unit = unit;
  unit->adpcm.unit = unit;
}

// The ADPCM unit's power-on registers: RAM, latches, addresses and decoder
// cleared; its tables, coefficients and the custom-mix flag stay.
static void cdunit_reset_adpcm(AdpcmUnit* a) {
  std::memset(a->ram, 0, sizeof(a->ram));
  a->read_latch = 0;
  a->write_latch = 0;
  a->read_delay = 0;
  a->write_delay = 0;
  a->read_addr = 0;
  a->write_addr = 0;
  a->addr_latch = 0;
  a->length = 0;
  a->control = 0;
  a->dma = 0;
  a->dma_timer = 0;
  a->end_flag = 0;
  a->playing = 0;
  a->start_pending = 0;
  a->nibble_phase = 0;
  a->sample_phase = 0;
  a->out_state = 0.0f;
  a->dc_in = 0.0f;
  a->dc_out = 0.0f;
  a->accum = 0;
  a->accum_clocks = 0;
  a->lp_y1 = 0.0f;
  a->lp_y2 = 0.0f;
  a->frame_count = 0;
  a->step = 0;
  // The silent level: adpcm_advance sums value - 2048, so an idle unit adds nothing.
  a->value = 2048;
  a->rate_reg = 15;
  // In 16.16 fixed point this is about 669.07 master clocks per decoder sample. It has to agree
  // with rate_reg 15 above.
  a->sample_period = 43848429;  // 32,100 Hz
  a->fade_gain = 1.0f;
}

// Puts the registers, drive, CD audio and ADPCM unit in their starting state. Save RAM is
// formatted anew, so contents to be kept must be put back afterwards.
void cdunit_reset(CdUnit* unit) {
  std::memset(unit->cd_ram, 0, sizeof(unit->cd_ram));
  std::memset(unit->save_ram, 0, sizeof(unit->save_ram));
  SaveRamHeader header{};
  std::memcpy(header.magic, "HUBM", 4);
  // Both pointers are stored low byte first, whatever the host's byte order.
  header.end_pointer[0] = kSaveRamEndPointer & 0xFF;
  header.end_pointer[1] = kSaveRamEndPointer >> 8;
  header.next_free[0] = kSaveRamFirstEntry & 0xFF;
  header.next_free[1] = kSaveRamFirstEntry >> 8;
  static_assert(sizeof(header) == 16);
  std::memcpy(unit->save_ram, &header, sizeof(header));

  unit->fade_start_volume = 1.0;
  unit->save_unlocked = 1;
  unit->reset_reg = 0;
  unit->irq_flags = 0;
  unit->irq_mask = 0;
  unit->lr_toggle = 0;
  unit->sample_latch = 0;
  unit->last_toggle_clock = 0;
  unit->fade_reg = 0;
  unit->fade_active = 0;
  unit->fade_adpcm = 0;
  unit->fade_fast = 0;
  unit->fade_start = 0;
  unit->fade_length = 0;
  unit->unimplemented_reported = 0;

  cddrive_reset(&unit->scsi);

  CdUnit* self = unit;
  // Clearing the player whole also clears its back pointer, which is therefore set again. The
  // ADPCM unit cannot be cleared this way without losing its tables.
  std::memset(&unit->cdda, 0, sizeof(unit->cdda));
  unit->cdda.unit = self;
  unit->cdda.state = 1;  // idle

  cdunit_reset_adpcm(&unit->adpcm);
  // The IRQ2 line is left as it was.
}

// IRQ2 follows a level: it is requested while at least one flag is both raised and enabled. Flags
// $08 with mask $0C request it; clearing either bit $08 drops it. Code that changes irq_flags or
// irq_mask has to call this afterwards.
void cdunit_update_irq2(CdUnit* unit) {
  if (!unit->console) return;
  uint8_t& request = unit->console->cpu.irq_request;
  if (unit->irq_flags & unit->irq_mask) {
    request = static_cast<uint8_t>(request | kIrq2);
  } else {
    request = static_cast<uint8_t>(request & ~kIrq2);
  }
}

void cdunit_set_irq_flags(CdUnit* unit, uint8_t flags, bool on) {
  uint8_t next = on ? static_cast<uint8_t>(unit->irq_flags | flags) : static_cast<uint8_t>(unit->irq_flags & ~flags);
  // When no flag changes, the IRQ2 line is not worked out again.
  if (next == unit->irq_flags) return;
  unit->irq_flags = next;
  cdunit_update_irq2(unit);
}

void cdunit_report_unimplemented(CdUnit* unit, const char* what) {
  // Only the first report is printed; cdunit_reset allows another.
  if (unit->unimplemented_reported) return;
  unit->unimplemented_reported = 1;
  std::fprintf(stderr, "CD: the program used something not yet implemented: %s\n", what);
}

static uint64_t cdunit_now(const CdUnit* unit) { return unit->master_clock ? *unit->master_clock : 0; }

// Falls in a straight line at a rate of one full volume per fade_length. From a start volume of
// 0.5 it is 0.25 after a quarter of the length and 0 after half, where the clamp holds it. The
// early return also keeps a zero length from being divided by. fade_active is not looked at here,
// so callers must test it.
double cdunit_fade_volume(const CdUnit* unit) {
  uint64_t elapsed = cdunit_now(unit) - unit->fade_start;
  if (elapsed >= unit->fade_length) return 0.0;
  double v = unit->fade_start_volume - static_cast<double>(elapsed) / static_cast<double>(unit->fade_length);
  return v > 0.0 ? v : 0.0;
}

static void cdunit_write_fade(CdUnit* unit, uint8_t value) {
  uint64_t now = cdunit_now(unit);
  if (std::getenv("VUD_CD_LOG")) {
    std::fprintf(stderr, "[%.2f s] fade $180F = %02X\n", cdunit_log_seconds(now), value);
  }
  // A new fade continues from where the running one had got to.
  unit->fade_start_volume = unit->fade_active ? cdunit_fade_volume(unit) : 1.0;
  // The volume above was worked out from the old fade_start and fade_length, so these fields may
  // only be overwritten now.
  unit->fade_reg = value;
  // Bit 3 runs a fade, bit 2 picks the fast length and bit 1 sets fade_adpcm. $0A is thus a slow
  // fade with fade_adpcm set, $0E the fast one. A value without bit 3 ends the fade, and the next
  // one starts from full volume.
  unit->fade_active = (value >> 3) & 1;
  unit->fade_adpcm = (value >> 1) & 1;
  unit->fade_fast = (value >> 2) & 1;
  unit->fade_start = now;
  unit->fade_length = unit->fade_fast ? kCdFadeFastClocks : kCdFadeSlowClocks;
}

static void cdunit_latch_sample(CdUnit* unit) {
  uint64_t now = cdunit_now(unit);
  // Requests closer together than kCdSampleToggleClocks leave the latch and the channel unchanged.
  // Otherwise the channel flips first and its sample is taken: 0 is left, 1 is right.
  if (now - unit->last_toggle_clock < kCdSampleToggleClocks) return;
  unit->last_toggle_clock = now;
  unit->lr_toggle ^= 1;
  int16_t sample = unit->lr_toggle == 0 ? unit->cdda.left : unit->cdda.right;
  unit->sample_latch = static_cast<uint16_t>(sample);
}

// The registers answer only in the first 16 bytes of the block. Reads of $1803, $1808 and $180A
// change state, so they must not be made merely to look.
uint8_t cdunit_read_reg(CdUnit* unit, uint32_t address) {
  uint32_t offset = address & 0x3FF;
  if (offset >= 16) return 0xFF;
  ScsiController* drive = &unit->scsi;
  AdpcmUnit* adpcm = &unit->adpcm;
  switch (offset) {
    case 0x0:
      return static_cast<uint8_t>(drive->signals & 0xF8);
    case 0x1:
      return cddrive_bus_byte(drive);
    case 0x2:
      // irq_mask holds seven bits, which leaves bit 7 free to show the ACK line.
      return static_cast<uint8_t>(((drive->signals & kScsiAck) ? 0x80 : 0) | unit->irq_mask);
    case 0x3:
      unit->save_unlocked = 0;  // any read of $1803 locks save RAM
      // Bit 4 is always set, and bit 1 tells which channel cdunit_latch_sample took last, set for
      // left.
      return static_cast<uint8_t>(unit->irq_flags | 0x10 | (unit->lr_toggle == 0 ? 0x02 : 0));
    case 0x4:
      return unit->reset_reg;
    case 0x5:
      return static_cast<uint8_t>(unit->sample_latch & 0xFF);
    case 0x6:
      return static_cast<uint8_t>(unit->sample_latch >> 8);
    case 0x7:
      return unit->save_unlocked ? 0x80 : 0x00;
    case 0x8: {
      uint8_t value = cddrive_bus_byte(drive);
      cddrive_auto_ack(drive);
      return value;
    }
    case 0x9:
      return 0x00;
    case 0xA: {
      // The program gets the byte latched earlier, and the read only starts the next access. The
      // wait depends on where the master clock stands in the 36-clock RAM cycle: clock 100 uses
      // entry 28.
      uint8_t value = adpcm->read_latch;
      // A read already pending starts over.
      adpcm->read_delay = adpcm->read_slot_delay[cdunit_now(unit) % 36];
      return value;
    }
    case 0xB:
      return adpcm->dma;
    case 0xC:
      // The busy bits come straight from the running delays. A playing unit with a read pending
      // and nothing else shows $88.
      return static_cast<uint8_t>((adpcm->read_delay > 0 ? 0x80 : 0) | (adpcm->playing ? 0x08 : 0) |
                                  (adpcm->write_delay > 0 ? 0x04 : 0) | (adpcm->end_flag ? 0x01 : 0));
    case 0xD:
      return adpcm->control;
    case 0xE:
      return adpcm->rate_reg;
    default:
      return unit->fade_reg;
  }
}

void cdunit_write_reg(CdUnit* unit, uint32_t address, uint8_t value) {
  uint32_t offset = address & 0x3FF;
  if (offset >= 16) return;
  ScsiController* drive = &unit->scsi;
  switch (offset) {
    case 0x0:
      cddrive_select(drive);
      break;
    case 0x1:
      drive->host_byte = value;
      break;
    case 0x2:
      // One write carries both the ACK line in bit 7 and the interrupt mask below it. IRQ2 is
      // worked out again because the new mask may enable a flag already raised.
      cddrive_set_ack(drive, (value & 0x80) != 0);
      unit->irq_mask = value & 0x7F;
      cdunit_update_irq2(unit);
      break;
    case 0x3:
      break;
    case 0x4:
      unit->reset_reg = value & 0x0F;
      if (value & 0x02) {
        cddrive_set_rst(drive, true);
        // Asserting RST drops flags $10, $20 and $40; the ADPCM flags $04 and $08 stay.
        unit->irq_flags = static_cast<uint8_t>(unit->irq_flags & ~0x70);
        cdunit_update_irq2(unit);
      } else {
        cddrive_set_rst(drive, false);
      }
      break;
    case 0x5:
      // The value does not matter: the write itself asks for a sample, which $1805 and $1806 then
      // return low and high byte.
      cdunit_latch_sample(unit);
      break;
    case 0x6:
      break;
    case 0x7:
      unit->save_unlocked = (value >> 7) & 1;
      break;
    case 0xF:
      cdunit_write_fade(unit, value);
      break;
    default:  // $1808-$180E
      adpcm_write(&unit->adpcm, 0x1800 | offset, value);
      break;
  }
}

// Runs the drive's timers over the clocks just passed, in a fixed order: event, sector, phase
// machine, ACK release. The differences are taken in 64 bits, so a large clock count cannot
// overflow them.
void cdunit_advance_busy(CdUnit* unit, uint32_t clocks) {
  ScsiController* drive = &unit->scsi;
  int64_t c = clocks;
  if (drive->event != kScsiEventNone) {
    int64_t left = drive->event_timer - c;
    if (left <= 0) {
      // Zeroed before the call, so that a new time set by the handler is not overwritten. Clocks
      // past the expiry are not carried over: with 30 left and 100 passed, 70 are dropped. The
      // sector and ACK timers work alike.
      drive->event_timer = 0;
      cddrive_timer_event(drive);
    } else {
      drive->event_timer = static_cast<int32_t>(left);
    }
  }
  if (drive->sector_timer > 0) {
    int64_t left = drive->sector_timer - c;
    if (left <= 0) {
      drive->sector_timer = 0;
      cddrive_next_sector(drive);
    } else {
      drive->sector_timer = static_cast<int32_t>(left);
    }
  }
  // Comes after both timers, so the phase machine sees what their handlers did within the same
  // advance.
  cddrive_update(drive);
  if (drive->ack_timer > 0) {
    int64_t left = drive->ack_timer - c;
    if (left <= 0) {
      drive->ack_timer = 0;
      // Released now, seen by the phase machine at the next advance.
      cddrive_set_ack(drive, false);
    } else {
      drive->ack_timer = static_cast<int32_t>(left);
    }
  }
}

// Only the ADPCM unit and the CD audio delays run from here; the drive's timers belong to
// cdunit_advance_busy.
void cdunit_clock_callback(void* context, uint32_t clocks) {
  CdUnit* unit = static_cast<CdUnit*>(context);
  adpcm_advance(&unit->adpcm, clocks);
  cdda_advance_delays(&unit->cdda, clocks);
}

// Both streams are asked for the same output sample, which keeps them in step for
// cdunit_mix_frame.
void cdunit_sample_callback(void* context) {
  CdUnit* unit = static_cast<CdUnit*>(context);
  adpcm_output_sample(&unit->adpcm);
  cdda_output_sample(&unit->cdda);
}

// Takes what both streams gathered since the last call, empties their buffers by zeroing the
// counts, and adds them into samples. The counts are in single values, not left and right pairs,
// and are capped so that the copies cannot overrun.
void cdunit_mix_frame(CdUnit* unit, int16_t* samples, int32_t count, const MixSettings* mix) {
  // Per call rather than process-wide, so consoles on different threads never share them.
  int16_t adpcm_copy[2048];
  int16_t cdda_copy[2048];
  constexpr uint32_t kCap = 2048;
  uint32_t adpcm_count = unit->adpcm.frame_count < kCap ? unit->adpcm.frame_count : kCap;
  std::memcpy(adpcm_copy, unit->adpcm.frame_buffer, adpcm_count * sizeof(int16_t));
  unit->adpcm.frame_count = 0;
  uint32_t cdda_count = unit->cdda.frame_count < kCap ? unit->cdda.frame_count : kCap;
  std::memcpy(cdda_copy, unit->cdda.frame_buffer, cdda_count * sizeof(int16_t));
  unit->cdda.frame_count = 0;
  // Set after this frame's samples were taken, so a changed setting reaches the streams only with
  // later samples. A null mix turns both flags off.
  unit->cdda.cut_enabled = (mix && mix->custom_volumes && mix->cdda_cut) ? 1 : 0;
  unit->adpcm.custom_mix = (mix && mix->custom_volumes) ? 1 : 0;
  audio_mix_streams(samples, count, adpcm_copy, static_cast<int32_t>(adpcm_count), cdda_copy,
                    static_cast<int32_t>(cdda_count), mix);
}
