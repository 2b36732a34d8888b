// The font service (ex_getfnt) and its built-in glyph table, and the
// conversions the routine and its tests share.
#pragma once
#include <cstdint>

constexpr int kBiosFontGlyphCount = 104;
constexpr int kBiosFontGlyphRows = 11;
constexpr int kBiosFontGlyphColumns = 7;
constexpr int kBiosFontCellBytes = 32;  // 16 rows of 16 bits, big-endian
constexpr int kBiosFontCellBytes12 = 24;  // the 12-dot mode writes rows 0-11 only

// One character: its Shift-JIS code and 11 rows of 7 pixels, top row and
// leftmost pixel first, "#" set and "." clear.
struct BiosFontGlyph {
  uint16_t code;
  char rows[kBiosFontGlyphRows][kBiosFontGlyphColumns + 1];
};

// In ascending code order (bios/font_data.cpp).
extern const BiosFontGlyph sbios_font_table[kBiosFontGlyphCount];

// The record of a Shift-JIS code, or null when the font has none.
const BiosFontGlyph* sbios_font_find(uint16_t code);
// The cell of a code in one mode (twelve_dot != 0: the 12-dot mode): 32
// bytes, rows big-endian; all zero for a code without a glyph.
void sbios_font_cell(uint16_t code, int twelve_dot, uint8_t cell[kBiosFontCellBytes]);
// Shift-JIS to JIS as the card converts it; false for a code it refuses.
bool sbios_font_to_jis(uint8_t high, uint8_t low, uint8_t* jis_high, uint8_t* jis_low);
// The cycle class of a code: what the card's validity and conversion path
// costs for it, refused codes included.
int32_t sbios_font_cycles(uint8_t high, uint8_t low);
