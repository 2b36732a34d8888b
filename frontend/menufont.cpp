#include "frontend/menufont.h"

#include <cstring>

#include "console/console_setup.h"
#include "frontend/file_replace.h"
#include "frontend/menufont_glyphs.h"

namespace {

constexpr int32_t kFontEmpty = 0;
constexpr int32_t kFontWriting = 1;
constexpr int32_t kFontLoaded = 2;
constexpr int kVramTileWords = (kMenuFontTiles - 1) * kMenuFontTileWords;  // 624

MenuFont g_font;
MenuFontDigest g_test_digest;  // used in place of the table when known

const MenuFontDigest& digest() { return g_test_digest.known ? g_test_digest : kMenuFontDigest; }

// The game font's tile for a character, or -1 when it has none. Tile 15 is
// not used: "D" is tile 16.
int tile_of(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c == ':') return 10;
  if (c == '/') return 11;
  if (c >= 'A' && c <= 'C') return 12 + (c - 'A');
  if (c >= 'D' && c <= 'Z') return 16 + (c - 'D');
  return -1;
}

// Any non-zero colour is ink: a row is the OR of its four planes.
void tile_rows(int tile, uint8_t rows[8]) {
  const uint8_t* t = g_font.glyphs + tile * kMenuFontTileBytes;
  for (int r = 0; r < 8; ++r) rows[r] = t[2 * r] | t[2 * r + 1] | t[16 + 2 * r] | t[17 + 2 * r];
}

bool builtin(const BuiltinGlyph* table, int count, int c, uint8_t rows[8]) {
  for (int i = 0; i < count; ++i) {
    if (table[i].character == c) {
      std::memcpy(rows, table[i].rows, 8);
      return true;
    }
  }
  return false;
}

}  // namespace

int menufont_digest_known() { return digest().known ? 1 : 0; }

int menufont_loaded() { return g_font.state.load(std::memory_order_acquire) == kFontLoaded ? 1 : 0; }

int menufont_accept(const uint8_t* block) {
  const MenuFontDigest& d = digest();
  if (!d.known || crc32(block, kMenuFontBytes) != d.crc32) return 0;
  int32_t expected = kFontEmpty;
  // Only the first accepted block is copied: readers on other threads may be
  // reading the glyphs of a loaded font, and another block of the same
  // digest brings nothing new.
  if (!g_font.state.compare_exchange_strong(expected, kFontWriting, std::memory_order_acquire)) return 1;
  std::memcpy(g_font.glyphs, block, kMenuFontBytes);
  g_font.state.store(kFontLoaded, std::memory_order_release);
  return 1;
}

int menufont_save(const char* path) {
  if (!menufont_loaded() || path == nullptr || path[0] == '\0') return -1;
  return file_replace_write_all(path, g_font.glyphs, kMenuFontBytes) == 0 ? 0 : -1;
}

int menufont_find_glyph(int character, uint8_t rows[8]) {
  int c = character;
  if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
  if (builtin(kPunctuationGlyphs, kPunctuationGlyphCount, c, rows)) return 1;
  const int tile = tile_of(c);
  if (tile >= 0 && menufont_loaded()) {
    tile_rows(tile, rows);
    return 1;
  }
  if (builtin(kFallbackGlyphs, kFallbackGlyphCount, c, rows)) return 1;
  std::memset(rows, 0, 8);
  return 0;
}

int menufont_cursor_rows(uint8_t rows[8]) {
  if (!menufont_loaded()) {
    std::memset(rows, 0, 8);
    return 0;
  }
  tile_rows(kMenuFontCursorTile, rows);
  return 1;
}

void menufont_block_from_vram(const uint16_t* vram, uint8_t block[kMenuFontBytes]) {
  for (int i = 0; i < kMenuFontWords; ++i) {
    const uint16_t word = i < kVramTileWords ? vram[kMenuFontVramTiles + i] : vram[kMenuFontVramCursor + i - kVramTileWords];
    block[2 * i] = static_cast<uint8_t>(word & 0xFF);
    block[2 * i + 1] = static_cast<uint8_t>(word >> 8);
  }
}

void menufont_reset_for_test() {
  std::memset(g_font.glyphs, 0, sizeof(g_font.glyphs));
  g_font.state.store(kFontEmpty);
}

void menufont_set_digest_for_test(uint32_t crc32_value, int known) {
  g_test_digest.crc32 = crc32_value;
  g_test_digest.known = known ? 1 : 0;
}
