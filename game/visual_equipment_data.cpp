/*
 * Holds a pointer to the equipment table in use, not a copy, so an installed table must outlive
 * its use.
 */
#include "game/visual_equipment_data.h"

namespace {
const VisualEquipmentData* current_data = nullptr;
}

void equip_data_set(const VisualEquipmentData* data) { current_data = data; }

const VisualEquipmentData* equip_data_current() {
  return current_data != nullptr ? current_data : equip_data_product();
}

bool equip_data_complete(const VisualEquipmentData* d) {
  // Both counts must be positive as well, since they size the grid.
  return d != nullptr && d->art != nullptr && d->weapons != nullptr && d->armours != nullptr &&
         d->shields != nullptr && d->no_shield != nullptr && d->shield_kinds > 0 && d->shield_poses > 0 &&
         d->shield_columns != nullptr && d->letter_grid != nullptr;
}
