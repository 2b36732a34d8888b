/*
 * Equips a console with a ROM, a routine map and a CD unit, and takes them away again.
 * console_setup either builds a BIOS image and fills the map from record tables, or reads an image
 * file; both ways end in rom_load, which keeps a padded copy and has rom_map_pages aim the 128
 * banks into it. The disc and CD unit come last and are attached only once the cue sheet has
 * parsed. The CRC-32 here stamps the ROM and also serves console_digest.
 */
#include "console/console_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/bios_services.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/disc_image.h"
#include "console/file_io.h"

namespace {

// Slicing by eight: entries[0] is the classic byte table, entries[k] moves a
// byte k places further, so eight bytes go through in one step.
struct Crc32Table {
  uint32_t entries[8][256];
};

constexpr Crc32Table make_crc32_table() {
  Crc32Table table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Eight shifts take one byte through the reflected polynomial. For i = 128, seven plain shifts
    // leave 1 and the eighth gives 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    table.entries[0][i] = c;
  }
  for (int k = 1; k < 8; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t c = table.entries[k - 1][i];
      table.entries[k][i] = table.entries[0][c & 0xFF] ^ (c >> 8);
    }
  }
  return table;
}

constexpr Crc32Table kCrc32Table = make_crc32_table();

// Indexes routines by address minus 0xE000, so 0xE009 lands in slot 9; lower addresses are
// skipped. A zero ends the table, the resume points and the aliases. A later install overwrites an
// earlier one at the same address.
void install_table(BiosRoutineMap* map, const BiosRoutineRecord* table) {
  for (const BiosRoutineRecord* record = table; record->entry != 0; ++record) {
    if (record->entry >= 0xE000) map->routines[record->entry - 0xE000] = record->fn;
    for (const BiosResumePoint& point : record->resume) {
      if (point.address == 0) break;
      if (point.address >= 0xE000) map->routines[point.address - 0xE000] = point.fn;
    }
    if (record->aliases && record->aliases->addresses) {
      for (const uint16_t* a = record->aliases->addresses; *a != 0; ++a) {
        if (*a >= 0xE000) map->routines[*a - 0xE000] = record->fn;
      }
    }
  }
}

}  // namespace

// The inversion on entry undoes the one on exit, so a long input can be fed in pieces by passing
// each result back in, starting from 0.
uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t size) {
  const auto& t = kCrc32Table.entries;
  uint32_t c = crc ^ 0xFFFFFFFFu;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    // Only the first four bytes mix with the running value. Byte 0 has seven more behind it in the
    // step, hence t[7], down to t[0] for the last. Building the word by shifts keeps the result
    // independent of host byte order.
    const uint32_t low = c ^ (static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
                              static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24);
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
        t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]];
  }
  // Takes the last 0 to 7 bytes; a 20-byte input makes two steps of eight and leaves four.
  for (; i < size; ++i) c = t[0][(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t crc32(const uint8_t* bytes, size_t size) { return crc32_update(0, bytes, size); }

void rom_map_pages(Console* console) {
  const uint64_t pages = (console->rom_size + kRomPageSize - 1) / kRomPageSize;
  for (uint32_t b = 0; b < 0x80; ++b) {
    uint64_t page;
    // Three sizes are split between the lower and upper 64 banks instead of repeating evenly. With
    // 48 pages, bank 0x25 shows page 5 and bank 0x53 page 0x23; with 64 pages, bank 0x45 shows
    // page 0x25. Other sizes wrap, so with 32 pages bank 0x25 is page 5.
    if (pages == 48) page = b < 0x40 ? (b & 0x1F) : 0x20 + (b & 0x0F);
    else if (pages == 64) page = b < 0x40 ? (b & 0x3F) : 0x20 + (b & 0x1F);
    else if (pages == 96) page = b < 0x40 ? (b & 0x3F) : 0x40 + (b & 0x1F);
    else page = pages ? b % pages : 0;
    console->rom_pages[b] = pages ? console->rom + page * kRomPageSize : nullptr;
  }
}

int rom_load(Console* console, const uint8_t* bytes, uint64_t size) {
  // A header is recognised only by the size's remainder. A file that is nothing but a header
  // shrinks to 0 and is refused below.
  if (size % kRomPageSize == kRomHeaderSize) {
    bytes += kRomHeaderSize;
    size -= kRomHeaderSize;
  }
  if (size == 0 || size > kRomMaxSize) return -1;
  const uint64_t rounded = (size + kRomPageSize - 1) / kRomPageSize * kRomPageSize;
  // The new buffer comes first, so a failed load leaves the console as it was.
  uint8_t* rom = static_cast<uint8_t*>(std::malloc(rounded));
  if (!rom) return -1;
  // The 0xFF filling makes a partial last page readable to its end; rom_size and the CRC still
  // cover only the real bytes.
  std::memset(rom, 0xFF, rounded);
  std::memcpy(rom, bytes, size);
  std::free(console->rom);
  console->rom = rom;
  console->rom_size = size;
  console->rom_crc32 = crc32(bytes, size);
  rom_map_pages(console);
  return 0;
}

int rom_load_file(Console* console, const char* path) {
  FILE* file = file_open_utf8(path, "rb");
  if (!file) return -1;
  if (fseeko(file, 0, SEEK_END) != 0) {
    std::fclose(file);
    return -1;
  }
  off_t size = ftello(file);
  // The size is checked before anything is read: an oversized file is refused
  // without reading it.
  const uint64_t limit = kRomMaxSize + kRomHeaderSize;
  // This limit allows for a header; rom_load makes the exact check once the header is off.
  if (size <= 0 || static_cast<uint64_t>(size) > limit || fseeko(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return -1;
  }
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
  if (!bytes) {
    std::fclose(file);
    return -1;
  }
  size_t got = std::fread(bytes, 1, static_cast<size_t>(size), file);
  std::fclose(file);
  if (got != static_cast<size_t>(size)) {
    std::free(bytes);
    return -1;
  }
  int result = rom_load(console, bytes, static_cast<uint64_t>(size));
  std::free(bytes);
  return result;
}

// Returns -1 on failure. If the CD part fails, the ROM and routine map are already attached and
// remain for console_teardown to free.
int console_setup(Console* console, const char* bios_path, const char* cue_path) {
  if (!bios_path) {
    uint8_t* image = static_cast<uint8_t*>(std::malloc(kBiosRomSize));
    BiosRoutineMap* map = static_cast<BiosRoutineMap*>(std::calloc(1, sizeof(BiosRoutineMap)));
    if (!image || !map) {
      std::free(image);
      std::free(map);
      return -1;
    }
    sbios_build_rom(image);
    int loaded = rom_load(console, image, kBiosRomSize);
    std::free(image);
    if (loaded != 0) {
      std::free(map);
      return -1;
    }
    for (const BiosRoutineRecord* const* table = sbios_module_list; *table; ++table) install_table(map, *table);
    map->active = 1;
    // Installed last, so a boot routine wins over a module's at the same address.
    install_table(map, sbios_boot_table);
    console->sbios_table = map;
    console->sbios_table_owned = 1;
  } else if (rom_load_file(console, bios_path) != 0) {
    std::fprintf(stderr, "could not load the BIOS %s\n", bios_path);
    return -1;
  }

  DiscImage* disc = static_cast<DiscImage*>(std::calloc(1, sizeof(DiscImage)));
  CdUnit* cd = static_cast<CdUnit*>(std::calloc(1, sizeof(CdUnit)));
  if (!disc || !cd) {
    std::fprintf(stderr, "could not open the CD %s: %s\n", cue_path, "out of memory");
    std::free(disc);
    std::free(cd);
    return -1;
  }
  if (cue_parse(disc, cue_path) != 0) {
    // The error text belongs to the disc, so it is printed before the disc is closed and freed.
    std::fprintf(stderr, "could not open the CD %s: %s\n", cue_path, disc->error);
    disc_close(disc);
    std::free(disc);
    std::free(cd);
    return -1;
  }
  cdunit_prepare(cd, disc, console);
  console->cd_unit = cd;
  console->disc = disc;
  return 0;
}

void console_teardown(Console* console) {
  std::free(console->rom);
  console->rom = nullptr;
  console->rom_size = 0;
  for (uint8_t*& page : console->rom_pages) page = nullptr;
  if (console->disc) {
    disc_close(console->disc);
    std::free(console->disc);
    console->disc = nullptr;
  }
  std::free(console->cd_unit);
  console->cd_unit = nullptr;
  // Only a map that console_setup allocated is freed here. Clearing each pointer leaves a second
  // call nothing to free.
  if (console->sbios_table_owned) {
    std::free(console->sbios_table);
    console->sbios_table = nullptr;
    console->sbios_table_owned = 0;
  }
}
