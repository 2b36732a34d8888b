// The reward popups' small font: 3 x 5 glyphs, five rows of three bits each,
// bit 2 the left column.
#pragma once
#include <cstdint>

struct PopupGlyph {
  char character;
  uint8_t rows[5];
};

constexpr int kPopupFontGlyphs = 18;
constexpr int kPopupFontWidth = 3;
constexpr int kPopupFontHeight = 5;

constexpr PopupGlyph popup_font[kPopupFontGlyphs] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'+', {0, 2, 7, 2, 0}}, {'E', {7, 4, 6, 4, 7}},
    {'X', {5, 5, 2, 5, 5}}, {'P', {6, 5, 6, 4, 4}}, {'G', {7, 4, 5, 5, 7}}, {'O', {7, 5, 5, 5, 7}},
    {'L', {4, 4, 4, 4, 7}}, {'D', {6, 5, 5, 5, 6}},
};

// The glyph of a character, or null when the font has none.
inline const PopupGlyph* popup_font_find(char c) {
  for (const PopupGlyph& g : popup_font) {
    if (g.character == c) return &g;
  }
  return nullptr;
}
