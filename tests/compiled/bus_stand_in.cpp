// Stand-in for the console bus's RAM reads until console/bus.h is merged
// here; weak, so that a real definition linked beside it wins.
#include <cstdint>

#include "console/cd_unit.h"
#include "console/console.h"

__attribute__((weak)) uint8_t bus_read(Console* console, uint32_t phys) {
  uint32_t bank = (phys >> 13) & 0xFF;
  uint32_t offset = phys & 0x1FFF;
  if (bank >= 0x80 && bank <= 0x87 && console->cd_unit) return console->cd_unit->cd_ram[((bank - 0x80) << 13) + offset];
  if (bank >= 0xF8 && bank <= 0xFB) return console->work_ram[offset];
  return 0xFF;
}
