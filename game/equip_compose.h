// The steps that dress a hero cell in its equipment, each over one
// EquipCell, in the order equip_compose_cell runs them: the masks, the
// shield, the blade, the armour and, for palette 14, the rebuild of the
// second palette's cell.
#pragma once
#include <cstdint>

#include "game/equip_cell.h"
#include "game/equip_items.h"
#include "game/visual_equipment_data.h"

// True for the classes that make up the hero's body under an armour.
bool equip_is_body_class(uint8_t cls);

// The frame masks, the armour masks (the frame masks within the shield
// kind's columns when an armour is worn) and, for shield kind 0, the
// armour pattern's anchor and the alternate classes under the armour.
// cell->classes must already hold the frame's class map.
void equip_mask_cell(const VisualEquipmentData* data, const HeroFrameRecord* frame, bool armour, EquipCell* cell);

// The shield's design on rows 13..23: letters from the letter grid of the
// kind and pose, shades by class, the extras and, for kinds 0 and 1, the
// widening and the side lines.
void equip_apply_class_grid(const VisualEquipmentData* data, const ShieldRecord* shield, int32_t kind,
                            int32_t pose, EquipCell* cell);

// The blade shortened to the weapon's length (none without a weapon) and
// coloured with its ramps, tip and guard.
void equip_draw_blade(const VisualEquipmentData* data, const WeaponRecord* weapon, EquipCell* cell);

// The armour: without one (null) the masked pixels take their class colours
// again; with one, the pattern at the anchor for shield kind 0 frames with
// pixels under the armour, else equip_recolour_cell.
void equip_dress_armour(const VisualEquipmentData* data, const ArmourRecord* armour, int32_t shield_kind,
                        EquipCell* cell);
void equip_draw_armour_pattern(const VisualEquipmentData* data, const ArmourRecord* armour, EquipCell* cell);
void equip_recolour_cell(const VisualEquipmentData* data, const ArmourRecord* armour, EquipCell* cell);

// Palette 14's cell: the clear masks, rows 24..30 rebuilt lighter from the
// rows above, row 31 cleared and rows 0..23 one green level up, with the
// reference colours moved to the second palette through the index tables.
void equip_clear_masked_pixels(const VisualEquipmentData* data, const HeroFrameRecord* frame,
                               int16_t colours[kHeroCellPixels]);
