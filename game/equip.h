// Visual equipment: the hero's 16 x 32 sprite cells redrawn with what he
// carries. The publisher records the equipment and the state of the hero's
// two palettes with each frame; the renderer asks equip_hero_cell for a
// replacement cell of every SAT entry of the hero.
#pragma once
#include <cstdint>

#include "game/equipment_cache.h"
#include "game/hero_equipment.h"
#include "game/hero_palette_fade.h"
#include "game/visual_equipment_data.h"

struct Console;
struct FadeSnapshot;

constexpr uint16_t kEquipWeaponAddress = 0x2C71;  // work RAM: weapon, armour, shield ids
constexpr uint32_t kEquipArtSetFlag = 0x4321;     // CD RAM: 0 when an art set may apply
constexpr uint32_t kEquipArtSetReference = 0x4322;  // CD RAM: the 3-byte reference
constexpr int kHeroPaletteFirst = 13;  // the hero's sprite palettes 13 and 14

// The id limits per art set (set 0 allows none); 255 is always allowed.
int32_t equip_id_limit(int32_t art_set);

// The frame's equipment: the ids from work RAM and the art set from CD RAM
// and the table's references, 0 when an id is past its set's limit or the
// table is incomplete; all four bytes 0 without a CD unit.
void equip_read_equipment(const Console* console, const VisualEquipmentData* data, HeroEquipment* out);

// The state of sprite palette 13 or 14 in a frame, against its reference
// palette: kind 1 unchanged or faded with the game's table, 2 flat, else 0.
void equip_detect_palette_fade(const uint16_t reference_palette[16], const FadeSnapshot* fade, int32_t palette,
                               HeroPaletteFade* out);

// Channel value v through the fade table at level and steps, in 1/scale
// levels: interpolated between the table's columns, clamped to 0..7 scale.
int32_t equip_faded_level(const uint8_t table[64], int32_t value, int32_t level, int32_t steps, int32_t scale);

// The 4-bit colours of a 16 x 32 sprite cell as VRAM holds it, row by row.
// Addresses at or past the end of VRAM read 0.
void equip_decode_cell(const uint16_t* vram, const uint16_t sat_entry[4], uint8_t out[kHeroCellPixels]);

// Composes one cell of a frame record for the equipment: 9-bit GRB colours
// or kEquipTransparent.
void equip_compose_cell(const VisualEquipmentData* data, const HeroFrameRecord* frame, int32_t art_set,
                        const HeroEquipment* equipment, int32_t shield_pose, int16_t out[kHeroCellPixels]);

// Empties the cache and gives it the art; every entry key becomes -1.
void equip_cache_reset(EquipmentCache* cache, const VisualEquipmentData* data);

// The replacement cell of one SAT entry of the hero (16 x 32 pixels: 0
// transparent, else bit 15 and a 9-bit colour), already faded, in the next
// cell of the ring; null when the entry gets none and is drawn as it is.
const uint16_t* equip_hero_cell(EquipmentCache* cache, const HeroEquipment* equipment,
                                const HeroPaletteFade pair[2], const uint16_t* vram, const uint16_t sat_entry[4],
                                int32_t animation);
