#include "console/bios_services.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/cpu.h"
#include "console/origin_map.h"

void sbios_store_cd_byte(Console* console, uint16_t logical, uint8_t value) {
  CpuState* cpu = &console->cpu;
  const uint32_t phys = cpu_phys_addr(cpu, logical);
  const int32_t before = cpu->insn_cycles;
  cpu->write(cpu->ctx, phys, value);
  // A store that stalled (a VDC port) lets the CPU see the lines again after
  // the stall, not before it.
  if (cpu->insn_cycles != before) {
    cpu->sbios_irq_sample = cpu->irq_request;
    cpu->sbios_irq_sampled = 1;
  }
  // The write went through the bus like any other; the origin it recorded
  // there is replaced by the disc position the byte really came from.
  if (console->origin_map) {
    const int32_t index = origin_map_index(phys);
    if (index >= 0) {
      const uint32_t origin = console->cd_unit ? cdunit_data_origin(console->cd_unit) : 0;
      console->origin_map->byte_origin[index] = static_cast<int32_t>(origin);
    }
  }
}
