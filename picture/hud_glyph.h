// Where the HUD's text takes its 8 x 8 glyphs (the front end hands in its
// menu font): 1 with the character's rows, bit 7 leftmost, or 0 when it has
// none.
#pragma once
#include <cstdint>

using HudGlyphFn = int (*)(void* context, int character, uint8_t rows[8]);
