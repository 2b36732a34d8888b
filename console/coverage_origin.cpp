/*
 * Carries disc origins through the console's memory: a read records its value and origin, and a
 * write passes an origin on to the RAM byte it changes. Block transfers take it from the last
 * read, other stores from the register noted in the map. An origin of 0 means none is known.
 */
#include "console/coverage_origin.h"

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/origin_map.h"

void coverage_note_read(Console* console, uint32_t phys, uint8_t value) {
  OriginMap* map = console->origin_map;
  map->last_read_valid = 1;
  map->last_read_value = value;
  int32_t index = origin_map_index(phys);
  if (index >= 0) {
    map->last_read_origin = map->byte_origin[index];
    return;
  }
  const uint32_t bank = (phys >> 13) & 0xFF;
  const uint32_t offset = phys & 0x1FFF;
  // The CD unit answers only $1800-$180F of its $1800-$1BFF range: the data
  // ports are $1801 and $1808 exactly.
  if (bank == 0xFF && console->cd_unit && (offset == 0x1801 || offset == 0x1808)) {
    map->last_read_origin = cdunit_data_origin(console->cd_unit);
    return;
  }
  map->last_read_origin = 0;
}

void coverage_note_write(Console* console, uint32_t phys, uint8_t value) {
  OriginMap* map = console->origin_map;
  int32_t index = origin_map_index(phys);
  if (index < 0) return;
  if (index < 0x10000 && !console->cd_unit) return;
  int32_t origin = 0;
  if (console->cpu.block_transfer) {
    if (map->last_read_valid && value == map->last_read_value) origin = map->last_read_origin;
  } else {
    int32_t r = map->store_register;
    // The value must match too, so a store of anything else gets origin 0, which replaces the
    // byte's old one.
    if (r >= 0 && r < 3 && value == map->register_value[r]) origin = map->register_origin[r];
  }
  map->byte_origin[index] = origin;
}
