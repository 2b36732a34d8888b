#include "compiled/compiled_verify.h"

#include "console/bus.h"

int compiled_verify_compare(Console* console, RegionVerifyRecord* record, uint64_t key) {
  uint32_t result = 1;
  for (uint16_t r = 0; r < record->range_count && result; ++r) {
    const VerifyRange& range = record->ranges[r];
    for (uint32_t j = 0; j < range.length; ++j) {
      // The first differing byte decides: nothing after it is read.
      if (bus_read(console, range.phys + j) != range.expected[j]) {
        result = 0;
        break;
      }
    }
  }
  record->cached_ok = result;
  record->cached_key = key;
  return static_cast<int>(result);
}

uint8_t compiled_read_phys(Console* console, uint32_t phys) { return bus_read(console, phys); }

int compiled_page_index(uint32_t phys) {
  uint32_t bank = (phys >> 13) & 0xFF;
  uint32_t offset = phys & 0x1FFF;
  if (bank >= 0x80 && bank <= 0x87) return console_cd_ram_page(static_cast<int>(bank), static_cast<int>(offset));
  if (bank >= 0xF8 && bank <= 0xFB) return console_work_ram_page(static_cast<int>(offset));
  return -1;
}

void compiled_note_ram_write(Console* console, uint32_t phys, uint32_t length) {
  // One bump per page is enough: the value means nothing, only the change.
  // A page is bumped once per run of bytes in it, so a range that covers
  // work RAM through two mirrors bumps its pages twice, which is harmless.
  int last = -1;
  for (uint64_t a = phys; a < static_cast<uint64_t>(phys) + length; ++a) {
    int page = compiled_page_index(static_cast<uint32_t>(a) & 0x1FFFFF);
    if (page >= 0 && page != last) console->page_write_count[page] += 1;
    last = page;
  }
}

const char* compiled_record_fault(const RegionVerifyRecord* record) {
  if (record->range_count == 0 || record->ranges == nullptr) return "no ranges";
  if (record->page_count < 1 || record->page_count > 2 || record->pages == nullptr) return "page count not 1 or 2";
  int want[2] = {-1, -1};
  int wanted = 0;
  uint64_t previous_end = 0;
  for (uint16_t r = 0; r < record->range_count; ++r) {
    const VerifyRange& range = record->ranges[r];
    if (range.length == 0 || range.expected == nullptr) return "empty range";
    if (r > 0 && range.phys <= previous_end) return "ranges not ascending with a gap between them";
    previous_end = static_cast<uint64_t>(range.phys) + range.length;
    for (uint32_t j = 0; j < range.length; ++j) {
      int page = compiled_page_index(range.phys + j);
      if (page < 0) return "a listed byte outside CD RAM and work RAM";
      if (wanted > 0 && want[wanted - 1] == page) continue;
      if (wanted == 2) return "listed bytes in more than two pages";
      want[wanted++] = page;
    }
  }
  if (wanted != record->page_count) return "pages do not match the listed bytes";
  for (int i = 0; i < wanted; ++i) {
    if (record->pages[i] != want[i]) return "pages do not match the listed bytes";
  }
  return "";
}
