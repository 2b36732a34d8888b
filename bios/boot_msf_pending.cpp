// Stand-in until the CD sector operations land: the BCD minute, second and
// frame at $2256-$2258 to the sector number at $20F8-$20FA, uncharged.
#include "bios/work_ram.h"
#include "console/console.h"
#include "console/cpu.h"

void sbios_msf_to_lba(Console* console) {
  CpuState* cpu = &console->cpu;
  auto bin = [](uint8_t b) { return static_cast<uint32_t>((b >> 4) * 10 + (b & 15)); };
  uint32_t m = bin(cpu_read(cpu, kBiosCdResult)), s = bin(cpu_read(cpu, kBiosCdResult + 1)),
           f = bin(cpu_read(cpu, kBiosCdResult + 2));
  uint32_t lba = (m * 60 + s) * 75 + f - 150;
  cpu_write(cpu, kBiosArgs, static_cast<uint8_t>(lba >> 16));
  cpu_write(cpu, kBiosArgs + 1, static_cast<uint8_t>(lba >> 8));
  cpu_write(cpu, kBiosArgs + 2, static_cast<uint8_t>(lba));
}
