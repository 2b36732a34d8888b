// The CD routines around CD audio and the disc's layout: cd_play, cd_pause,
// cd_fade, cd_subq and cd_toc. Same pattern as the reads: a command block,
// a call into the SCSI code, the status, and cd_error deciding on a retry.
#include "bios/bios.h"
#include "bios/cd_ops.h"
#include "bios/cd_routines_internal.h"
#include "bios/routines.h"
#include "bios/work_ram.h"
#include "console/console.h"
#include "console/cpu.h"
#include "console/io_map.h"

namespace {

constexpr uint8_t kOpAudioSearch = 0xD8;
constexpr uint8_t kOpAudioPlay = 0xD9;
constexpr uint8_t kOpPause = 0xDA;
constexpr uint8_t kOpSubq = 0xDD;
constexpr uint8_t kOpToc = 0xDE;
constexpr uint16_t kPlayMode = 0x229C;
constexpr uint16_t kAdpcmBusy = 0x22A4;
constexpr uint16_t kCdPlayBlock = 0xEE6E;
constexpr uint16_t kCdSearchBlock = 0xEE2C;

void copy(Console* console, uint16_t from, uint16_t to, int count) {
  for (int i = 0; i < count; ++i) {
    sbios_cd_store(console, static_cast<uint16_t>(to + i), sbios_cd_load(console, static_cast<uint16_t>(from + i)));
  }
}

void set_pointer(Console* console, uint16_t address) {
  sbios_cd_store(console, kBiosArgs + 2, static_cast<uint8_t>(address));
  sbios_cd_store(console, kBiosArgs + 3, static_cast<uint8_t>(address >> 8));
}

void set_count(Console* console, uint8_t count) {
  sbios_cd_store(console, kBiosArgs, count);
  sbios_cd_store(console, kBiosArgs + 1, 0);
}

// One BCD byte down by one; returns whether it borrowed (the byte reached
// limit or more and was replaced by wrap).
bool bcd_decrement(Console* console, uint16_t address, uint8_t limit, uint8_t wrap) {
  CpuState* cpu = &console->cpu;
  const uint8_t bcd = sbios_cd_load(console, address);
  const int binary = (bcd >> 4) * 10 + (bcd & 15);
  sbios_cd_set_carry(cpu, binary != 0);
  const int down = binary == 0 ? 99 : binary - 1;
  const uint8_t result = static_cast<uint8_t>((down / 10) << 4 | (down % 10));
  sbios_cd_store(console, address, result);
  if (result < limit) return false;
  sbios_cd_store(console, address, wrap);
  return true;
}

void error_or_return(Console* console, uint16_t error_return) {
  CpuState* cpu = &console->cpu;
  if (cpu->a != 0) {
    sbios_spend(console, 11);
    sbios_jsr(console, kCdError, error_return);
    return;
  }
  sbios_spend(console, 13);
  sbios_rts(console);
}

// After cd_error: carry set ends the routine with the error; else the
// arguments are restored and the command block runs again.
void retry_or_return(Console* console, uint16_t block, int32_t retry_spend) {
  CpuState* cpu = &console->cpu;
  if (sbios_cd_carry(cpu)) {
    sbios_spend(console, 4);
    sbios_rts(console);
    return;
  }
  sbios_cd_restore_args(console);
  sbios_spend(console, retry_spend);
  cpu->pc = block;
}

void play_status(Console* console) {
  if (sbios_cd_load(console, kBiosScsiCommand + 1) == 4) sbios_cd_store(console, kPlayMode, 4);
  sbios_spend(console, 20);
  sbios_jsr(console, kScsiStatus, 0xEF0B);
}

}  // namespace

void cd_play(Console* console) {
  sbios_cd_save_args(console);
  sbios_spend(console, 145);
  console->cpu.pc = kCdSearchBlock;
}

void cd_play_ee2c(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_cd_clear_command(console);
  const uint8_t mode = sbios_cd_load(console, kBiosArgs + 3) & 0xC0;
  cpu->a = mode;
  if (mode == 0xC0) {
    // No search: straight to the play part.
    sbios_spend(console, 100);
    cpu->pc = kCdPlayBlock;
    return;
  }
  if (mode == 0x80) {
    sbios_cd_store(console, kBiosArgs + 1, 0);
    sbios_cd_store(console, kBiosArgs + 2, 0);
  }
  sbios_cd_store(console, kBiosScsiCommand + 9, mode);
  sbios_cd_store(console, kBiosScsiCommand, kOpAudioSearch);
  // A sector number goes in bytes 3-5, MSF and track in 2-4. The card tests
  // the whole mode byte here, so a sector-number search with the search-only
  // bit set landed one byte early and searched the wrong sector; the address
  // mode decides.
  copy(console, kBiosArgs, mode == 0 ? kBiosScsiCommand + 3 : kBiosScsiCommand + 2, 3);
  sbios_spend(console, 190);
  sbios_jsr(console, kScsiSend, 0xEE5C);
}

void cd_play_ee5c(Console* console) {
  sbios_spend(console, 7);
  sbios_jsr(console, kScsiStatus, 0xEE5F);
}

void cd_play_ee5f(Console* console) {
  if (console->cpu.a != 0) {
    sbios_spend(console, 11);
    sbios_jsr(console, kCdError, 0xEE66);
    return;
  }
  sbios_spend(console, 6);
  console->cpu.pc = kCdPlayBlock;
}

void cd_play_ee66(Console* console) { retry_or_return(console, kCdSearchBlock, 145); }

void cd_play_ee6e(Console* console) {
  CpuState* cpu = &console->cpu;
  if (sbios_cd_load(console, kBiosArgs + 3) & 1) {
    // Search only.
    sbios_cd_load_a(cpu, 0);
    sbios_spend(console, 20);
    sbios_rts(console);
    return;
  }
  sbios_cd_clear_command(console);
  sbios_cd_store(console, kBiosScsiCommand, kOpAudioPlay);
  const uint8_t end = sbios_cd_load(console, kBiosArgs + 7);
  sbios_cd_store(console, kBiosScsiCommand + 1, end & 7);
  const uint8_t end_mode = end & 0xC0;
  sbios_cd_store(console, kBiosScsiCommand + 9, end_mode);
  switch (end_mode) {
    case 0xC0:
      // To one frame before the lead-out, as an MSF address.
      copy(console, kBiosCdLeadOut, kBiosCdPlayEnd, 3);
      if (bcd_decrement(console, kBiosCdPlayEnd + 2, 0x75, 0x74) &&
          bcd_decrement(console, kBiosCdPlayEnd + 1, 0x60, 0x59)) {
        bcd_decrement(console, kBiosCdPlayEnd, 0xFF, 0);
      }
      copy(console, kBiosCdPlayEnd, kBiosScsiCommand + 2, 3);
      sbios_cd_store(console, kBiosScsiCommand + 9, 0x40);
      break;
    case 0x80:
      sbios_cd_store(console, kBiosArgs + 5, 0);
      sbios_cd_store(console, kBiosArgs + 6, 0);
      copy(console, kBiosArgs + 4, kBiosScsiCommand + 2, 3);
      break;
    case 0x40:
      copy(console, kBiosArgs + 4, kBiosScsiCommand + 2, 3);
      break;
    default:
      copy(console, kBiosArgs + 4, kBiosScsiCommand + 3, 3);
      break;
  }
  sbios_spend(console, 220);
  sbios_jsr(console, kScsiSend, 0xEEDA);
}

void cd_play_eeda(Console* console) {
  CpuState* cpu = &console->cpu;
  if (cpu->a == kPhaseStatus) {
    play_status(console);
    return;
  }
  uint8_t m = sbios_cd_load(console, kBiosScsiCommand + 1);
  if (m == 4) m = sbios_cd_load(console, kPlayMode);
  sbios_cd_store(console, kPlayMode, m);
  if (m == 1) {
    // Repeat: the drive stays busy; no status is read now.
    sbios_cd_load_a(cpu, 0);
    sbios_spend(console, 35);
    sbios_rts(console);
    return;
  }
  if (m == 2) {
    // Play once: the status comes at the end, through the CD interrupt.
    sbios_cd_store(console, kAdpcmBusy, 0);
    cpu->a = 0x20;
    sbios_tsb_trb(console, kIoCdIrqEnable, 1);
    sbios_cd_load_a(cpu, 0);
    sbios_spend(console, 60);
    sbios_rts(console);
    return;
  }
  play_status(console);
}

void cd_play_ef0b(Console* console) { error_or_return(console, 0xEF12); }

void cd_play_ef12(Console* console) { retry_or_return(console, kCdPlayBlock, 145); }

void cd_pause(Console* console) {
  set_pointer(console, kBiosCdResult);
  sbios_spend(console, 24);
  sbios_jsr(console, kCdSubq, 0xEFB7);
}

void cd_pause_efb7(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_cd_load_a(cpu, sbios_cd_load(console, kBiosCdResult));
  if (cpu->a != 0) {
    // Not playing: nothing to pause.
    sbios_cd_load_a(cpu, 0);
    sbios_spend(console, 20);
    sbios_rts(console);
    return;
  }
  sbios_cd_clear_command(console);
  sbios_cd_store(console, kBiosScsiCommand, kOpPause);
  sbios_spend(console, 130);
  sbios_jsr(console, kScsiSend, 0xEFCB);
}

void cd_pause_efcb(Console* console) {
  sbios_spend(console, 7);
  sbios_jsr(console, kScsiStatus, 0xEFCE);
}

void cd_pause_efce(Console* console) { error_or_return(console, 0xEFD5); }

void cd_pause_efd5(Console* console) {
  sbios_spend(console, 4);
  if (sbios_cd_carry(&console->cpu)) {
    sbios_rts(console);
    return;
  }
  // The whole pause again, with a new subcode read.
  console->cpu.pc = 0xE018;
}

void cd_fade(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_cd_load_a(cpu, cpu->a & 0x0F);
  sbios_cd_store(console, kIoCdFader, cpu->a);
  sbios_spend(console, 18);
  sbios_rts(console);
}

void cd_subq(Console* console) {
  sbios_cd_save_args(console);
  sbios_spend(console, 140);
  console->cpu.pc = 0xEFDB;
}

void cd_subq_efdb(Console* console) {
  sbios_cd_clear_command(console);
  sbios_cd_store(console, kBiosScsiCommand, kOpSubq);
  sbios_cd_store(console, kBiosScsiCommand + 1, 10);
  sbios_spend(console, 150);
  sbios_jsr(console, kScsiSend, 0xEFEB);
}

void cd_subq_efeb(Console* console) {
  if (console->cpu.a == kPhaseDataIn) {
    set_count(console, 10);
    sbios_spend(console, 22);
    sbios_jsr(console, kScsiReadSlow, 0xEFF8);
    return;
  }
  sbios_spend(console, 13);
  sbios_jsr(console, kScsiStatus, 0xEFFB);
}

void cd_subq_eff8(Console* console) {
  sbios_spend(console, 7);
  sbios_jsr(console, kScsiStatus, 0xEFFB);
}

// On success the argument bytes stay as the transfer left them.
void cd_subq_effb(Console* console) { error_or_return(console, 0xF002); }

void cd_subq_f002(Console* console) { retry_or_return(console, 0xEFDB, 140); }

void cd_toc(Console* console) {
  sbios_cd_save_args(console);
  sbios_spend(console, 148);
  console->cpu.pc = 0xF00D;
}

void cd_toc_f00d(Console* console) {
  sbios_cd_clear_command(console);
  sbios_cd_store(console, kBiosScsiCommand, kOpToc);
  sbios_cd_store(console, kBiosScsiCommand + 1, sbios_cd_load(console, kBiosArgs));
  sbios_cd_store(console, kBiosScsiCommand + 2, sbios_cd_load(console, kBiosArgs + 1));
  sbios_spend(console, 152);
  sbios_jsr(console, kScsiSend, 0xF022);
}

void cd_toc_f022(Console* console) {
  if (console->cpu.a == kPhaseDataIn) {
    set_count(console, 4);
    sbios_spend(console, 21);
    sbios_jsr(console, kScsiReadSlow, 0xF02F);
    return;
  }
  sbios_spend(console, 13);
  sbios_jsr(console, kScsiStatus, 0xF032);
}

void cd_toc_f02f(Console* console) {
  sbios_spend(console, 7);
  sbios_jsr(console, kScsiStatus, 0xF032);
}

void cd_toc_f032(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_cd_restore_args(console);
  sbios_cd_set_carry(cpu, true);
  if (cpu->a != 0) {
    sbios_spend(console, 166);
    sbios_jsr(console, kCdError, 0xF03E);
    return;
  }
  sbios_spend(console, 168);
  sbios_rts(console);
}

void cd_toc_f03e(Console* console) {
  CpuState* cpu = &console->cpu;
  if (sbios_cd_carry(cpu)) {
    sbios_spend(console, 11);
    sbios_rts(console);
    return;
  }
  sbios_cd_restore_args(console);
  sbios_spend(console, 154);
  cpu->pc = 0xF00D;
}
