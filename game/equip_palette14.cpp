/*
 * Turns a finished cell in first-palette colours into the one for palette 14, in place. Colours
 * recognised as the hero's own move to the second palette through an index table, while equipment
 * colours are brightened by arithmetic. The lower rows are rebuilt before the upper ones are
 * converted, because they are made from upper rows that must still hold first-palette colours.
 */
#include "game/equip_compose.h"
#include "game/equipment_cache.h"

namespace {

constexpr int kRebuiltFirstRow = 24;
constexpr int kRebuildSources[7] = {22, 19, 17, 14, 11, 9, 6};

int channel_min7(int v) { return v > 7 ? 7 : v; }

int16_t grb(int g, int r, int b) {
  // Without the limit a sum past 7 would carry into the next channel.
  return static_cast<int16_t>(channel_min7(g) << 6 | channel_min7(r) << 3 | channel_min7(b));
}

// A colour lightened by its largest channel.
int16_t lighten(int16_t colour) {
  const int g = (colour >> 6) & 7;
  const int r = (colour >> 3) & 7;
  const int b = colour & 7;
  // Ties favour blue, then red. G 2, R 3, B 5 becomes 5, 4, 7; G 5, R 6, B 1 becomes 6, 7, 4, with
  // red held at 7.
  if (b >= g && b >= r) return grb(g + 3, r + 1, b + 2);
  if (r >= g) return grb(g + 1, r + 2, g >= 5 ? b + 3 : b);
  return grb(g + 2, r + 2, b + 1);
}

// The highest entry j in first..last of the first reference palette that the
// colour equals, when the colour is the outline colour or the reference
// colour of the pixel's class; 0 when none.
int reference_entry(const HeroArtSet* art, const HeroFrameRecord* frame, int p, int16_t colour, int last) {
  const uint16_t* palette = art->palettes[0];
  const int r = p / kHeroCellWidth;
  const int c = p % kHeroCellWidth;
  const uint8_t cls = (frame->blade_rows[r] >> c) & 1 ? kHeroClassBlade : (frame->classes[p] & 15);
  // A colour that equals some other class's entry does not count, so an equipment colour that
  // happens to be in the palette is still treated as equipment.
  bool match = colour == static_cast<int16_t>(palette[kHeroOutlineEntry] & 0x1FF) ||
               colour == static_cast<int16_t>(palette[cls] & 0x1FF);
  if (frame->variant_marker == 2) {
    match = match || colour == static_cast<int16_t>(palette[frame->alternate_classes[p] & 15] & 0x1FF);
  }
  if (!match) return 0;
  // Searching downwards settles duplicates: if entries 3 and 9 hold the same colour, the result is
  // 9.
  for (int j = last; j >= 1; --j) {
    if (colour == static_cast<int16_t>(palette[j] & 0x1FF)) return j;
  }
  return 0;
}

int16_t second_palette(const VisualEquipmentData* data, int table, int j) {
  return static_cast<int16_t>(data->art->palettes[1][data->second_palette_index[table][j] & 15] & 0x1FF);
}

}  // namespace

void equip_clear_masked_pixels(const VisualEquipmentData* data, const HeroFrameRecord* frame,
                               int16_t colours[kHeroCellPixels]) {
  const HeroArtSet* art = data->art;
  const int16_t outline = static_cast<int16_t>(art->palettes[0][kHeroOutlineEntry] & 0x1FF);
  for (int r = 0; r < kHeroClearRows; ++r) {
    for (int c = 0; c < kHeroCellWidth; ++c) {
      int16_t& colour = colours[r * kHeroCellWidth + c];
      // Other colours under the clear mask stay, so equipment drawn there is not lost.
      if (((frame->clear_rows[r] >> c) & 1) && colour == outline) colour = kEquipTransparent;
    }
  }

  for (int k = 0; k < 7; ++k) {
    const int source_row = kRebuildSources[k];
    for (int c = 0; c < kHeroCellWidth; ++c) {
      const int source = source_row * kHeroCellWidth + c;
      const int16_t colour = colours[source];
      int16_t& target = colours[(kRebuiltFirstRow + k) * kHeroCellWidth + c];
      if (colour == kEquipTransparent) {
        target = kEquipTransparent;
        continue;
      }
      // The class is looked up at the source pixel, where the colour comes from. Entry 15 is left
      // out of this search, so a colour found there alone is lightened.
      const int j = reference_entry(art, frame, source, colour, 14);
      target = j > 0 ? second_palette(data, 0, j) : lighten(colour);
    }
  }
  for (int c = 0; c < kHeroCellWidth; ++c) colours[31 * kHeroCellWidth + c] = kEquipTransparent;

  for (int p = 0; p < kHeroClearRows * kHeroCellWidth; ++p) {
    const int16_t colour = colours[p];
    if (colour == kEquipTransparent) continue;
    const int j = reference_entry(art, frame, p, colour, 15);
    if (j > 0) {
      colours[p] = second_palette(data, 1, j);
    } else {
      const int g = (colour >> 6) & 7;
      // Red and blue stay as they are: 0x0D1 (G 3, R 2, B 1) becomes 0x111.
      colours[p] = static_cast<int16_t>((colour & 0x3F) | channel_min7(g + 1) << 6);
    }
  }
}
