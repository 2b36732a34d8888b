/*
 * Helpers that build disc requests in guest memory through charged accesses: they clear and fill
 * the command buffer, save and restore the argument bytes, turn byte counts into sector counts and
 * disc times into sector numbers. Sector numbers are three bytes, high byte first, so additions
 * and shifts run from the highest address down with the carry passed along. The scratch bytes hold
 * the second operand of that arithmetic and the first argument bytes collect the sum in the time
 * conversion. Several helpers also leave A, X, Y or the flags set for the guest.
 */
#include "bios/cd_ops.h"

#include "bios/bios.h"
#include "bios/work_ram.h"
#include "console/console.h"
#include "console/cpu.h"
#include "console/io_map.h"

namespace {

// The last byte that gets cleared, not one past it.
constexpr uint16_t kCommandEnd = kBiosScsiCommand + 9;
constexpr uint16_t kScratchHigh = kBiosZpScratch;
constexpr uint16_t kScratchMid = kBiosZpScratch + 1;
constexpr uint16_t kScratchLow = kBiosZpScratch + 2;

inline void set_carry(CpuState* cpu, bool on) {
  cpu->p = static_cast<uint8_t>(on ? (cpu->p | kFlagC) : (cpu->p & ~kFlagC));
}

// ADC without decimal mode, flags as the instruction leaves them.
uint8_t add_with_carry(CpuState* cpu, uint8_t a, uint8_t m) {
  const int c = cpu->p & kFlagC;
  const int r = a + m + c;
  const uint8_t result = static_cast<uint8_t>(r);
  // V is set when both operands share a sign that the result lacks: $50 + $50 = $A0 sets V but not
  // C.
  cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagV | kFlagC)) | ((~(a ^ m) & (r ^ a)) & 0x80 ? kFlagV : 0) |
                                (r > 0xFF ? kFlagC : 0));
  cpu_set_nz(cpu, result);
  return result;
}

void set_scratch(Console* console, uint8_t high, uint8_t mid, uint8_t low) {
  sbios_cd_store(console, kScratchHigh, high);
  sbios_cd_store(console, kScratchMid, mid);
  sbios_cd_store(console, kScratchLow, low);
}

}  // namespace

// The value is taken before the charge, because charging advances the hardware.
uint8_t sbios_cd_load(Console* console, uint16_t logical) {
  const uint8_t value = cpu_read(&console->cpu, logical);
  sbios_charge_access(console, logical);
  return value;
}

void sbios_cd_store(Console* console, uint16_t logical, uint8_t value) {
  cpu_write(&console->cpu, logical, value);
  sbios_charge_access(console, logical);
}

// Clears bytes 9 down to 1; byte 0 of the command is left as it was. N and Z end up reflecting X,
// which is unchanged.
void sbios_cd_clear_command(Console* console) {
  for (uint16_t a = kCommandEnd; a > kBiosScsiCommand; --a) sbios_cd_store(console, a, 0);
  cpu_set_nz(&console->cpu, console->cpu.x);
}

// Copies all eight argument bytes, so a routine can overwrite them (sbios_cd_add_base changes
// bytes 4 to 6) and sbios_cd_restore_args can bring them back.
void sbios_cd_save_args(Console* console) {
  for (int i = 7; i >= 0; --i) {
    sbios_cd_store(console, static_cast<uint16_t>(kBiosCdArgSave + i),
                   sbios_cd_load(console, static_cast<uint16_t>(kBiosArgs + i)));
  }
  cpu_set_nz(&console->cpu, console->cpu.x);
}

void sbios_cd_restore_args(Console* console) {
  for (int i = 7; i >= 0; --i) {
    sbios_cd_store(console, static_cast<uint16_t>(kBiosArgs + i),
                   sbios_cd_load(console, static_cast<uint16_t>(kBiosCdArgSave + i)));
  }
  cpu_set_nz(&console->cpu, console->cpu.x);
}

// Adds the selected three-byte base to the sector number in argument bytes 4 to 6, in place, so a
// second call adds it again. Selector 1 gives Y = 3, the second base.
void sbios_cd_add_base(Console* console) {
  CpuState* cpu = &console->cpu;
  // Y is a byte register: a selector beyond 85 wraps, still inside work RAM.
  cpu->y = static_cast<uint8_t>(3 * sbios_cd_load(console, kBiosCdBaseSelect));
  // The carry travels between the bytes in the guest's P register, so it must start clear.
  set_carry(cpu, false);
  for (int i = 2; i >= 0; --i) {
    const uint16_t sector = static_cast<uint16_t>(kBiosArgs + 4 + i);
    const uint8_t base = sbios_cd_load(console, static_cast<uint16_t>(kBiosCdBases + i + cpu->y));
    cpu->a = add_with_carry(cpu, sbios_cd_load(console, sector), base);
    sbios_cd_store(console, sector, cpu->a);
  }
}

void sbios_cd_copy_sector(Console* console, uint8_t x, uint8_t y) {
  CpuState* cpu = &console->cpu;
  cpu->x = x;
  cpu->y = y;
  for (int i = 0; i < 3; ++i) {
    // The source offset wraps within the $2000 page: x = 4 reads $20FC-$20FE, and x = 8 reads from
    // $2000. The destination does not wrap.
    const uint16_t from = static_cast<uint16_t>(0x2000 | static_cast<uint8_t>(0xF8 + x + i));
    cpu->a = sbios_cd_load(console, from);
    sbios_cd_store(console, static_cast<uint16_t>(kBiosScsiCommand + y + i), cpu->a);
  }
  cpu_set_nz(cpu, cpu->a);
}

// Rounds a byte count, low byte first, up to 2048-byte sectors. $0900 gives (9 >> 3) + 1 = 2;
// $1000 is exact and gives 2 with the second byte set to 1. Zero counts as exact, with 0 sectors.
int32_t sbios_cd_count_sectors(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t low = sbios_cd_load(console, kBiosArgs);
  const uint8_t high = sbios_cd_load(console, kBiosArgs + 1);
  const bool whole = low == 0 && (high & 7) == 0;
  const uint8_t sectors = static_cast<uint8_t>((high >> 3) + (whole ? 0 : 1));
  sbios_cd_store(console, kBiosCdSectorCount, sectors);
  sbios_cd_store(console, kBiosCdSectorCount + 1, whole ? 1 : 0);
  cpu->a = whole ? 1 : 0;
  cpu_set_nz(cpu, cpu->a);
  // The result depends on the data: $0900 has one of the three bits set and a remainder, so 58 + 3
  // + 0 + 5 = 66.
  const int32_t set_bits = (high & 1) + ((high >> 1) & 1) + ((high >> 2) & 1);
  return 58 + 3 * set_bits + (low != 0 ? 3 : 0) + (whole ? 0 : 5);
}

// Writes only the data port, so the VDC register that takes the address must be selected
// beforehand.
void sbios_cd_vram_address(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu->a = 1;
  sbios_cd_store(console, kBiosCdVramFlag, 1);
  cpu->a = sbios_cd_load(console, kBiosArgs + 2);
  sbios_cd_store(console, kIoVdcDataLow, cpu->a);
  cpu->a = sbios_cd_load(console, kBiosArgs + 3);
  sbios_cd_store(console, kIoVdcDataHigh, cpu->a);
  cpu_set_nz(cpu, cpu->a);
}

// Carry clear means converted; carry set means a digit was above 9 and the value comes back
// unchanged. N and Z reflect X, not the result.
uint8_t sbios_bcd_to_binary(Console* console, uint8_t value) {
  CpuState* cpu = &console->cpu;
  const uint8_t tens = value >> 4;
  const uint8_t ones = value & 15;
  cpu_set_nz(cpu, cpu->x);
  if (tens > 9) {
    set_carry(cpu, true);
    return value;
  }
  // Ten times the tens digit is built as 8 + 2 times: $59 gives 40, then 50, then 59. This
  // overwrites the high scratch byte.
  sbios_cd_store(console, kScratchHigh, static_cast<uint8_t>(tens * 8));
  const uint8_t eight = sbios_cd_load(console, kScratchHigh);
  sbios_cd_store(console, kScratchHigh, static_cast<uint8_t>(eight + tens * 2));
  if (ones > 9) {
    set_carry(cpu, true);
    return value;
  }
  set_carry(cpu, false);
  return static_cast<uint8_t>(ones + sbios_cd_load(console, kScratchHigh));
}

// Doubles the scratch number; each byte's bit 7 enters the next higher byte, so $000080 becomes
// $000100. The bit shifted out of the top ends in C.
void sbios_shift_scratch24(Console* console) {
  CpuState* cpu = &console->cpu;
  int carry = 0;
  for (uint16_t a = kScratchLow; a >= kScratchHigh; --a) {
    const uint8_t v = sbios_cd_load(console, a);
    sbios_cd_store(console, a, static_cast<uint8_t>(v << 1 | carry));
    carry = v >> 7;
  }
  set_carry(cpu, carry != 0);
}

// Adds scratch to argument bytes 0 to 2, modulo 2^24; scratch itself is kept, so it can be shifted
// and added again.
void sbios_add_scratch24(Console* console) {
  CpuState* cpu = &console->cpu;
  set_carry(cpu, false);
  for (int i = 2; i >= 0; --i) {
    const uint16_t sum = static_cast<uint16_t>(kBiosArgs + i);
    const uint8_t add = sbios_cd_load(console, static_cast<uint16_t>(kScratchHigh + i));
    cpu->a = add_with_carry(cpu, sbios_cd_load(console, sum), add);
    sbios_cd_store(console, sum, cpu->a);
  }
}

void sbios_msf_to_lba(Console* console) {
  uint8_t msf[3];
  // All three conversions come before any scratch operand is loaded, since each one uses the high
  // scratch byte. The binary values replace the BCD ones in the result buffer, so a repeated call
  // would convert them twice.
  for (int i = 0; i < 3; ++i) {
    const uint16_t at = static_cast<uint16_t>(kBiosCdResult + i);
    msf[i] = sbios_bcd_to_binary(console, sbios_cd_load(console, at));
    sbios_cd_store(console, at, msf[i]);
  }
  for (int i = 0; i < 3; ++i) sbios_cd_store(console, static_cast<uint16_t>(kBiosArgs + i), 0);
  // 60M by shifts and adds.
  set_scratch(console, 0, 0, msf[0]);
  // The first doubling is not added; the loop then adds 4M + 8M + 16M + 32M = 60M.
  sbios_shift_scratch24(console);
  for (int i = 0; i < 4; ++i) {
    sbios_shift_scratch24(console);
    sbios_add_scratch24(console);
  }
  set_scratch(console, 0, 0, msf[1]);
  sbios_add_scratch24(console);
  // 75T, T = 60M + S.
  set_scratch(console, sbios_cd_load(console, kBiosArgs), sbios_cd_load(console, kBiosArgs + 1),
              sbios_cd_load(console, kBiosArgs + 2));
  // The sum already holds T, so the steps add 2T, 8T and 64T: 1 + 2 + 8 + 64 = 75.
  constexpr char kSteps[] = "sassasssa";
  for (const char* s = kSteps; *s; ++s) {
    if (*s == 's') {
      sbios_shift_scratch24(console);
    } else {
      sbios_add_scratch24(console);
    }
  }
  // F - 150 as a 24-bit two's-complement value.
  const uint8_t upper = msf[2] < 150 ? 0xFF : 0x00;
  // For 00:02:00, T = 2 gives $000096, and F = 0 gives $FFFF6A; their sum wraps to sector 0.
  set_scratch(console, upper, upper, static_cast<uint8_t>(msf[2] - 150));
  sbios_add_scratch24(console);
}
