/*
 * Packs a console's memories and CPU registers back to back into one heap buffer and returns a
 * single CRC-32 of it, so the order of the copies is part of the result. The console is only read,
 * and the buffer is freed before returning.
 */
#include "frontend/console_state.h"

#include <cstdlib>
#include <cstring>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"

uint32_t console_state_crc(const Console* console) {
  const size_t cd_bytes = console->cd_unit != nullptr ? kCdRamBytes : 0;
  const size_t size = sizeof(console->work_ram) + sizeof(console->vdc.vram) + sizeof(console->vce.palette) +
                      cd_bytes + 7;
  // One buffer and one CRC run: the console's CRC starts afresh each call.
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size));
  // Out of memory gives 0, a value a real CRC can also take.
  if (bytes == nullptr) return 0;
  uint8_t* at = bytes;
  std::memcpy(at, console->work_ram, sizeof(console->work_ram));
  at += sizeof(console->work_ram);
  std::memcpy(at, console->vdc.vram, sizeof(console->vdc.vram));
  at += sizeof(console->vdc.vram);
  std::memcpy(at, console->vce.palette, sizeof(console->vce.palette));
  at += sizeof(console->vce.palette);
  if (cd_bytes != 0) {
    std::memcpy(at, console->cd_unit->cd_ram, cd_bytes);
    at += cd_bytes;
  }
  const CpuState& cpu = console->cpu;
  // PC is split by hand, low byte first, so $E012 goes in as $12, $E0 on any host.
  const uint8_t registers[7] = {cpu.a, cpu.x, cpu.y, cpu.s, cpu.p, static_cast<uint8_t>(cpu.pc & 0xFF),
                                static_cast<uint8_t>(cpu.pc >> 8)};
  std::memcpy(at, registers, sizeof(registers));
  uint32_t crc = crc32(bytes, size);
  std::free(bytes);
  return crc;
}
