// The backup RAM services bm_free, bm_read, bm_write and bm_files with their
// shared opening and closing (bm_close). The save RAM is seen through MPR4 at
// $8000-$87FF: the "HUBM" header, then the entries back to back up to a zero
// length word at the next-free pointer.
//
// A save image may come from elsewhere, so its pointers and lengths are
// outside input. Where the card would follow them anywhere, these routines
// keep to the save RAM: the end pointer counts up to $8800 at most, a walk
// stops at a length that cannot be right (below 16, or running past the
// end), a write is refused unless the list ends where the header says, the
// request's offset and count are compared without 16-bit wrap, and a new
// file is made only with room for its head and a terminator. A valid image
// with sane requests behaves exactly as the card's routines.
#include "bios/bios.h"
#include "bios/routines.h"
#include "bios/work_ram.h"
#include "console/console.h"
#include "console/cpu.h"
#include "console/io_map.h"
#include "console/vdc.h"

namespace {

// Save RAM as the routines map it.
constexpr uint16_t kBramMagic = 0x8000;
constexpr uint16_t kBramEndPointer = 0x8004;
constexpr uint16_t kBramNextFree = 0x8006;
constexpr uint16_t kBramFirstEntry = 0x8010;
constexpr uint32_t kBramLimit = 0x8800;  // one past the 2 KiB save RAM
constexpr uint8_t kBramBank = 0xF7;
constexpr uint32_t kEntryHead = 16;
constexpr int kNameBytes = 12;

// Work RAM.
constexpr uint16_t kNamePointer = kBiosArgs;        // $20F8/$20F9 (bm_files: the file number)
constexpr uint16_t kCallerPointer = kBiosArgs + 2;  // $20FA/$20FB
constexpr uint16_t kByteCount = kBiosArgs + 4;      // $20FC/$20FD, also the results of bm_free
constexpr uint16_t kDataOffset = kBiosArgs + 6;     // $20FE/$20FF
constexpr uint16_t kSaveSide = kBiosZpScratch;      // $20EC/$20ED
constexpr uint16_t kCallerSide = kBiosZpScratch + 2;  // $20EE/$20EF
constexpr uint16_t kEntry = kBiosZpScratch + 4;     // $20F0/$20F1
constexpr uint16_t kCounter = kBiosBramCount;       // $22B3/$22B4

// Blocks.
constexpr uint16_t kFreeBody = 0xF8D4;
constexpr uint16_t kReadBody = 0xF8FF;
constexpr uint16_t kWriteBody = 0xF971;
constexpr uint16_t kFilesBody = 0xFA8E;
constexpr uint16_t kOpenRest = 0xFC4B;
constexpr uint16_t kHeaderCheck = 0xFC4D;
constexpr uint16_t kHeaderFailure = 0xFC5D;
constexpr uint16_t kSaveMprs = 0xFC62;
constexpr uint16_t kUnlock = 0xFC8F;
constexpr uint16_t kClose = 0xFC98;
constexpr uint16_t kWaitBlankEnd = 0xFCD1;
constexpr uint16_t kWaitBlank = 0xFCD8;
constexpr uint16_t kReturn = 0xFCEB;

uint16_t read_word(Console* console, uint16_t logical) { return sbios_read_word(console, logical); }

void write_word(Console* console, uint16_t logical, uint16_t value) {
  sbios_write_charged(console, logical, static_cast<uint8_t>(value));
  sbios_write_charged(console, static_cast<uint16_t>(logical + 1), static_cast<uint8_t>(value >> 8));
}

// Cycles charged on the spot, advancing the hardware with them.
void charge(Console* console, int32_t cycles) { sbios_spend(console, console->cpu.insn_cycles + cycles); }

void cost(Console* console, int32_t cycles) { console->sbios_table->bram_cycles += cycles; }

void set_nz(Console* console, uint8_t value) { cpu_set_nz(&console->cpu, value); }

void set_carry(Console* console, bool on) {
  CpuState* cpu = &console->cpu;
  cpu->p = static_cast<uint8_t>(on ? (cpu->p | kFlagC) : (cpu->p & ~kFlagC));
}

void begin_body(Console* console) {
  console->sbios_table->bulk_cycles = 1;
  console->sbios_table->bram_cycles = 0;
}

void end_body(Console* console, int32_t constant) {
  sbios_spend(console, constant + console->sbios_table->bram_cycles);
  console->cpu.pc = kClose;
}

// The end pointer as far as the save RAM reaches.
uint32_t bram_end(Console* console) {
  const uint32_t end = read_word(console, kBramEndPointer);
  return end < kBramLimit ? end : kBramLimit;
}

// A count-down of n bytes from n to 0: 40 a step, 5 more where the low
// byte was 0 before.
int32_t count_down_cost(uint32_t n) { return static_cast<int32_t>(40 * n + 5 * (n >> 8)); }

// ---------------------------------------------------------------------------
// Internal steps

uint16_t sbios_bram_count_down(Console* console) {
  const uint16_t before = read_word(console, kCounter);
  cost(console, 40 + ((before & 0xFF) == 0 ? 5 : 0));
  const uint16_t after = static_cast<uint16_t>(before - 1);
  write_word(console, kCounter, after);
  console->cpu.a = static_cast<uint8_t>((after & 0xFF) | (after >> 8));
  set_nz(console, console->cpu.a);
  return after;
}

void sbios_bram_map_buffer(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint16_t pointer = read_word(console, kCallerSide);
  const int k = pointer >> 13;
  const uint8_t low_bank = sbios_read_charged(console, static_cast<uint16_t>(kBiosMprSave + k));
  cpu->mpr[5] = low_bank;
  cpu->mpr_latch = low_bank;
  const uint8_t high_bank = sbios_read_charged(console, static_cast<uint16_t>(kBiosMprSave + 1 + k));
  cpu->mpr[6] = high_bank;
  cpu->mpr_latch = high_bank;
  const uint8_t high = static_cast<uint8_t>(((pointer >> 8) & 0x1F) | 0xA0);
  sbios_write_charged(console, kCallerSide + 1, high);
  cpu->x = static_cast<uint8_t>(k);
  cpu->a = high;
  set_nz(console, high);
  cost(console, 62);
}

enum class Walk { kFound, kNotFound, kDamaged };

// One entry of the walk at `entry`: its length, or false when the list is
// damaged there (no room for the length word, a length below 16, or an entry
// running past the end with no room for a terminator behind it).
bool entry_length(Console* console, uint32_t entry, uint32_t end, uint32_t* length) {
  if (entry + 2 > end) return false;
  *length = read_word(console, static_cast<uint16_t>(entry));
  if (*length == 0) return true;
  return *length >= kEntryHead && entry + *length + 2 <= end;
}

Walk sbios_bram_find(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint32_t end = bram_end(console);
  write_word(console, kCallerSide, read_word(console, kNamePointer));
  sbios_bram_map_buffer(console);
  const uint16_t name = read_word(console, kCallerSide);
  uint32_t entry = kBramFirstEntry;
  write_word(console, kEntry, static_cast<uint16_t>(entry));
  cost(console, 53);
  // Each entry is at least 16 bytes and must end before `end`: at most 127 turns.
  for (;;) {
    uint32_t length = 0;
    const bool sound = entry_length(console, entry, end, &length);
    if (!sound || length == 0) {
      cost(console, 11);
      set_carry(console, true);
      return sound ? Walk::kNotFound : Walk::kDamaged;
    }
    cost(console, 24);
    write_word(console, kEntry, static_cast<uint16_t>(entry + 4));
    bool equal = true;
    for (int y = 0; y < kNameBytes; ++y) {
      cpu->y = static_cast<uint8_t>(y);
      const uint8_t wanted = sbios_read_charged(console, static_cast<uint16_t>(name + y));
      const uint8_t stored = sbios_read_charged(console, static_cast<uint16_t>(entry + 4 + y));
      if (wanted != stored) {
        cost(console, 18);
        equal = false;
        break;
      }
      cost(console, y < kNameBytes - 1 ? 24 : 22);
    }
    write_word(console, kEntry, static_cast<uint16_t>(entry));
    cost(console, 22);
    if (equal) {
      cost(console, 9);
      set_carry(console, false);
      return Walk::kFound;
    }
    entry += length;
    write_word(console, kEntry, static_cast<uint16_t>(entry));
    cost(console, 45 + 18);
  }
}

// Where a sound list ends (the terminator), or false for a damaged list.
bool bram_terminator(Console* console, uint32_t* terminator) {
  const uint32_t end = bram_end(console);
  uint32_t entry = kBramFirstEntry;
  for (;;) {
    uint32_t length = 0;
    if (!entry_length(console, entry, end, &length)) return false;
    if (length == 0) {
      *terminator = entry;
      return true;
    }
    entry += length;
  }
}

void sbios_bram_sum(Console* console) {
  const uint16_t entry = read_word(console, kEntry);
  const uint32_t n = static_cast<uint32_t>(read_word(console, entry)) - 4;
  uint16_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sum = static_cast<uint16_t>(sum + sbios_read_charged(console, static_cast<uint16_t>(entry + 4 + i)));
  }
  write_word(console, kCounter, 0);
  write_word(console, kCallerSide, sum);
  cost(console, static_cast<int32_t>(72 + 37 * n) + count_down_cost(n) + static_cast<int32_t>(4 * (n >> 8)) - 2);
}

// The overhang of the request over the file's data, exactly (no 16-bit
// wrap): negative when offset + count lies inside the data.
int32_t sbios_bram_span(Console* console) {
  const uint16_t offset = read_word(console, kDataOffset);
  const uint16_t count = read_word(console, kByteCount);
  const uint16_t entry = read_word(console, kEntry);
  const uint16_t length = read_word(console, entry);
  const int32_t overhang = static_cast<int32_t>(offset) + count + static_cast<int32_t>(kEntryHead) - length;
  write_word(console, kCallerSide, static_cast<uint16_t>(overhang));
  write_word(console, kSaveSide, static_cast<uint16_t>(entry + kEntryHead + offset));
  write_word(console, kCounter, count);
  console->cpu.a = static_cast<uint8_t>(static_cast<uint16_t>(overhang) >> 8);
  set_nz(console, console->cpu.a);
  cost(console, 166);
  return overhang;
}

// Copies the counter's bytes between the save RAM side ($20EC) and the
// caller's remapped buffer ($20EE); `reading` copies from the save RAM.
void sbios_bram_copy(Console* console, bool reading) {
  CpuState* cpu = &console->cpu;
  sbios_bram_map_buffer(console);
  const uint16_t save = read_word(console, kSaveSide);
  const uint16_t caller = read_word(console, kCallerSide);
  const uint32_t n = read_word(console, kCounter);
  const uint16_t from = reading ? save : caller;
  const uint16_t to = reading ? caller : save;
  for (uint32_t i = 0; i < n; ++i) {
    sbios_write_charged(console, static_cast<uint16_t>(to + i), sbios_read_charged(console, static_cast<uint16_t>(from + i)));
  }
  // Indexed by Y, the pointers' high bytes step at each wrap.
  const uint16_t wraps = static_cast<uint16_t>(n >> 8);
  write_word(console, kSaveSide, static_cast<uint16_t>(save + (wraps << 8)));
  write_word(console, kCallerSide, static_cast<uint16_t>(caller + (wraps << 8)));
  write_word(console, kCounter, 0);
  cpu->y = static_cast<uint8_t>(n);
  cpu->a = 0;
  set_nz(console, 0);
  cost(console, 16 + static_cast<int32_t>(24 * n) + count_down_cost(n) + 10 * wraps - 2);
}

// Moves the counter's bytes from $20EC to $20EE (backward when the target
// lies above), then writes the terminator at the next-free pointer.
void sbios_bram_move(Console* console) {
  CpuState* cpu = &console->cpu;
  cost(console, 60);
  const uint32_t n = read_word(console, kCounter);
  if (n == 0) {
    cost(console, 4);
  } else {
    uint16_t from = read_word(console, kSaveSide);
    uint16_t to = read_word(console, kCallerSide);
    cost(console, 2 + 25);
    if (from >= to) {
      cpu->x = 2;
      cost(console, 13 + 8);
      for (uint32_t i = 0; i < n; ++i) {
        sbios_write_charged(console, static_cast<uint16_t>(to + i), sbios_read_charged(console, static_cast<uint16_t>(from + i)));
      }
      const uint16_t wraps = static_cast<uint16_t>(n >> 8);
      write_word(console, kSaveSide, static_cast<uint16_t>(from + (wraps << 8)));
      write_word(console, kCallerSide, static_cast<uint16_t>(to + (wraps << 8)));
      cost(console, static_cast<int32_t>(24 * n) + count_down_cost(n) + 10 * wraps - 2);
    } else {
      sbios_bram_count_down(console);
      from = static_cast<uint16_t>(from + n - 1);
      to = static_cast<uint16_t>(to + n - 1);
      write_word(console, kSaveSide, from);
      write_word(console, kCallerSide, to);
      write_word(console, kCounter, static_cast<uint16_t>(n));
      cost(console, 74 + (((n - 1) & 0xFF) == 0xFF ? 9 : 4));
      cpu->x = 0;
      cost(console, 6);
      // From the last byte down, so that the bytes moved up overlap safely.
      for (uint32_t i = 0; i < n; ++i) {
        sbios_write_charged(console, static_cast<uint16_t>(to - i), sbios_read_charged(console, static_cast<uint16_t>(from - i)));
      }
      // Y falls from 0: the high bytes step down before each wrap, the first byte's included.
      const uint16_t wraps = static_cast<uint16_t>((n + 255) >> 8);
      write_word(console, kSaveSide, static_cast<uint16_t>(from - (wraps << 8)));
      write_word(console, kCallerSide, static_cast<uint16_t>(to - (wraps << 8)));
      cost(console, static_cast<int32_t>(26 * n) + count_down_cost(n) + 10 * wraps + 2);
    }
    write_word(console, kCounter, 0);
  }
  const uint16_t next_free = read_word(console, kBramNextFree);
  sbios_write_charged(console, next_free, 0);
  sbios_write_charged(console, static_cast<uint16_t>(next_free + 1), 0);
}

// A new file's head at the next-free pointer. Refused (carry set) unless the
// head and a terminator behind it both fit.
bool sbios_bram_allocate(Console* console) {
  cost(console, 65);
  const uint32_t end = bram_end(console);
  const uint16_t next_free = read_word(console, kBramNextFree);
  write_word(console, kEntry, next_free);
  write_word(console, kSaveSide, static_cast<uint16_t>(read_word(console, kBramEndPointer) - next_free));
  if (next_free < kBramFirstEntry || next_free + kEntryHead + 2 > end) {
    cost(console, 13);
    set_carry(console, true);
    return false;
  }
  write_word(console, kSaveSide, static_cast<uint16_t>(next_free + 4));
  write_word(console, kCallerSide, read_word(console, kNamePointer));
  sbios_bram_map_buffer(console);
  const uint16_t name = read_word(console, kCallerSide);
  for (int i = 0; i < kNameBytes; ++i) {
    sbios_write_charged(console, static_cast<uint16_t>(next_free + 4 + i), sbios_read_charged(console, static_cast<uint16_t>(name + i)));
  }
  const uint16_t after = static_cast<uint16_t>(next_free + kEntryHead);
  write_word(console, kBramNextFree, after);
  write_word(console, next_free, static_cast<uint16_t>(kEntryHead));
  // Keeps the list terminated should the data not fit after all.
  write_word(console, after, 0);
  set_carry(console, false);
  cost(console, 40 + 319);
  return true;
}

// Copies the request's bytes from the caller into the file and rewrites its
// check word.
void sbios_bram_store(Console* console) {
  write_word(console, kCallerSide, read_word(console, kCallerPointer));
  if (read_word(console, kCounter) != 0) sbios_bram_copy(console, false);
  sbios_bram_sum(console);
  const uint16_t entry = read_word(console, kEntry);
  const uint16_t sum = read_word(console, kCallerSide);
  write_word(console, static_cast<uint16_t>(entry + 2), static_cast<uint16_t>(0 - sum));
  console->cpu.a = 0;
}

// ---------------------------------------------------------------------------
// Opening

void bm_open(Console* console, uint16_t body) {
  CpuState* cpu = &console->cpu;
  sbios_jsr(console, kOpenRest, body);
  sbios_jsr(console, kSaveMprs, kHeaderCheck);
  cpu_push(cpu, cpu->a);
  for (int i = 0; i < 8; ++i) {
    cpu->mpr_latch = cpu->mpr[i];
    sbios_write_charged(console, static_cast<uint16_t>(kBiosMprSave + i), cpu->mpr[i]);
  }
  cpu->a = kBramBank;
  cpu->mpr[4] = kBramBank;
  cpu->mpr_latch = kBramBank;
  sbios_spend(console, 101);
  cpu->pc = kUnlock;
}

}  // namespace

void bm_free(Console* console) { bm_open(console, kFreeBody); }
void bm_read(Console* console) { bm_open(console, kReadBody); }
void bm_write(Console* console) { bm_open(console, kWriteBody); }
void bm_files(Console* console) { bm_open(console, kFilesBody); }

void bm_close_fc8f(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu->p = static_cast<uint8_t>(cpu->p | kFlagI);
  cpu->speed = 0;
  charge(console, 7);
  sbios_write_charged(console, kIoCdSaveUnlock, 0x80);
  cpu->a = cpu_pull(cpu);
  set_nz(console, cpu->a);
  sbios_spend(console, 23);
  sbios_rts(console);
}

void bm_close_fc4d(Console* console) {
  CpuState* cpu = &console->cpu;
  static constexpr uint8_t kMagic[4] = {'H', 'U', 'B', 'M'};
  for (int x = 3; x >= 0; --x) {
    cpu->x = static_cast<uint8_t>(x);
    const uint8_t stored = sbios_read_charged(console, static_cast<uint16_t>(kBramMagic + x));
    const uint8_t difference = static_cast<uint8_t>(stored - kMagic[x]);
    cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagN | kFlagZ | kFlagC)) | (difference & kFlagN) |
                                  (difference == 0 ? kFlagZ : 0) | (stored >= kMagic[x] ? kFlagC : 0));
    if (difference != 0) {
      sbios_spend(console, 78 - 18 * x);
      sbios_jsr(console, kClose, kHeaderFailure);
      return;
    }
  }
  cpu->x = 0xFF;
  set_nz(console, 0xFF);
  sbios_spend(console, 79);
  sbios_rts(console);
}

void bm_close_fc5d(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu->s = static_cast<uint8_t>(cpu->s + 2);  // the body's return address
  cpu->a = 0xFF;
  set_nz(console, 0xFF);
  sbios_spend(console, 17);
  sbios_rts(console);
}

void bm_free_f8d4(Console* console) {
  begin_body(console);
  const uint32_t end = bram_end(console);
  const uint16_t next_free = read_word(console, kBramNextFree);
  const uint16_t result = static_cast<uint16_t>(end - next_free - 18);
  // A next-free pointer below the first entry is a damaged header: no room.
  const bool none = (result & 0x8000) != 0 || next_free < kBramFirstEntry;
  write_word(console, kByteCount, none ? 0 : result);
  console->cpu.a = 0;
  set_nz(console, 0);
  end_body(console, none ? 68 : 62);
}

void bm_read_f8ff(Console* console) {
  CpuState* cpu = &console->cpu;
  begin_body(console);
  if (sbios_bram_find(console) != Walk::kFound) {
    cpu->a = 1;
    set_nz(console, 1);
    end_body(console, 10);
    return;
  }
  const uint16_t entry = read_word(console, kEntry);
  const uint16_t data_length = static_cast<uint16_t>(read_word(console, entry) - kEntryHead);
  const uint16_t offset = read_word(console, kDataOffset);
  const int32_t compare = (offset >> 8) == (data_length >> 8) ? 28 : 19;
  if (offset >= data_length) {
    write_word(console, kByteCount, 0);
    cpu->a = 0;
    set_nz(console, 0);
    end_body(console, 18 + compare);
    return;
  }
  sbios_bram_sum(console);
  const uint16_t check = static_cast<uint16_t>(read_word(console, kCallerSide) + read_word(console, entry + 2));
  const bool passed = check == 0;
  const int32_t overhang = sbios_bram_span(console);
  int32_t constant = compare + 72;
  uint16_t count = read_word(console, kCounter);
  if (overhang >= 0) {
    count = static_cast<uint16_t>(count - overhang);
    write_word(console, kCounter, count);
    constant += 28;
  }
  write_word(console, kByteCount, count);
  if (count != 0) {
    write_word(console, kCallerSide, read_word(console, kCallerPointer));
    sbios_bram_copy(console, true);
    constant += 14;
  }
  cpu->a = passed ? 0 : 2;
  set_nz(console, cpu->a);
  end_body(console, constant + (passed ? 10 : 14));
}

void bm_write_f971(Console* console) {
  CpuState* cpu = &console->cpu;
  begin_body(console);
  // A list that does not end where the header says cannot be written safely.
  uint32_t terminator = 0;
  const bool sound = bram_terminator(console, &terminator) && terminator == read_word(console, kBramNextFree);
  if (!sound) {
    cpu->a = 1;
    set_nz(console, 1);
    end_body(console, 14);
    return;
  }
  const bool found = sbios_bram_find(console) == Walk::kFound;
  if (!found && !sbios_bram_allocate(console)) {
    cpu->a = 1;
    set_nz(console, 1);
    end_body(console, 14);
    return;
  }
  const int32_t overhang = sbios_bram_span(console);
  if (overhang >= 0) {
    const uint32_t growth = static_cast<uint32_t>(overhang);
    write_word(console, kCounter, static_cast<uint16_t>(growth));
    const uint32_t next_free = read_word(console, kBramNextFree);
    const uint32_t new_next_free = next_free + growth;
    if (bram_end(console) < new_next_free + 2) {
      cpu->a = 1;
      set_nz(console, 1);
      end_body(console, found ? 106 : 108);
      return;
    }
    write_word(console, kBramNextFree, static_cast<uint16_t>(new_next_free));
    const uint16_t entry = read_word(console, kEntry);
    const uint16_t length = read_word(console, entry);
    const uint16_t old_end = static_cast<uint16_t>(entry + length);
    write_word(console, entry, static_cast<uint16_t>(length + growth));
    write_word(console, kSaveSide, old_end);
    write_word(console, kCallerSide, static_cast<uint16_t>(old_end + growth));
    write_word(console, kCounter, static_cast<uint16_t>(new_next_free - old_end));
    sbios_bram_move(console);
    sbios_bram_span(console);
  }
  sbios_bram_store(console);
  set_nz(console, 0);
  end_body(console, found ? 64 : 66);
}

void bm_files_fa8e(Console* console) {
  CpuState* cpu = &console->cpu;
  begin_body(console);
  const uint32_t end = bram_end(console);
  uint32_t entry = kBramFirstEntry;
  write_word(console, kEntry, static_cast<uint16_t>(entry));
  uint8_t left = sbios_read_charged(console, kNamePointer);
  sbios_write_charged(console, kCounter, left);
  sbios_write_charged(console, kNamePointer, 0);
  int32_t constant = 27;
  uint8_t number = 0;
  // Bounded as the find walk is; a damaged list ends the count where it breaks.
  for (;;) {
    uint32_t length = 0;
    if (!entry_length(console, entry, end, &length) || length == 0) break;
    number = static_cast<uint8_t>(number + 1);
    sbios_write_charged(console, kNamePointer, number);
    left = static_cast<uint8_t>(left - 1);
    sbios_write_charged(console, kCounter, left);
    if (left == 0) {
      const uint16_t data_length = static_cast<uint16_t>(length - kEntryHead);
      cpu->x = static_cast<uint8_t>(data_length);
      write_word(console, kEntry, static_cast<uint16_t>(entry + 4));
      write_word(console, kCallerSide, read_word(console, kCallerPointer));
      sbios_bram_map_buffer(console);
      const uint16_t dest = read_word(console, kCallerSide);
      for (int i = 0; i < kNameBytes; ++i) {
        sbios_write_charged(console, static_cast<uint16_t>(dest + i), sbios_read_charged(console, static_cast<uint16_t>(entry + 4 + i)));
      }
      sbios_write_charged(console, static_cast<uint16_t>(dest + 12), static_cast<uint8_t>(data_length));
      sbios_write_charged(console, static_cast<uint16_t>(dest + 13), static_cast<uint8_t>(data_length >> 8));
      cpu->a = 0;
      set_nz(console, 0);
      end_body(console, constant + 393);
      return;
    }
    entry += length;
    write_word(console, kEntry, static_cast<uint16_t>(entry));
    constant += 74;
  }
  cpu->a = 1;
  set_nz(console, 1);
  end_body(console, constant + 24);
}

// ---------------------------------------------------------------------------
// Closing

void bm_close(Console* console) {
  CpuState* cpu = &console->cpu;
  console->sbios_table->bulk_cycles = 1;
  cpu_push(cpu, cpu->a);
  // Each read goes through the MPR1 just restored, as the card's loop does.
  for (int i = 0; i < 8; ++i) {
    const uint8_t bank = sbios_read_charged(console, static_cast<uint16_t>(kBiosMprSave + i));
    cpu->mpr[i] = bank;
    cpu->mpr_latch = bank;
  }
  charge(console, 83);
  sbios_read_charged(console, kIoCdIrqFlags);  // locks the save RAM
  cpu->speed = 1;
  charge(console, 5);
  sbios_write_charged(console, kIoVdcSelect, 5);
  charge(console, 6);
  // The shadow reads are paid in the charges; the port writes are charged.
  sbios_write_charged(console, kIoVdcDataLow, static_cast<uint8_t>(cpu_read(cpu, kBiosCrLow) | kVdcCrVblankIrq));
  cpu->pc = kWaitBlankEnd;
}

// Waits out a vertical blank already under way...
void bm_close_fcd1(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t status = sbios_read_charged(console, kIoVdcSelect);
  cpu->a = static_cast<uint8_t>(status & kVdcStatusVblank);
  set_nz(console, cpu->a);
  if (status & kVdcStatusVblank) {
    charge(console, 6);
  } else {
    charge(console, 4);
    cpu->pc = kWaitBlank;
  }
}

// ...then for the next one, and puts the VDC back as the game left it.
void bm_close_fcd8(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t status = sbios_read_charged(console, kIoVdcSelect);
  cpu->a = static_cast<uint8_t>(status & kVdcStatusVblank);
  set_nz(console, cpu->a);
  if (!(status & kVdcStatusVblank)) {
    charge(console, 6);
    return;
  }
  console->sbios_table->bulk_cycles = 1;
  charge(console, 8);
  sbios_write_charged(console, kIoVdcDataLow, cpu_read(cpu, kBiosCrLow));
  charge(console, 4);
  sbios_write_charged(console, kIoVdcSelect, cpu_read(cpu, kBiosVdcSelect));
  cpu->a = cpu_pull(cpu);
  set_nz(console, cpu->a);
  cpu->p = static_cast<uint8_t>(cpu->p & ~kFlagI);
  charge(console, 6);
  cpu->pc = kReturn;
}

void bm_close_fceb(Console* console) {
  sbios_spend(console, 7);
  sbios_rts(console);
}
