/*
 * Classifies what the game has done to one of the hero's palettes, so that replacement colours can
 * follow it. Colour 0 is left out of the comparisons, as it is transparent in sprites.
 */
#include <cstring>

#include "game/equip.h"
#include "game/fade_snapshot.h"

void equip_detect_palette_fade(const uint16_t reference_palette[16], const FadeSnapshot* fade, int32_t palette,
                               HeroPaletteFade* out) {
  std::memset(out, 0, sizeof *out);
  if (fade == nullptr || palette < 0 || palette > 15) return;
  // The sprite palettes fill the second half of the 512 colours, so palette 13 starts at 464.
  const int32_t first = 256 + 16 * palette;
  const uint16_t* colours = fade->palette + first;
  const FadeEntry* entries = fade->entries + first;
  bool unchanged = true;
  bool faded = fade->table_captured != 0;
  bool flat = true;
  for (int i = 1; i < 16; ++i) {
    const uint16_t colour = colours[i] & 0x1FF;
    unchanged = unchanged && colour == (reference_palette[i] & 0x1FF);
    flat = flat && colour == (colours[1] & 0x1FF);
    const FadeEntry& e = entries[i];
    faded = faded && e.valid && (e.base & 0x1FF) == (reference_palette[i] & 0x1FF) && e.level == entries[1].level &&
            e.steps == entries[1].steps;
  }
  // The order matters: an unchanged palette needs no table, and a fade that can be traced to the
  // reference wins over flat, even when all its colours have become equal.
  if (unchanged) {
    out->kind = kHeroFadeReference;
    for (int v = 0; v < 8; ++v) out->levels[v] = static_cast<uint8_t>(v);
  } else if (faded) {
    out->kind = kHeroFadeReference;
    for (int v = 0; v < 8; ++v) {
      out->levels[v] = static_cast<uint8_t>(equip_faded_level(fade->table, v, entries[1].level, entries[1].steps, 1));
    }
  } else if (flat) {
    out->kind = kHeroFadeFlat;
    out->flat_colour = static_cast<uint16_t>(colours[1] & 0x1FF);
  }
}
