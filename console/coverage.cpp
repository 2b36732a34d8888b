/*
 * Turns each traced guest instruction into a bit for its code id and 64-bit keys in hash sets of
 * edges, disc origins and RAM runs. coverage_before runs ahead of the instruction and leaves its
 * id, opcode and interrupt count in CoverageState; coverage_after must follow for that same
 * instruction, because it builds its edges from them. With a CD unit, an OriginMap shared with the
 * console also ties RAM bytes and registers to disc positions, held plus one so that 0 means
 * unknown.
 */
#include "console/coverage.h"

#include <cstdio>
#include <cstdlib>

#include "console/bios_services.h"
#include "console/bus.h"
#include "console/console.h"
#include "console/cpu_tables.h"
#include "console/disc_image.h"
#include "console/origin_map.h"

namespace {

// Register an opcode stores or pushes (0 A, 1 X, 2 Y, -1 none), and the one it
// loads or pulls.
struct RegisterTables {
  int8_t store[256];
  int8_t load[256];
};

constexpr RegisterTables make_register_tables() {
  RegisterTables t{};
  // Zero-filled entries would mean register A, so every opcode is set to -1 before the lists below
  // fill in theirs.
  for (int i = 0; i < 256; ++i) {
    t.store[i] = -1;
    t.load[i] = -1;
  }
  for (int op : {0x48, 0x85, 0x95, 0x92, 0x81, 0x91, 0x8D, 0x9D, 0x99}) t.store[op] = 0;
  for (int op : {0xDA, 0x86, 0x8E, 0x96}) t.store[op] = 1;
  for (int op : {0x5A, 0x84, 0x8C, 0x94}) t.store[op] = 2;
  // Immediate loads and pulls count as loads. Arithmetic that changes A is not listed:
  // coverage_after notices the changed value and drops the origin.
  for (int op : {0x68, 0xA9, 0xA5, 0xB5, 0xB2, 0xA1, 0xB1, 0xAD, 0xBD, 0xB9}) t.load[op] = 0;
  for (int op : {0xA2, 0xA6, 0xAE, 0xB6, 0xBE, 0xFA}) t.load[op] = 1;
  for (int op : {0xA0, 0xA4, 0xAC, 0xB4, 0xBC, 0x7A}) t.load[op] = 2;
  return t;
}

constexpr RegisterTables kRegisterTables = make_register_tables();

// Edge kind letter of an opcode that transfers control, or 0.
constexpr char edge_kind(uint8_t opcode) {
  // Conditional branches and BRA fall to the default and leave no edge, while BSR (0x44) shares
  // 'C' with JSR (0x20). The letters 'I' and 'S' come from coverage_after and coverage_before
  // instead.
  switch (opcode) {
    case 0x00: return 'K';
    case 0x20:
    case 0x44: return 'C';
    case 0x40: return 'T';
    case 0x4C: return 'J';
    case 0x60: return 'R';
    case 0x6C:
    case 0x7C: return 'N';
    default: return 0;
  }
}

// Exclusive ends of the two areas in origin map indexes: CD RAM is 0 to 0xFFFF, work RAM 0x10000
// to 0x11FFF.
constexpr int32_t kCdRamArea = 0x10000;
constexpr int32_t kWorkRamArea = 0x12000;

enum InsertResult { kInsertPresent = 0, kInsertAdded = 1, kInsertDropped = 2 };

// Open addressing with linear probing. The capacity must be a power of two for the mask to work,
// and keys must not be 0, which marks an empty slot. Nothing is removed, so probe chains stay
// intact.
InsertResult set_insert(uint64_t* table, uint64_t capacity, uint64_t* count, uint64_t key) {
  if (!table || capacity < 2) return kInsertDropped;
  uint64_t h = key ^ (key >> 33);
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  const uint64_t mask = capacity - 1;
  // Never more than half full, so an empty slot always ends the probe.
  for (uint64_t slot = h & mask;; slot = (slot + 1) & mask) {
    if (table[slot] == key) return kInsertPresent;
    if (table[slot] == 0) {
      // With 4,096 slots the 2,047th key is still added (2047 < 2048) and the next new one is
      // dropped. Keys already in the table are found either way.
      if (*count + 1 < capacity / 2) {
        table[slot] = key;
        *count += 1;
        return kInsertAdded;
      }
      return kInsertDropped;
    }
  }
}

// Each table has its own bit in full_reported, so one filling up does not silence the message for
// another.
void report_full(CoverageState* coverage, uint32_t which, const char* what) {
  if (coverage->full_reported & which) return;
  coverage->full_reported |= which;
  std::fprintf(stderr, "Coverage: the %s table is full; further ones are not recorded.\n", what);
}

void insert_reported(CoverageState* coverage, uint64_t* table, uint64_t capacity, uint64_t* count, uint64_t key,
                     uint32_t which, const char* what) {
  if (set_insert(table, capacity, count, key) == kInsertDropped) report_full(coverage, which, what);
}

void create_origin_map(CoverageState* coverage, Console* console) {
  OriginMap* map = static_cast<OriginMap*>(std::calloc(1, sizeof(OriginMap)));
  if (!map) return;  // tried again at the next instruction
  // calloc leaves 0 here, which would name register A.
  map->store_register = -1;
  coverage->origin_map = map;
  // The console only borrows the pointer; coverage_destroy frees the map.
  console->origin_map = map;
  coverage->synthetic_bios = console->sbios_table && console->sbios_table->active ? 1 : 0;
}

// The RAM run around index: consecutive disc positions on both sides, within
// its own area (CD RAM or work RAM).
void note_run(CoverageState* coverage, const OriginMap* map, int32_t index) {
  // Origins are compared as unsigned 32-bit numbers, so that no value the
  // drive hands over can overflow the arithmetic.
  const uint32_t* o = reinterpret_cast<const uint32_t*>(map->byte_origin);
  const uint32_t run_origin = static_cast<uint32_t>(coverage->run_origin);
  // Shortcut for code that stays in the run noted last: this byte and the run's first byte must
  // still carry the origins that run gives them. With run_start 0x100 and run_origin 5000, index
  // 0x103 must hold 5004.
  if (coverage->run_length != 0 && index >= coverage->run_start &&
      index < coverage->run_start + coverage->run_length &&
      o[index] - run_origin - 1 == static_cast<uint32_t>(index - coverage->run_start) &&
      o[coverage->run_start] == run_origin + 1) {
    return;
  }
  const int32_t area_start = index < kCdRamArea ? 0 : kCdRamArea;
  const int32_t area_end = index < kCdRamArea ? kCdRamArea : kWorkRamArea;
  // The origin at index must not be 0; coverage_before calls this only after coverage_find_origin
  // has succeeded. The scans stop at 0 as well as at a break in sequence, so unknown bytes never
  // join a run.
  int32_t i = index;
  while (i > area_start && o[i - 1] != 0 && o[i - 1] == o[i] - 1) --i;
  int32_t j = index + 1;
  while (j < area_end && o[j] != 0 && o[j] == o[j - 1] + 1) ++j;
  coverage->run_start = i;
  coverage->run_length = j - i;
  coverage->run_origin = static_cast<int32_t>(o[i] - 1);
  // Start takes the top 17 bits (below 0x12000), length the next 17 (at most 0x10000) and the disc
  // position the low 30. A run that has grown or moved therefore makes a new key, and the length
  // of at least 1 keeps the key from being 0.
  const uint64_t key = static_cast<uint64_t>(i) << 47 | static_cast<uint64_t>(j - i) << 30 |
                       (static_cast<uint32_t>(coverage->run_origin) & 0x3FFFFFFFu);
  insert_reported(coverage, coverage->runs, coverage->run_capacity, &coverage->run_count, key, kCoverageFullRuns,
                  "RAM run");
}

}  // namespace

CoverageState* coverage_create() {
  CoverageState* coverage = static_cast<CoverageState*>(std::calloc(1, sizeof(CoverageState)));
  if (!coverage) return nullptr;
  coverage->executed = static_cast<uint8_t*>(std::calloc(kCoverageExecutedBytes, 1));
  coverage->edges = static_cast<uint64_t*>(std::calloc(kCoverageEdgeCapacity, sizeof(uint64_t)));
  coverage->origins = static_cast<uint64_t*>(std::calloc(kCoverageOriginCapacity, sizeof(uint64_t)));
  coverage->runs = static_cast<uint64_t*>(std::calloc(kCoverageRunCapacity, sizeof(uint64_t)));
  if (!coverage->executed || !coverage->edges || !coverage->origins || !coverage->runs) {
    // The state came zero-filled, so tables that were not allocated are null and freeing them does
    // nothing.
    coverage_destroy(coverage);
    return nullptr;
  }
  coverage->edge_capacity = kCoverageEdgeCapacity;
  coverage->origin_capacity = kCoverageOriginCapacity;
  coverage->run_capacity = kCoverageRunCapacity;
  return coverage;
}

void coverage_destroy(CoverageState* coverage) {
  if (!coverage) return;
  std::free(coverage->executed);
  std::free(coverage->edges);
  std::free(coverage->origins);
  std::free(coverage->runs);
  std::free(coverage->origin_map);
  std::free(coverage);
}

int coverage_set_insert(uint64_t* table, uint64_t capacity, uint64_t* count, uint64_t key) {
  return set_insert(table, capacity, count, key) == kInsertAdded ? 1 : 0;
}

void coverage_add_edge(CoverageState* coverage, char kind, uint32_t from_id, uint32_t to_id) {
  // Kind sits above two 24-bit ids, so repeats of one transfer collapse into one key, and the kind
  // letter keeps it from being 0.
  const uint64_t key = static_cast<uint64_t>(static_cast<uint8_t>(kind)) << 48 |
                       static_cast<uint64_t>(from_id & 0xFFFFFFu) << 24 | (to_id & 0xFFFFFFu);
  insert_reported(coverage, coverage->edges, coverage->edge_capacity, &coverage->edge_count, key, kCoverageFullEdges,
                  "edge");
}

// Works in two passes: the recorded origins must be consecutive over the whole instruction, then
// each RAM byte must equal the disc byte it is said to come from. The second pass catches RAM that
// no longer matches its record.
uint32_t coverage_find_origin(OriginMap* map, Console* console, uint16_t pc, int length) {
  const uint8_t* mpr = console->cpu.mpr;
  // Mapped byte by byte, since an instruction may cross into a page with another bank.
  auto phys = [mpr](uint16_t logical) {
    return static_cast<uint32_t>(mpr[logical >> 13]) << 13 | (logical & 0x1FFFu);
  };
  const int32_t first = origin_map_index(phys(pc));
  if (first < 0) return kCoverageNoOrigin;
  const uint32_t o = static_cast<uint32_t>(map->byte_origin[first]);
  if (o == 0) return kCoverageNoOrigin;
  for (int i = 1; i < length; ++i) {
    const int32_t index = origin_map_index(phys(static_cast<uint16_t>(pc + i)));
    if (index < 0 || static_cast<uint32_t>(map->byte_origin[index]) != o + static_cast<uint32_t>(i)) {
      return kCoverageNoOrigin;
    }
  }
  for (int i = 0; i < length; ++i) {
    // Disc position 0x1803 is sector 3, byte 3, with 2,048 bytes to a sector. The sector is kept
    // in the map, so instructions from the same one need no further disc read.
    const uint32_t d = o - 1 + static_cast<uint32_t>(i);
    const int32_t sector = static_cast<int32_t>(d >> 11);
    if (!map->cached_sector_valid || map->cached_sector != sector) {
      const int ok = console->disc && disc_read_sector(console->disc, d >> 11, map->sector) == 0;
      map->cached_sector = sector;
      map->cached_sector_valid = ok ? 1 : 0;
    }
    const uint8_t guest = bus_read(console, phys(static_cast<uint16_t>(pc + i)));
    map->bytes_checked += 1;
    // A sector that could not be read counts as a difference too.
    if (!map->cached_sector_valid || map->sector[d & 0x7FF] != guest) {
      map->bytes_differing += 1;
      return kCoverageNoOrigin;
    }
  }
  return o - 1;
}

void coverage_before(CoverageState* coverage, Console* console) {
  const CpuState* cpu = &console->cpu;
  const uint16_t pc = cpu->pc;
  const uint32_t id = coverage_code_id(cpu->mpr, pc);
  coverage->current_id = id;
  coverage->executed[id >> 3] |= static_cast<uint8_t>(1u << (id & 7));
  const uint32_t bank = cpu->mpr[pc >> 13];
  const uint32_t phys = bank << 13 | (pc & 0x1FFFu);
  // Reading the I/O page would touch its registers.
  const uint8_t opcode = bank == 0xFF ? 0xFF : bus_read(console, phys);
  coverage->current_opcode = opcode;
  coverage->interrupts_at_start = cpu->interrupts_taken;

  if (console->cd_unit) {
    if (!coverage->origin_map) create_origin_map(coverage, console);
    OriginMap* map = coverage->origin_map;
    if (map) {
      const int32_t index = origin_map_index(phys);
      if (index >= 0) {
        const uint32_t origin = coverage_find_origin(map, console, pc, kInstructionLength[opcode]);
        if (origin == kCoverageNoOrigin) {
          coverage->without_origin += 1;
        } else {
          coverage->from_disc += 1;
          note_run(coverage, map, index);
        }
        // Recorded with or without an origin, kCoverageNoOrigin filling the low half in the latter
        // case. One code id can have several keys, one for each disc position whose code ran
        // there.
        insert_reported(coverage, coverage->origins, coverage->origin_capacity, &coverage->origin_count,
                        static_cast<uint64_t>(id) << 32 | origin, kCoverageFullOrigins, "origin");
      }
      map->opcode = opcode;
      map->store_register = kRegisterTables.store[opcode];
      // Cleared so that coverage_after does not credit a load with an earlier instruction's read.
      map->last_read_valid = 0;
    }
  }

  // From offset 0x1FFA a seven-byte block transfer would reach the next page. The edge keeps which
  // bank was mapped there: for pc 0x5FFC it leads to 0x6000, and from the last page it wraps to 0.
  if ((pc & 0x1FFF) >= 0x1FFA) {
    const uint16_t next = static_cast<uint16_t>(((pc | 0x1FFFu) + 1) & 0xFFFFu);
    coverage_add_edge(coverage, 'S', id, coverage_code_id(cpu->mpr, next));
  }
  coverage->instructions += 1;
}

void coverage_after(CoverageState* coverage, Console* console) {
  const CpuState* cpu = &console->cpu;
  const bool interrupted = cpu->interrupts_taken != coverage->interrupts_at_start;
  // An interrupt taken within the step has already moved pc to its handler, so the instruction's
  // own target is the saved pc. Such a step can add two edges, its own and an 'I' edge to the
  // handler.
  const uint16_t target = interrupted ? cpu->pc_before_interrupt : cpu->pc;
  const uint8_t opcode = coverage->current_opcode;
  const char kind = edge_kind(opcode);
  if (kind) coverage_add_edge(coverage, kind, coverage->current_id, coverage_code_id(cpu->mpr, target));
  if (interrupted) coverage_add_edge(coverage, 'I', coverage->current_id, coverage_code_id(cpu->mpr, cpu->pc));

  OriginMap* map = coverage->origin_map;
  if (!map) return;
  const uint8_t now[3] = {cpu->a, cpu->x, cpu->y};
  const int load = kRegisterTables.load[opcode];
  if (load >= 0) {
    // A load without a recorded read gets origin 0 rather than keeping the register's old one.
    map->register_origin[load] = map->last_read_valid ? map->last_read_origin : 0;
    map->register_value[load] = now[load];
  }
  // Transfers move the records as they were before this instruction.
  const uint8_t value[3] = {map->register_value[0], map->register_value[1], map->register_value[2]};
  const int32_t origin[3] = {map->register_origin[0], map->register_origin[1], map->register_origin[2]};
  auto move = [map, &value, &origin](int to, int from) {
    map->register_value[to] = value[from];
    map->register_origin[to] = origin[from];
  };
  switch (opcode) {
    // Both moves read the copies taken above, so the swap needs no temporary.
    case 0x02: move(1, 2); move(2, 1); break;  // SXY
    case 0x22: move(0, 1); move(1, 0); break;  // SAX
    case 0x42: move(0, 2); move(2, 0); break;  // SAY
    case 0xAA: move(1, 0); break;              // TAX
    case 0xA8: move(2, 0); break;              // TAY
    case 0x8A: move(0, 1); break;              // TXA
    case 0x98: move(0, 2); break;              // TYA
    default: break;
  }
  for (int r = 0; r < 3; ++r) {
    // Catches every other change to a register: if A was recorded as 0x12 and an addition makes it
    // 0x13, its origin becomes 0. It stays 0 even if A later returns to 0x12, until a load or
    // transfer sets it again.
    if (map->register_value[r] != now[r]) map->register_origin[r] = 0;
  }
}
