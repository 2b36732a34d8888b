// cd_read with its VRAM and MPR-bank variants, cd_base, and the error path
// cd_error/cd_sense. Each block builds a SCSI command, calls a SCSI routine
// with the next block as its return, and looks at the result there.
#include "bios/bios.h"
#include "bios/cd_ops.h"
#include "bios/cd_routines_internal.h"
#include "bios/routines.h"
#include "bios/work_ram.h"
#include "console/console.h"
#include "console/cpu.h"
#include "console/io_map.h"

namespace {

constexpr uint8_t kOpRead6 = 0x08;
constexpr uint8_t kOpRequestSense = 0x03;
// HuC6280 opcodes that go into the guest's RAM stub. run_mpr_stub also compares against kTam to
// choose which emulated instruction runs.
constexpr uint8_t kTma = 0x43;
constexpr uint8_t kTam = 0x53;
constexpr uint8_t kRts = 0x60;
constexpr uint16_t kCdLength = kBiosScsiCommand + 4;  // READ(6) sector count
// Guest addresses of blocks. Loading one into pc continues there without pushing a return, unlike
// sbios_jsr, whose last argument is the address the called routine returns to.
constexpr uint16_t kCdRetryBlock = 0xED0A;
constexpr uint16_t kCdReadBlock = 0xEC24;
constexpr uint16_t kSenseTimeout = 0x2247;

// MPR number of a bank read; only 2-6 are accepted when the read starts, and
// the mask keeps a later change of $20FF from reaching past the eight MPRs.
inline int read_mpr(Console* console) { return sbios_cd_load(console, kBiosArgs + 7) & 7; }

// Stores the register number in work RAM as well as in the port, so the RAM copy matches what the
// chip has selected.
void select_vdc_register(Console* console, uint8_t reg) {
  sbios_cd_store(console, kBiosVdcSelect, reg);
  sbios_cd_store(console, kIoVdcSelect, reg);
}

// On the VDC, register 0 is the VRAM write address and register 2 the data register. The address
// must be set first, and register 2 must be left selected so that the transfer's bytes land in
// VRAM.
void vram_setup(Console* console) {
  select_vdc_register(console, 0);
  sbios_cd_vram_address(console);
  select_vdc_register(console, 2);
}

// The RAM stub TMA/TAM #bit + RTS: the opcode byte is rewritten, then run.
void run_mpr_stub(Console* console, uint8_t opcode) {
  // The mask comes from the stub's second byte in guest RAM, so cd_read_ec24 has to store it
  // before the first call. TAM takes the bank from A; TMA leaves the bank in A.
  CpuState* cpu = &console->cpu;
  sbios_cd_store(console, kBiosMprStub, opcode);
  const uint8_t mask = sbios_cd_load(console, kBiosMprStub + 1);
  if (opcode == kTam) {
    cpu_tam(cpu, mask);
  } else {
    cpu_tma(cpu, mask);
  }
}

// A and P are put back because both callers still need them: cd_read_mpr_ed9e returns the zero
// status in A, and cd_read_mpr_eda5 tests the carry that cd_error left.
void restore_bank(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t a = cpu->a;
  const uint8_t p = cpu->p;
  cpu->a = sbios_cd_load(console, kBiosCdBankSave);
  run_mpr_stub(console, kTam);
  cpu->a = a;
  cpu->p = p;
}

// One bank of a read into MPR banks: $2000 bytes, or the last partial bank.
void fill_bank(Console* console) {
  CpuState* cpu = &console->cpu;
  uint16_t count = 0x2000;
  // The first count byte holds full banks left, the second the 0-3 sectors after them. With no
  // full bank and no rest the read is complete, so only the status is fetched.
  if (sbios_cd_load(console, kBiosCdSectorCount) == 0) {
    const uint8_t rest = sbios_cd_load(console, kBiosCdSectorCount + 1);
    if (rest == 0) {
      sbios_spend(console, 20);
      sbios_jsr(console, kScsiStatus, 0xED9E);
      return;
    }
    // Three sectors give 6144 bytes, $1800. Every count formed here is a multiple of 256, which is
    // why the low byte is stored as a plain 0.
    count = static_cast<uint16_t>(rest * 2048);
  }
  sbios_cd_store(console, kBiosArgs + 1, static_cast<uint8_t>(count >> 8));
  sbios_cd_store(console, kBiosArgs, 0);
  const int mpr = read_mpr(console);
  sbios_cd_store(console, kBiosArgs + 2, 0);
  // Each MPR covers 8 KB, so the window's address has mpr * $20 as its high byte: MPR 3 gives
  // $6000.
  sbios_cd_store(console, kBiosArgs + 3, static_cast<uint8_t>(mpr * 0x20));
  cpu->a = sbios_cd_load(console, kBiosArgs + 6);
  run_mpr_stub(console, kTam);
  sbios_spend(console, 110);
  sbios_jsr(console, kScsiReadFast, 0xED8E);
}

// Copies the three address bytes from the start of the arguments into each base that is not kept,
// adds the cost of each choice to total, and returns to the guest's caller. A keep value of 1
// writes base 0 only and adds 33 + 15 cycles.
void set_bases(Console* console, int32_t total) {
  const uint8_t keep = sbios_cd_load(console, kBiosArgs + 4);
  for (int base = 0; base < 2; ++base) {
    // Bit 1 keeps base 0, bit 0 keeps base 1.
    const bool kept = (keep & (base == 0 ? 2 : 1)) != 0;
    if (kept) {
      total += base == 0 ? 8 : 15;
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      sbios_cd_store(console, static_cast<uint16_t>(kBiosCdBases + 3 * base + i),
                     sbios_cd_load(console, static_cast<uint16_t>(kBiosArgs + i)));
    }
    total += base == 0 ? 33 : 40;
  }
  sbios_spend(console, total);
  sbios_rts(console);
}

// The tens digit is tested first, so $AB costs bad_tens although both digits are out of range,
// while $1A costs bad_ones and $75 costs good.
int32_t digit_cost(uint8_t bcd, int32_t bad_tens, int32_t bad_ones, int32_t good) {
  if ((bcd >> 4) > 9) return bad_tens;
  if ((bcd & 15) > 9) return bad_ones;
  return good;
}

// The three BCD bytes are read before the conversion so that the cost follows the original digits.
// For 00:02:00 with n = 45 that is 45 + 1094 + 69 + 69 = 1277 cycles, and set_bases adds 73 when
// it writes both bases.
void base_from_msf(Console* console, int32_t n) {
  CpuState* cpu = &console->cpu;
  const uint8_t minute = sbios_cd_load(console, kBiosCdResult);
  const uint8_t second = sbios_cd_load(console, kBiosCdResult + 1);
  const uint8_t frame = sbios_cd_load(console, kBiosCdResult + 2);
  sbios_msf_to_lba(console);
  // Leaves the bank held by MPR 6 in A.
  cpu_tma(cpu, 1 << 6);
  set_bases(console, n + digit_cost(minute, 1058, 1086, 1094) + digit_cost(second, 33, 61, 69) +
                         digit_cost(frame, 33, 61, 69));
}

// Ends the read with $22 in A before any SCSI command has been sent.
void refuse(Console* console, int32_t total) {
  sbios_cd_load_a(&console->cpu, kCdBadRequest);
  sbios_spend(console, total);
  sbios_rts(console);
}

}  // namespace

void sbios_cd_check_status(Console* console, uint16_t error_return, int32_t retry_spend) {
  CpuState* cpu = &console->cpu;
  // Carry is set on the successful return too, so it does not tell success from failure there; the
  // zero in A does.
  sbios_cd_set_carry(cpu, true);
  if (cpu->a != 0) {
    sbios_spend(console, 11);
    sbios_jsr(console, kCdError, error_return);
    return;
  }
  const uint8_t low = sbios_cd_load(console, kBiosArgs);
  const uint8_t high = sbios_cd_load(console, kBiosArgs + 1);
  // Both bytes must be zero: with one sector missing the count is $0800, whose low byte alone
  // would look finished.
  if ((low | high) == 0) {
    sbios_cd_load_a(cpu, 0);
    sbios_spend(console, 23);
    sbios_rts(console);
    return;
  }
  // Good status but not all the data came: read again.
  sbios_spend(console, retry_spend);
  cpu->pc = kCdRetryBlock;
}

void cd_read(Console* console) {
  // Cleared only on a fresh call. The retry block enters below this point, so its choice of base 1
  // stays in force through later retries.
  sbios_cd_store(console, kBiosCdBaseSelect, 0);
  // The later blocks overwrite the arguments with byte counts and pointers; this copy is what a
  // retry starts from.
  sbios_cd_save_args(console);
  sbios_spend(console, 157);
  console->cpu.pc = kCdReadBlock;
}

// Builds the READ(6) and uses argument byte 7 to pick the destination: 0 and 1 are memory, $FE and
// $FF are VRAM, and 2-6 are banks through that MPR. 0 and $FE take a length that still has to be
// turned into sectors; the others take sectors directly.
void cd_read_ec24(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_cd_clear_command(console);
  sbios_cd_store(console, kBiosScsiCommand, kOpRead6);
  sbios_cd_add_base(console);
  sbios_cd_copy_sector(console, 4, 1);
  const uint8_t dest = sbios_cd_load(console, kBiosArgs + 7);
  if (dest == 0 || dest == 1) {
    int32_t e;
    if (dest == 0) {
      e = sbios_cd_count_sectors(console) + 277;
    } else {
      // The command wants sectors but the transfer wants bytes. Five sectors put $28 in the high
      // byte, and $2800 is 10240 bytes.
      const uint8_t sectors = sbios_cd_load(console, kBiosArgs);
      sbios_cd_store(console, kBiosCdSectorCount, sectors);
      // The byte count is formed within one byte: 32 sectors or more wrap.
      sbios_cd_store(console, kBiosArgs + 1, static_cast<uint8_t>(sectors * 8));
      sbios_cd_store(console, kBiosArgs, 0);
      e = 295;
    }
    const uint8_t sectors = sbios_cd_load(console, kBiosCdSectorCount);
    // A length of 0 in a READ(6) asks for 256 blocks, so an empty request must be stopped here and
    // not sent.
    if (sectors == 0) {
      refuse(console, e);
      return;
    }
    sbios_cd_store(console, kCdLength, sectors);
    sbios_spend(console, e + 10);
    sbios_jsr(console, kScsiSend, 0xEC6A);
    return;
  }
  if (dest == 0xFE) {
    sbios_cd_count_sectors(console);
    const uint8_t sectors = sbios_cd_load(console, kBiosCdSectorCount);
    if (sectors == 0) {
      refuse(console, 380);
      return;
    }
    sbios_cd_store(console, kCdLength, sectors);
    sbios_spend(console, 390);
    sbios_jsr(console, kScsiSend, 0xECE2);
    return;
  }
  // The sector count stays as it is for now; cd_read_vram turns it into bytes once the drive
  // offers data.
  if (dest == 0xFF) {
    const uint8_t sectors = sbios_cd_load(console, kBiosArgs);
    if (sectors == 0) {
      refuse(console, 330);
      return;
    }
    sbios_cd_store(console, kCdLength, sectors);
    sbios_spend(console, 340);
    sbios_jsr(console, kScsiSend, 0xEC9C);
    return;
  }
  // Banks through an MPR. The card's signed test against 7 lets $87-$FD
  // through to an MPR number past the eight; only 2-6 name an MPR here.
  cpu->x = sbios_cd_load(console, kBiosArgs);
  cpu_set_nz(cpu, cpu->x);
  if (cpu->x == 0 || dest > 6) {
    refuse(console, 340);
    return;
  }
  // One bit per MPR: MPR 4 gives $10. This has to be stored before the TMA below, which reads it
  // back as its mask.
  sbios_cd_store(console, kBiosMprStub + 1, static_cast<uint8_t>(1 << dest));
  sbios_cd_store(console, kBiosMprStub + 2, kRts);
  run_mpr_stub(console, kTma);
  // Saves the caller's bank before fill_bank maps the first target bank over it.
  sbios_cd_store(console, kBiosCdBankSave, cpu->a);
  // Byte 6 becomes the running bank number, because fill_bank reuses bytes 2 and 3 for the
  // destination address.
  sbios_cd_store(console, kBiosArgs + 6, sbios_cd_load(console, kBiosArgs + 2));
  const uint8_t sectors = sbios_cd_load(console, kBiosArgs);
  sbios_cd_store(console, kCdLength, sectors);
  // Nine sectors split into 2 full banks of four sectors and 1 sector over.
  sbios_cd_store(console, kBiosCdSectorCount, static_cast<uint8_t>(sectors >> 2));
  sbios_cd_store(console, kBiosCdSectorCount + 1, static_cast<uint8_t>(sectors & 3));
  sbios_spend(console, 420);
  sbios_jsr(console, kScsiSend, 0xED59);
}

// A holds the bus phase left by the send. If the drive offers no data, the transfer is skipped and
// the status tells why.
void cd_read_ec6a(Console* console) {
  if (console->cpu.a == kPhaseDataIn) {
    sbios_spend(console, 11);
    sbios_jsr(console, kScsiReadFast, 0xEC71);
  } else {
    sbios_spend(console, 13);
    sbios_jsr(console, kScsiStatus, 0xEC7B);
  }
}

void cd_read_ec71(Console* console) {
  // More data than counted (a partial last sector): drain it.
  if (console->cpu.a == kPhaseDataIn) {
    sbios_spend(console, 11);
    sbios_jsr(console, kScsiDrain, 0xEC78);
  } else {
    sbios_spend(console, 13);
    sbios_jsr(console, kScsiStatus, 0xEC7B);
  }
}

void cd_read_ec78(Console* console) {
  sbios_spend(console, 7);
  sbios_jsr(console, kScsiStatus, 0xEC7B);
}

void cd_read_ec7b(Console* console) { sbios_cd_check_status(console, 0xEC82, 22); }

// Also the error returns $ECCA and $ED07 of the VRAM reads, whose retry path
// is 4 cycles shorter.
void cd_read_ec82(Console* console) {
  CpuState* cpu = &console->cpu;
  // Carry set by cd_error means the error is final and goes to the caller; carry clear means try
  // again.
  if (sbios_cd_carry(cpu)) {
    sbios_spend(console, 9);
    sbios_rts(console);
    return;
  }
  // Several return addresses share this function, so pc must still hold the one that was reached
  // for the cost to be right.
  sbios_spend(console, cpu->pc == 0xEC82 ? 8 : 4);
  cpu->pc = kCdRetryBlock;
}

void cd_read_ed0a(Console* console) {
  // The failed attempt has changed the arguments, so they must be restored before the command
  // block reads them again.
  sbios_cd_restore_args(console);
  // A sense code of $10 or more: the retry reads relative to base 1.
  if (sbios_cd_load(console, kBiosCdSense) >= 0x10) sbios_cd_store(console, kBiosCdBaseSelect, 1);
  sbios_spend(console, 150);
  console->cpu.pc = kCdReadBlock;
}

void cd_read_vram(Console* console) {
  if (console->cpu.a != kPhaseDataIn) {
    sbios_spend(console, 13);
    sbios_jsr(console, kScsiStatus, 0xECC3);
    return;
  }
  const uint8_t sectors = sbios_cd_load(console, kBiosArgs);
  sbios_cd_store(console, kBiosArgs + 1, static_cast<uint8_t>(sectors * 8));
  sbios_cd_store(console, kBiosArgs, 0);
  vram_setup(console);
  sbios_spend(console, 90);
  sbios_jsr(console, kScsiReadVram, 0xECBD);
}

void cd_read_vram_ecbd(Console* console) {
  // Reached only after a transfer; when the drive offered no data, the path goes straight to $ECC3
  // and leaves the flag alone.
  sbios_cd_store(console, kBiosCdVramFlag, 0);
  sbios_spend(console, 12);
  sbios_jsr(console, kScsiStatus, 0xECC3);
}

void cd_read_vram_ecc3(Console* console) { sbios_cd_check_status(console, 0xECCA, 18); }

void cd_read_vram_ece2(Console* console) {
  if (console->cpu.a != kPhaseDataIn) {
    sbios_spend(console, 13);
    sbios_jsr(console, kScsiStatus, 0xED00);
    return;
  }
  // The count is already in bytes here, so unlike cd_read_vram only the VDC needs preparing.
  vram_setup(console);
  sbios_spend(console, 70);
  sbios_jsr(console, kScsiVramSlow, 0xECFA);
}

void cd_read_vram_ecfa(Console* console) {
  sbios_cd_store(console, kBiosCdVramFlag, 0);
  sbios_spend(console, 12);
  sbios_jsr(console, kScsiStatus, 0xED00);
}

void cd_read_vram_ed00(Console* console) { sbios_cd_check_status(console, 0xED07, 18); }

void cd_read_mpr(Console* console) {
  // Bit 6 is ignored: $88 and $C8 both count as the data phase.
  if ((console->cpu.a | 0x40) == kPhaseDataIn) {
    fill_bank(console);
    return;
  }
  sbios_spend(console, 15);
  sbios_jsr(console, kScsiStatus, 0xED9E);
}

void cd_read_mpr_ed8e(Console* console) {
  if ((console->cpu.a | 0x40) != kPhaseDataIn) {
    sbios_spend(console, 15);
    sbios_jsr(console, kScsiStatus, 0xED9E);
    return;
  }
  // Moves on to the next bank number; fill_bank maps it into the same MPR, so the destination
  // address stays the same.
  sbios_cd_store(console, kBiosArgs + 6, static_cast<uint8_t>(sbios_cd_load(console, kBiosArgs + 6) + 1));
  const uint8_t left = static_cast<uint8_t>(sbios_cd_load(console, kBiosCdSectorCount) - 1);
  sbios_cd_store(console, kBiosCdSectorCount, left);
  // Nine sectors start with a count of 2: two full banks bring it to 0, fill_bank then reads the
  // single sector, and the next decrement gives $FF, which ends the read here.
  if (left & 0x80) {
    sbios_spend(console, 28);
    sbios_jsr(console, kScsiStatus, 0xED9E);
    return;
  }
  fill_bank(console);
}

void cd_read_mpr_ed9e(Console* console) {
  CpuState* cpu = &console->cpu;
  // The error path does not restore the bank here; cd_read_mpr_eda5 does it after cd_error has
  // returned.
  if (cpu->a == 0) {
    restore_bank(console);
    sbios_spend(console, 40);
    sbios_rts(console);
    return;
  }
  sbios_spend(console, 11);
  sbios_jsr(console, kCdError, 0xEDA5);
}

void cd_read_mpr_eda5(Console* console) {
  // The card retries with the last filled bank still mapped, and the retry's
  // set-up would then save that bank as the one to restore: put the caller's
  // bank back first so that a retried read still ends with it.
  restore_bank(console);
  if (sbios_cd_carry(&console->cpu)) {
    sbios_spend(console, 40);
    sbios_rts(console);
    return;
  }
  sbios_spend(console, 4);
  console->cpu.pc = kCdRetryBlock;
}

void cd_base(Console* console) {
  // Bulk mode keeps the loads and stores below from charging cycles one by one; the total handed
  // to set_bases pays for them.
  console->sbios_table->bulk_cycles = 1;
  const uint8_t mode = sbios_cd_load(console, kBiosArgs + 3);
  if (mode == 0) {
    set_bases(console, 12);
    return;
  }
  // Only bit 6 is tested, so $40 and $C0 both mean an MSF address, while $80 goes on to the track
  // lookup.
  if (mode & 0x40) {
    for (int i = 0; i < 3; ++i) {
      sbios_cd_store(console, static_cast<uint16_t>(kBiosCdResult + i),
                     sbios_cd_load(console, static_cast<uint16_t>(kBiosArgs + i)));
    }
    base_from_msf(console, 45);
    return;
  }
  // A track: its start from the TOC.
  sbios_cd_store(console, kBiosArgs + 1, sbios_cd_load(console, kBiosArgs));
  sbios_cd_store(console, kBiosArgs, 2);
  sbios_cd_store(console, kBiosArgs + 2, kBiosCdResult & 0xFF);
  sbios_cd_store(console, kBiosArgs + 3, kBiosCdResult >> 8);
  sbios_spend(console, 49);
  sbios_jsr(console, kCdToc, 0xEBC2);
}

// The TOC reply begins with the track's minute, second and frame in the result bytes, so it goes
// through the same conversion as a caller's MSF address.
void cd_base_ebc2(Console* console) {
  console->sbios_table->bulk_cycles = 1;
  base_from_msf(console, 4);
}

// Answers its caller through the carry: clear asks for a retry, set ends the routine with the
// error code in A.
void cd_error(Console* console) {
  CpuState* cpu = &console->cpu;
  if (cpu->a == 2) {
    // CHECK CONDITION: keep the failed command and ask for the sense.
    for (int i = 9; i >= 0; --i) {
      sbios_cd_store(console, static_cast<uint16_t>(kBiosCdCommandSave + i),
                     sbios_cd_load(console, static_cast<uint16_t>(kBiosScsiCommand + i)));
    }
    // The value a byte index has after counting down past 0.
    cpu->y = 0xFF;
    sbios_spend(console, 160);
    sbios_jsr(console, kCdSense, 0xE23A);
    return;
  }
  // The time-out result 6 and every other status: retried by the caller.
  sbios_cd_set_carry(cpu, false);
  sbios_spend(console, 20);
  sbios_rts(console);
}

// Turns the sense code into the retry decision. Code 33 sets carry and ends the read. Code 17
// clears it, and being at least $10 it also makes cd_read_ed0a switch to base 1. Zero, 4 and codes
// not in the list are retried as well.
void cd_error_e23a(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t code = sbios_cd_load(console, kBiosCdSense);
  sbios_cd_load_a(cpu, code);
  bool final_error = false;
  if (code == 4) {
    sbios_cd_store(console, kSenseTimeout, 4);
  } else if (code != 0) {
    constexpr uint8_t kListed[] = {11, 13, 17, 21, 22, 28, 29, 32, 33, 34, 37, 42, 44};
    for (uint8_t listed : kListed) {
      if (code == listed) {
        final_error = code != 17 && code != 21 && code != 22;
        break;
      }
    }
  }
  sbios_cd_set_carry(cpu, final_error);
  sbios_spend(console, 60);
  sbios_rts(console);
}

void cd_sense(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t x = cpu->x;
  // Clears the ten reply bytes so that a short or absent reply does not leave old data to be taken
  // for sense.
  for (int i = 9; i >= 0; --i) sbios_cd_store(console, static_cast<uint16_t>(kBiosCdResult + i), 0);
  cpu->x = x;
  sbios_cd_clear_command(console);
  sbios_cd_store(console, kBiosScsiCommand, kOpRequestSense);
  // REQUEST SENSE has its allocation length at the same offset as the READ(6) sector count; ten
  // bytes just reach reply byte 9, which is needed later.
  sbios_cd_store(console, kCdLength, 10);
  sbios_spend(console, 250);
  sbios_jsr(console, kScsiSend, 0xF07F);
}

void cd_sense_f07f(Console* console) {
  CpuState* cpu = &console->cpu;
  // The pointer and count are set only when data is offered; otherwise the status is read at once.
  if (cpu->a == kPhaseDataIn) {
    sbios_cd_store(console, kBiosArgs + 2, kBiosCdResult & 0xFF);
    sbios_cd_store(console, kBiosArgs + 3, kBiosCdResult >> 8);
    sbios_cd_store(console, kBiosArgs, 10);
    sbios_cd_store(console, kBiosArgs + 1, 0);
    sbios_cd_load_a(cpu, 10);
    sbios_spend(console, 30);
    sbios_jsr(console, kScsiReadSlow, 0xF094);
    return;
  }
  sbios_spend(console, 13);
  sbios_jsr(console, kScsiStatus, 0xF097);
}

void cd_sense_f094(Console* console) {
  sbios_spend(console, 7);
  sbios_jsr(console, kScsiStatus, 0xF097);
}

void cd_sense_f097(Console* console) {
  CpuState* cpu = &console->cpu;
  // The reply is used only after a good status. Byte 9 becomes the code that cd_error_e23a judges,
  // and byte 2 is kept beside it.
  if (cpu->a == 0) {
    sbios_cd_store(console, kBiosCdSense + 1, sbios_cd_load(console, kBiosCdResult + 2));
    sbios_cd_store(console, kBiosCdSense, sbios_cd_load(console, kBiosCdResult + 9));
  }
  // cd_error_e23a replaces this carry with its own decision, so it matters only to other callers.
  sbios_cd_set_carry(cpu, true);
  sbios_spend(console, 40);
  sbios_rts(console);
}
