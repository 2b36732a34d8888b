// The 8x8 one-colour glyphs of every text the program draws itself (options
// menu, launcher, overlays). Digits, A-Z, ":" and "/" come from the game's own
// font once a copy of it was accepted; built-in glyphs stand in until then and
// for all punctuation. The copy is taken from video memory, checked against
// the digest of the supported game's font, and kept in "menu_font.bin".
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int kMenuFontTiles = 40;
constexpr int kMenuFontTileBytes = 32;
constexpr int kMenuFontBytes = kMenuFontTiles * kMenuFontTileBytes;  // 1,280
constexpr int kMenuFontWords = kMenuFontBytes / 2;
constexpr int kMenuFontCursorTile = 39;
constexpr const char* kMenuFontFileName = "menu_font.bin";
// Where the copiers find the font in the game's video memory (word addresses):
// tiles 0..38, then the cursor tile.
constexpr uint16_t kMenuFontVramTiles = 0x1C10;
constexpr uint16_t kMenuFontVramCursor = 0x1F80;
constexpr int kMenuFontTileWords = kMenuFontTileBytes / 2;

struct MenuFont {
  uint8_t glyphs[kMenuFontBytes];  // 40 tiles in the video controller's planar format
  // 0 empty, 1 being written, 2 loaded. Readers look at glyphs only after an
  // acquire load of 2; the writer stores 2 with release after the copy.
  std::atomic<int32_t> state;
};

// The expected digest of the supported game's font, from its own data.
struct MenuFontDigest {
  uint32_t crc32;
  int32_t known;  // 0: this build has no reference value; no block is accepted
};

// The product's table (menufont_digest.cpp).
extern const MenuFontDigest kMenuFontDigest;

// 1 when the build knows the digest, so copies may be accepted.
int menufont_digest_known();

// 1 after copying the block into the glyphs when its CRC-32 equals the
// expected digest; 0 otherwise (nothing changes). Once a font is loaded its
// glyphs never change again: a further block with the same digest is
// answered 1 without being copied.
int menufont_accept(const uint8_t* block);

// Writes the 1,280 glyph bytes to path through a temporary file and a rename.
// 0 when written; -1 when no font is loaded or any step failed (no file is
// then made or changed).
int menufont_save(const char* path);

// 1 with the character's 8 rows (bit 7 leftmost) in rows, or 0 with all rows
// 0 when it has none (a space, for instance).
int menufont_find_glyph(int character, uint8_t rows[8]);

// The menu cursor's 8 rows from the game font's tile 39: 1 when a game font
// is loaded, else 0 with all rows 0.
int menufont_cursor_rows(uint8_t rows[8]);

// 1 once a game font was accepted.
int menufont_loaded();

// The block the copiers take from video memory: 624 words from $1C10 and 16
// from $1F80, each word low byte first.
void menufont_block_from_vram(const uint16_t* vram, uint8_t block[kMenuFontBytes]);

// Test seams (the product never calls them): forget the loaded font, and use
// digest in place of the product's table (known = 0 restores the table).
void menufont_reset_for_test();
void menufont_set_digest_for_test(uint32_t crc32, int known);
