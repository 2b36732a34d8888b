// The coverage file: a header, then the executed instructions, the edges, the
// RAM instructions' disc origins and the RAM runs, each in increasing order.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/coverage.h"
#include "console/file_io.h"
#include "console/origin_map.h"

namespace {

// The non-empty keys of a set, sorted; null (with *n 0) for an empty set, and
// *failed set when the copy cannot be allocated.
uint64_t* sorted_keys(const uint64_t* table, uint64_t capacity, uint64_t* n, bool* failed) {
  *n = 0;
  if (!table) return nullptr;
  // Zero marks an empty slot, so a key of 0 could not be told from one and would never reach the
  // file.
  uint64_t used = 0;
  for (uint64_t i = 0; i < capacity; ++i) used += table[i] != 0;
  // Returning here also keeps malloc from being asked for 0 bytes, where a null result would pass
  // for a shortage of memory.
  if (used == 0) return nullptr;
  uint64_t* keys = static_cast<uint64_t*>(std::malloc(used * sizeof(uint64_t)));
  if (!keys) {
    *failed = true;
    return nullptr;
  }
  for (uint64_t i = 0; i < capacity; ++i) {
    if (table[i] != 0) keys[(*n)++] = table[i];
  }
  std::qsort(keys, *n, sizeof(uint64_t), coverage_compare_keys);
  return keys;
}

// Splits a 24-bit id into bits 21-23, bits 13-20 and the low 13 bits, each after a space: 0xE03234
// prints as " 7 01 1234".
void put_id(FILE* f, uint32_t id) {
  std::fprintf(f, " %X %02X %04X", (id >> 21) & 7u, (id >> 13) & 0xFFu, id & 0x1FFFu);
}

// The key arrays must already be sorted, since they are written as they stand. Nothing is
// returned: the caller learns of a failed write from the stream's error state.
void write_body(FILE* f, const CoverageState* coverage, uint32_t rom_crc32, const uint64_t* edges, uint64_t edge_n,
                const uint64_t* origins, uint64_t origin_n, const uint64_t* runs, uint64_t run_n) {
  // The map decides the version and the two RAM summary lines, while the O and L lines below
  // depend on their own counts.
  const OriginMap* map = coverage->origin_map;
  std::fprintf(f, "# hollowmere coverage %s\n# rom-crc32 %08X\n# executed-instructions %llu\n", map ? "v2" : "v1",
               rom_crc32, static_cast<unsigned long long>(coverage->instructions));
  if (coverage->synthetic_bios) std::fputs("# synthetic-bios\n", f);
  if (map) {
    std::fprintf(f,
                 "# ram-instruction-origin %llu from disc, %llu without\n"
                 "# origin-bytes-checked %llu, differing from disc %llu\n",
                 static_cast<unsigned long long>(coverage->from_disc),
                 static_cast<unsigned long long>(coverage->without_origin),
                 static_cast<unsigned long long>(map->bytes_checked),
                 static_cast<unsigned long long>(map->bytes_differing));
  }
  if (coverage->executed) {
    for (uint32_t byte = 0; byte < kCoverageExecutedBytes; ++byte) {
      const uint8_t bits = coverage->executed[byte];
      if (bits == 0) continue;
      for (uint32_t bit = 0; bit < 8; ++bit) {
        if (!(bits & (1u << bit))) continue;
        std::fputc('X', f);
        // The bitmap needs no sorting, because walking it upwards gives rising ids: byte 0x10, bit
        // 3 is id 0x83.
        put_id(f, byte << 3 | bit);
        std::fputc('\n', f);
      }
    }
  }
  for (uint64_t i = 0; i < edge_n; ++i) {
    const uint64_t key = edges[i];
    // An edge key holds a character from bit 48 up, then two 24-bit ids, so numeric order sorts by
    // character, first id and second id.
    std::fprintf(f, "E %c", static_cast<char>(key >> 48));
    put_id(f, static_cast<uint32_t>(key >> 24) & 0xFFFFFFu);
    put_id(f, static_cast<uint32_t>(key) & 0xFFFFFFu);
    std::fputc('\n', f);
  }
  if (coverage->origin_count != 0) {
    for (uint64_t i = 0; i < origin_n; ++i) {
      const uint64_t key = origins[i];
      const uint32_t origin = static_cast<uint32_t>(key);
      std::fputc('O', f);
      // The upper half of the key is the id and the lower half its origin, so an id with several
      // origins gets adjacent lines.
      put_id(f, static_cast<uint32_t>(key >> 32));
      if (origin == kCoverageNoOrigin) std::fputs(" -\n", f);
      else std::fprintf(f, " %X\n", origin);
    }
  }
  if (coverage->run_count != 0) {
    for (uint64_t i = 0; i < run_n; ++i) {
      const uint64_t key = runs[i];
      // The run key packs three fields: bits 47 and up, the 17 bits from 30 to 46, and the low 30
      // bits.
      std::fprintf(f, "L %X %X %X\n", static_cast<unsigned>(key >> 47), static_cast<unsigned>((key >> 30) & 0x1FFFFu),
                   static_cast<unsigned>(key & 0x3FFFFFFFu));
    }
  }
}

}  // namespace

// Compares instead of subtracting, since a 64-bit difference cut down to int could lose its sign
// and misorder the keys.
int coverage_compare_keys(const void* a, const void* b) {
  uint64_t x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Returns 0 only once the new file has its final name, and -1 on every failure, null arguments
// included.
int coverage_write(const CoverageState* coverage, const char* path, uint32_t rom_crc32) {
  if (!coverage || !path) return -1;
  // Sorted copies first, so that a shortage of memory leaves the old file alone.
  bool failed = false;
  uint64_t edge_n = 0, origin_n = 0, run_n = 0;
  // An empty set also gives null, so only the flag tells failure; no call clears it, and one test
  // covers all three.
  uint64_t* edges = sorted_keys(coverage->edges, coverage->edge_capacity, &edge_n, &failed);
  uint64_t* origins = sorted_keys(coverage->origins, coverage->origin_capacity, &origin_n, &failed);
  uint64_t* runs = sorted_keys(coverage->runs, coverage->run_capacity, &run_n, &failed);
  int result = -1;
  if (failed) {
    std::fprintf(stderr, "No memory to sort the coverage for %s\n", path);
  } else {
    // Written beside the old file and renamed over it, so that a failed write
    // never leaves a half file where a whole one was.
    const std::string temp = std::string(path) + ".tmp";
    FILE* f = file_open_utf8(temp.c_str(), "w");
    if (f) {
      write_body(f, coverage, rom_crc32, edges, edge_n, origins, origin_n, runs, run_n);
      // Flushing first brings out errors still hidden in the buffer. The close is a separate
      // statement so that it happens even after a failed write, and before the rename or removal.
      const bool written = std::fflush(f) == 0 && !std::ferror(f);
      const bool closed = std::fclose(f) == 0;
      if (written && closed && std::rename(temp.c_str(), path) == 0) result = 0;
      else std::remove(temp.c_str());
    }
  }
  // Reached on every path after the sorting; free accepts the nulls of empty or failed sets.
  std::free(edges);
  std::free(origins);
  std::free(runs);
  return result;
}
