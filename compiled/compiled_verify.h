// The RAM verification records that say which guest bytes each piece of a
// compiled region was made from, and the guards that compiled regions call
// before running code from RAM. The key of a record is built from the page
// write counters of its pages and the console's write generation: while it is
// unchanged nothing was stored into those pages and the console was not
// reset, so the last comparison still holds and no byte is read.
#pragma once
#include <cstdint>

#include "console/console.h"

// One run of consecutive guest bytes a piece was compiled from.
struct VerifyRange {
  uint32_t phys;            // bank << 13 | offset of the first byte
  uint16_t length;          // at least 1
  const uint8_t* expected;  // length bytes, in address order
};

// One per region piece (the instructions starting in one 256-byte page).
// Everything it points to is constant; only the two cache fields change, and
// only on the game thread, so they are plain fields.
struct RegionVerifyRecord {
  const VerifyRange* ranges;
  uint16_t range_count;
  const uint16_t* pages;  // page indices 0-287 holding listed bytes, ascending
  uint16_t page_count;    // 1 or 2
  uint64_t cached_key;    // 0 in generated data: no real key is 0
  uint32_t cached_ok;
};

// (write_generation << 40) + the record's page counters. Only the low 24 bits
// of the generation survive the shift; two 32-bit counts never reach bit 40.
inline uint64_t compiled_verify_key(const Console* console, const RegionVerifyRecord* record) {
  uint64_t key = static_cast<uint64_t>(console->write_generation) << 40;
  for (uint16_t i = 0; i < record->page_count; ++i) key += console->page_write_count[record->pages[i]];
  return key;
}

// The byte comparison behind compiled_verify, for a key that differs from the
// cached one: compares, caches (key, result) and returns the result.
int compiled_verify_compare(Console* console, RegionVerifyRecord* record, uint64_t key);

// 1 when guest memory holds every listed byte of the record. The common case
// is a key equal to the cached one, answered (1 or 0) without reading memory.
inline int compiled_verify(Console* console, RegionVerifyRecord* record) {
  uint64_t key = compiled_verify_key(console, record);
  if (key == record->cached_key) return static_cast<int>(record->cached_ok);
  return compiled_verify_compare(console, record, key);
}

// 1 when a page of the record was stored into, or the console reset, since
// the record's last comparison. Writes nothing: it is made after every
// instruction that stores, and the next compiled_verify does the comparing.
inline int compiled_key_changed(const Console* console, const RegionVerifyRecord* record) {
  return compiled_verify_key(console, record) != record->cached_key ? 1 : 0;
}

// A live operand byte: bus_read at a physical address, without the CPU
// callback, hooks, cycles or coverage origin.
uint8_t compiled_read_phys(Console* console, uint32_t phys);

// The counter contract for code that changes guest RAM without bus_write (a
// clear of work RAM, a merge of RAM from a console copy, a loader filling RAM
// directly): bumps the counter of every CD RAM or work RAM page that
// [phys, phys + length) touches, so that guarded code compares again. Bytes
// outside RAM have no counter and are skipped.
void compiled_note_ram_write(Console* console, uint32_t phys, uint32_t length);

// The page index (0-287) of a physical address, or -1 outside CD RAM and
// work RAM.
int compiled_page_index(uint32_t phys);

// Checks a record against the invariants the guards rely on and a generator
// promises (ranges ascending, not touching, in RAM, pages exactly the pages
// of the listed bytes). "" when sound, else the first fault found.
const char* compiled_record_fault(const RegionVerifyRecord* record);
