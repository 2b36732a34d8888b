// Visual equipment's art and item tables. Their values are derived from the
// supported game's hero sprites and equipment data, which this build does
// not have: the table is empty and the feature stays off.
#include "game/visual_equipment_data.h"

const VisualEquipmentData* equip_data_product() {
  static const VisualEquipmentData data = {};
  return &data;
}
