// The coverage collector: which guest instructions ran, the control transfers
// between them and, for code running from RAM, where on the disc its bytes
// came from; written at exit as the coverage file.
#pragma once
#include <cstdint>

struct Console;
struct OriginMap;

constexpr uint64_t kCoverageExecutedBytes = 1u << 21;  // one bit per 24-bit code id
constexpr uint64_t kCoverageEdgeCapacity = 1048576;
constexpr uint64_t kCoverageOriginCapacity = 1048576;
constexpr uint64_t kCoverageRunCapacity = 4096;
constexpr uint32_t kCoverageNoOrigin = 0xFFFFFFFFu;

// CoverageState.full_reported: sets that already said they are full.
constexpr uint32_t kCoverageFullEdges = 1;
constexpr uint32_t kCoverageFullOrigins = 2;
constexpr uint32_t kCoverageFullRuns = 4;

struct CoverageState {
  uint8_t* executed;  // 2 MiB bit array: byte id >> 3, bit id & 7
  uint64_t* edges;
  uint64_t edge_capacity;
  uint64_t edge_count;
  uint64_t instructions;
  uint32_t current_id;
  uint8_t current_opcode;  // $FF for code in bank $FF
  int32_t interrupts_at_start;
  OriginMap* origin_map;
  uint64_t* origins;
  uint64_t origin_capacity;
  uint64_t origin_count;
  uint64_t from_disc;
  uint64_t without_origin;
  int32_t synthetic_bios;
  uint64_t* runs;
  uint64_t run_capacity;
  uint64_t run_count;
  int32_t run_start;
  int32_t run_length;
  int32_t run_origin;
  // A set that fills up keeps the keys it has and says so once on stderr.
  uint32_t full_reported;
};

// Code id of a logical address under the given MPRs: window << 21 | bank << 13 | offset.
inline uint32_t coverage_code_id(const uint8_t* mpr, uint16_t pc) {
  const uint32_t window = pc >> 13;
  return window << 21 | static_cast<uint32_t>(mpr[window]) << 13 | (pc & 0x1FFFu);
}

// Allocates the bit array and the three sets zero-filled with their
// capacities; null (nothing left allocated) when any allocation fails.
CoverageState* coverage_create();
// Frees the state, its tables and its origin map. Clear Console.coverage and
// Console.origin_map first.
void coverage_destroy(CoverageState* coverage);

// Per-instruction entry points (console_on_instruction phases 0 and 1).
void coverage_before(CoverageState* coverage, Console* console);
void coverage_after(CoverageState* coverage, Console* console);

void coverage_add_edge(CoverageState* coverage, char kind, uint32_t from_id, uint32_t to_id);
// 1 when the key was added; 0 when it was present or the set is half full.
int coverage_set_insert(uint64_t* table, uint64_t capacity, uint64_t* count, uint64_t key);
// Disc byte position of the instruction's first byte, or kCoverageNoOrigin.
uint32_t coverage_find_origin(OriginMap* map, Console* console, uint16_t pc, int length);
// Unsigned order of two 64-bit keys (-1, 0, 1), for qsort.
int coverage_compare_keys(const void* a, const void* b);
// Writes the coverage file (through a temporary file beside it, renamed over
// the old one). 0, or -1 when the file cannot be written.
int coverage_write(const CoverageState* coverage, const char* path, uint32_t rom_crc32);
