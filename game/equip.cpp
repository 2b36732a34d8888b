/*
 * Redraws the hero's sprite cell with the equipment he carries. equip_read_equipment takes the
 * item ids from work RAM and works out which art set is loaded; equip_hero_cell then recognises
 * the hero's frame in a SAT entry, composes that frame with the items and applies the current
 * palette fade. Composed cells are cached without the fade, so a fade step costs no new
 * composition. equip_cache_reset must run before the first equip_hero_cell, since it supplies the
 * data tables. A null result means the sprite is not replaced.
 */
#include "game/equip.h"

#include <cstring>

#include "console/cd_unit.h"
#include "console/console.h"
#include "game/equip_compose.h"

namespace {

// Set on every visible output pixel, so that black (0x8000) differs from a transparent pixel (0).
constexpr uint16_t kOutputShown = 0x8000;
constexpr uint32_t kVramEnd = 0x8000;

uint16_t equip_vram_word(const uint16_t* vram, uint32_t address) { return address < kVramEnd ? vram[address] : 0; }

// The hero frame for palette 14 from the animation byte 16..31.
int32_t equip_frame_from_animation(int32_t a) {
  static constexpr int32_t kStep[4] = {0, 1, 0, 2};
  // The low two bits pick the step, with 0 and 2 sharing a frame, and the next two a group of
  // three frames: 27 gives 2 + 3 x 2 = 8. Results run 0..11.
  return kStep[a & 3] + 3 * ((a >> 2) & 3);
}

// The variant the equipment asks for: armour over weapon over nothing.
int32_t equip_variant(const HeroEquipment* e) {
  if (e->armour != kNoEquipment) return 2;
  if (e->weapon != kNoEquipment) return 1;
  return 0;
}

// The whole equipment is compared because the variant alone is too coarse: two different weapons
// share variant 1, and a shield does not change it.
bool equip_same_key(const HeroEquipment& a, const HeroEquipment& b) {
  return a.weapon == b.weapon && a.armour == b.armour && a.shield == b.shield && a.art_set == b.art_set;
}

// The colour holds three 3-bit levels, blue lowest, then red, then green, and each goes through
// the same table. Colour 0x1FF with levels[7] = 3 becomes 0x80DB.
uint16_t equip_level_colour(uint16_t colour, const uint8_t levels[8]) {
  const uint16_t b = levels[colour & 7];
  const uint16_t r = levels[(colour >> 3) & 7];
  const uint16_t g = levels[(colour >> 6) & 7];
  return static_cast<uint16_t>(kOutputShown | ((g & 7) << 6) | ((r & 7) << 3) | (b & 7));
}

// The item record of an id in the art set's half of an item table; null for
// none and for an id or set past the tables.
template <typename Record>
const Record* equip_item(const Record* table, int32_t art_set, uint8_t id) {
  if (id == kNoEquipment || id >= kEquipItemsPerSet || art_set < 1 || art_set > 2) return nullptr;
  // Set 1 fills the first kEquipItemsPerSet records and set 2 the next ones.
  return &table[(art_set - 1) * kEquipItemsPerSet + id];
}

}  // namespace

int32_t equip_id_limit(int32_t art_set) {
  // Indexed by art set; set 0, meaning none recognised, accepts no id.
  static constexpr int32_t kLimits[3] = {0, 5, 6};
  return art_set >= 0 && art_set < 3 ? kLimits[art_set] : 0;
}

void equip_read_equipment(const Console* console, const VisualEquipmentData* data, HeroEquipment* out) {
  // art_set stays 0 on each early return below, and equip_hero_cell refuses equipment with set 0.
  std::memset(out, 0, sizeof *out);
  if (console->cd_unit == nullptr) return;
  const uint8_t* ram = console->work_ram;
  // The mask turns the address into an offset within the 8 KB of work RAM.
  out->weapon = ram[kEquipWeaponAddress & 0x1FFF];
  out->armour = ram[(kEquipWeaponAddress + 1) & 0x1FFF];
  out->shield = ram[(kEquipWeaponAddress + 2) & 0x1FFF];
  // An empty table has no references: nothing in CD RAM matches it, not even
  // zero bytes.
  if (!equip_data_complete(data)) return;
  const uint8_t* cd = console->cd_unit->cd_ram;
  if (cd[kEquipArtSetFlag] != 0) return;
  int32_t set = 0;
  for (int32_t s = 0; s < 2 && set == 0; ++s) {
    // The first reference whose three bytes match decides the set; no match leaves it 0.
    if (std::memcmp(cd + kEquipArtSetReference, data->references[s], 3) == 0) set = s + 1;
  }
  const int32_t limit = equip_id_limit(set);
  for (const uint8_t id : {out->weapon, out->armour, out->shield}) {
    // One id beyond the set's range rejects the whole equipment. The limit was read beforehand, so
    // clearing set does not change the test for the remaining ids.
    if (id != kNoEquipment && id >= limit) set = 0;
  }
  out->art_set = static_cast<uint8_t>(set);
}

// Levels are counted in 1/scale units so that a fade can move between table columns. The row is
// the colour value, the column the whole part of level, and the rest interpolates: scale 4 and
// level 10 give column 2 and remainder 2, so entries 1 and 3 yield 2 x 2 + 1 x 4 = 8, which is
// level 2. steps is added in the same units.
int32_t equip_faded_level(const uint8_t table[64], int32_t value, int32_t level, int32_t steps, int32_t scale) {
  if (scale < 1) scale = 1;
  const int32_t v = value < 0 ? 0 : (value > 7 ? 7 : value);
  const int32_t top = 7 * scale;
  const int32_t x = level < 0 ? 0 : (level > top ? top : level);
  const int32_t k = x / scale;
  int32_t a = v;
  int32_t b = v;
  if (k < 7) {
    a = table[8 * v + k];
    // Column 7 is the unfaded value itself, so the table's own last column is not read.
    b = k + 1 == 7 ? v : table[8 * v + k + 1];
  }
  const int32_t result = steps + (b - a) * (x % scale) + a * scale;
  return result < 0 ? 0 : (result > top ? top : result);
}

void equip_decode_cell(const uint16_t* vram, const uint16_t sat_entry[4], uint8_t out[kHeroCellPixels]) {
  // Bit 1 is cleared because a 32-high sprite starts on an even pair of cells; the lower half is
  // then pattern + 2.
  const uint32_t pattern = (static_cast<uint32_t>(sat_entry[2]) >> 1) & 0x3FD;
  for (uint32_t r = 0; r < static_cast<uint32_t>(kHeroCellHeight); ++r) {
    // Full-width addresses: the top patterns reach past the 32,768 words.
    const uint32_t address = 64 * (pattern + 2 * (r >> 4)) + (r & 15);
    const uint16_t p0 = equip_vram_word(vram, address);
    const uint16_t p1 = equip_vram_word(vram, address + 16);
    const uint16_t p2 = equip_vram_word(vram, address + 32);
    const uint16_t p3 = equip_vram_word(vram, address + 48);
    for (int c = 0; c < kHeroCellWidth; ++c) {
      const int bit = 15 - c;
      // The four planes lie 16 words apart and give bits 0..3 of the colour index. Flips are not
      // applied, so the result compares directly with the stored references.
      out[r * kHeroCellWidth + c] = static_cast<uint8_t>(((p0 >> bit) & 1) | ((p1 >> bit) & 1) << 1 |
                                                         ((p2 >> bit) & 1) << 2 | ((p3 >> bit) & 1) << 3);
    }
  }
}

// Works in layers on one cell, and the order matters: the class map is masked before colours are
// looked up from it, then shield, blade and armour each get the cell as the previous step left it,
// and the highlight goes on last.
void equip_compose_cell(const VisualEquipmentData* data, const HeroFrameRecord* frame, int32_t art_set,
                        const HeroEquipment* equipment, int32_t shield_pose, int16_t out[kHeroCellPixels]) {
  const uint16_t* palette = data->art->palettes[0];
  const WeaponRecord* weapon = equip_item(data->weapons, art_set, equipment->weapon);
  const ArmourRecord* armour = equip_item(data->armours, art_set, equipment->armour);
  const ShieldRecord* shield = equip_item(data->shields, art_set, equipment->shield);
  // An empty or out-of-range shield still goes through the class grid, with the record for no
  // shield.
  if (shield == nullptr) shield = data->no_shield;
  EquipCell cell;
  // The class map, with the blade wherever its row mask says so whatever
  // the map holds.
  for (int r = 0; r < kHeroCellHeight; ++r) {
    for (int c = 0; c < kHeroCellWidth; ++c) {
      const int p = r * kHeroCellWidth + c;
      // Bit 0 of a blade row is the leftmost column, the reverse of the order in video memory.
      cell.classes[p] = (frame->blade_rows[r] >> c) & 1 ? kHeroClassBlade : (frame->classes[p] & 15);
    }
  }
  equip_mask_cell(data, frame, armour != nullptr, &cell);
  for (int p = 0; p < kHeroCellPixels; ++p) {
    cell.colours[p] = cell.classes[p] == 0 ? kEquipTransparent : static_cast<int16_t>(palette[cell.classes[p]] & 0x1FF);
  }
  equip_apply_class_grid(data, shield, frame->shield_kind, shield_pose, &cell);
  equip_draw_blade(data, weapon, &cell);
  equip_dress_armour(data, armour, frame->shield_kind, &cell);
  int16_t* colours = cell.colours;
  // The highlight pass, from the frame's own map (the alternate one for
  // frames marked 2): the highlight and the outline pixels around it.
  const uint8_t* map = frame->variant_marker == 2 ? frame->alternate_classes : frame->classes;
  // Rows 5..13 keep r - 1 and r + 1 inside the cell, so only the column needs a bounds test below.
  for (int r = 5; r <= 13; ++r) {
    for (int c = 0; c < kHeroCellWidth; ++c) {
      if ((map[r * kHeroCellWidth + c] & 15) != kHeroClassHighlight) continue;
      colours[r * kHeroCellWidth + c] = static_cast<int16_t>(palette[kHeroHighlightEntry] & 0x1FF);
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int rr = r + dr;
          const int cc = c + dc;
          if ((dr == 0 && dc == 0) || cc < 0 || cc >= kHeroCellWidth) continue;
          const int q = rr * kHeroCellWidth + cc;
          // The test reads the frame's map, not the composed classes, so earlier layers and the
          // pixels just written do not affect which pixels are outlined.
          if ((map[q] & 15) == kHeroClassOutline) colours[q] = static_cast<int16_t>(palette[kHeroOutlineEntry] & 0x1FF);
        }
      }
    }
  }
  std::memcpy(out, colours, sizeof cell.colours);
}

void equip_cache_reset(EquipmentCache* cache, const VisualEquipmentData* data) {
  std::memset(cache, 0, sizeof *cache);
  // Only the pointer is kept, so the tables must outlive the cache.
  cache->data = data;
  for (EquipmentCacheEntry& e : cache->entries) {
    // No real record is negative, so an unused entry cannot match a lookup.
    e.frame = -1;
    e.palette14 = -1;
    std::memset(&e.key, 0xFF, sizeof e.key);
  }
}

const uint16_t* equip_hero_cell(EquipmentCache* cache, const HeroEquipment* equipment,
                                const HeroPaletteFade pair[2], const uint16_t* vram, const uint16_t sat_entry[4],
                                int32_t animation) {
  if (cache == nullptr || equipment == nullptr || !equip_data_complete(cache->data)) return nullptr;
  if (equipment->art_set < 1 || equipment->art_set > 2) return nullptr;
  const uint16_t attributes = sat_entry[3];
  const int32_t palette = attributes & 15;
  if (palette != kHeroPaletteFirst && palette != kHeroPaletteFirst + 1) return nullptr;
  // pair holds one fade for each of the two hero palettes, in palette order.
  const HeroPaletteFade& fade = pair[palette - kHeroPaletteFirst];
  if (fade.kind != kHeroFadeReference && fade.kind != kHeroFadeFlat) return nullptr;
  // 16 wide and 32 high only.
  if ((attributes & 0x0100) != 0 || ((attributes >> 12) & 3) != 1) return nullptr;
  const HeroArtSet* art = cache->data->art;
  const bool palette14 = palette == kHeroPaletteFirst + 1;
  int32_t hero_frame = -1;
  // The second hero palette takes its frame from the animation byte; the first is identified by
  // comparing the sprite's pixels with the references.
  if (palette14) {
    if (animation < 16 || animation > 31) return nullptr;
    hero_frame = equip_frame_from_animation(animation);
  } else {
    uint8_t cell[kHeroCellPixels];
    equip_decode_cell(vram, sat_entry, cell);
    for (int32_t f = 0; f < kHeroFrameRecords && hero_frame < 0; ++f) {
      // Records lie in groups of kHeroVariants per frame, so the division drops the variant the
      // game drew; the equipment chooses the variant afterwards.
      if (std::memcmp(cell, art->frames[f].reference, sizeof cell) == 0) hero_frame = f / kHeroVariants;
    }
    if (hero_frame < 0) return nullptr;
  }
  const int32_t record = kHeroVariants * hero_frame + equip_variant(equipment);
  // Part of the cache key, since the masked pixels are cleared only for this palette and the two
  // cells differ.
  const int32_t p14 = palette14 ? 1 : 0;

  EquipmentCacheEntry* entry = nullptr;
  for (EquipmentCacheEntry& e : cache->entries) {
    if (e.frame == record && e.palette14 == p14 && equip_same_key(e.key, *equipment)) entry = &e;
  }
  if (entry == nullptr) {
    // Entries are replaced in turn, regardless of how recently they were used.
    entry = &cache->entries[cache->next_entry];
    cache->next_entry = (cache->next_entry + 1) % kEquipCacheEntries;
    const HeroFrameRecord* frame = &art->frames[record];
    equip_compose_cell(cache->data, frame, equipment->art_set, equipment, frame->shield_pose, entry->colours);
    if (palette14) equip_clear_masked_pixels(cache->data, frame, entry->colours);
    entry->frame = record;
    entry->palette14 = p14;
    entry->key = *equipment;
    ++cache->compositions;
  }

  // The returned pointer is into this ring: its pixels stay until kEquipRingCells further cells
  // have been given out. Calls that return null use up none.
  uint16_t* out = cache->ring[cache->next_cell];
  cache->next_cell = (cache->next_cell + 1) % kEquipRingCells;
  ++cache->cells_given;
  const uint16_t flat = static_cast<uint16_t>(kOutputShown | (fade.flat_colour & 0x1FF));
  for (int p = 0; p < kHeroCellPixels; ++p) {
    const int16_t c = entry->colours[p];
    // Negative marks transparency; real colours are masked to 9 bits and so are never negative.
    if (c < 0) {
      out[p] = 0;
    } else {
      out[p] = fade.kind == kHeroFadeFlat ? flat : equip_level_colour(static_cast<uint16_t>(c), fade.levels);
    }
  }
  return out;
}
