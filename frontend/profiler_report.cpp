// The profile report: samples to functions and source lines, sorted and
// written out.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frontend/profiler.h"

namespace {

// Turns the stored addresses into counts per function and per source line, then prints three
// ranked lists. An address goes first to a cache, then to the platform's symbol lookup, and the
// resulting text to a table that gives equal texts one record. Caches and tables hold record
// indices plus one, so zeroed memory reads as empty and records may move when their array grows.
// The sampling thread is stopped and joined before the samples are read. When memory runs short,
// counting goes on with slower lookups or a shared unknown entry where possible.
constexpr uint64_t kSlotMultiplier = 0x9E3779B97F4A7C15ull;
constexpr int kAskedNameSize = 256;  // up to 255 characters asked for, 95 kept
constexpr int32_t kFirstEntries = 1024;
constexpr int32_t kFirstNameSlots = 4096;

// size must be at least 1; a size of 96 keeps at most 95 characters and the terminator.
void copy_text(char* out, size_t size, const char* text) {
  const size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// --- Address caches: addresses to indices, open addressing, linear probing.

bool cache_ready(ProfileAddressCache* cache) {
  // Both arrays exist or neither does, so testing one is enough.
  if (cache->indices != nullptr) return true;
  cache->addresses = static_cast<uint64_t*>(std::calloc(kProfileCacheSlots, sizeof(uint64_t)));
  cache->indices = static_cast<int32_t*>(std::calloc(kProfileCacheSlots, sizeof(int32_t)));
  if (cache->addresses != nullptr && cache->indices != nullptr) return true;
  // One of the two allocations may have succeeded. Freeing and nulling both keeps the pair
  // consistent and lets a later call try again.
  std::free(cache->addresses);
  std::free(cache->indices);
  cache->addresses = nullptr;
  cache->indices = nullptr;
  return false;
}

// The slot holding address, or the empty slot where it would go (-1 without a table).
int32_t cache_probe(const ProfileAddressCache* cache, uint64_t address) {
  if (cache->indices == nullptr) return -1;
  // The top 18 bits of the product give a slot from 0 to 262143, always inside the table.
  uint32_t slot = static_cast<uint32_t>((address * kSlotMultiplier) >> (64 - kProfileCacheBits));
  // Never full (new addresses stop at three quarters), so an empty slot ends the probe.
  while (cache->indices[slot] != 0 && cache->addresses[slot] != address) {
    slot = (slot + 1) & (kProfileCacheSlots - 1);
  }
  return static_cast<int32_t>(slot);
}

void cache_insert(ProfileAddressCache* cache, int32_t slot, uint64_t address, int32_t index) {
  // The limit is 196608 addresses. Those already stored are still found after it is reached; new
  // ones go through the full lookup each time.
  if (slot < 0 || cache->used >= kProfileCacheLimit) return;  // looked up without the cache from now on
  cache->addresses[slot] = address;
  // Occupancy is read from indices and not from addresses, so address 0 can be cached like any
  // other.
  cache->indices[slot] = index + 1;
  ++cache->used;
}

// --- Text tables: a text to the index of the record holding it.

uint32_t text_hash(const char* text) {
  // Bytes are read as unsigned so that characters above 127 hash alike whether char is signed or
  // not; the unsigned product wraps by definition.
  uint32_t h = 2166136261u;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    h = (h ^ *c) * 16777619u;
  }
  return h;
}

using TextAt = const char* (*)(const Profiler* profiler, int32_t index);

// These two accessors let one table implementation serve both record arrays. The returned pointer
// goes stale when the entries array is reallocated, which is why tables keep indices.
const char* entry_text(const Profiler* profiler, int32_t index) { return profiler->entries[index].name; }
const char* line_text(const Profiler* profiler, int32_t index) { return profiler->lines[index].text; }

// The slot holding text or the empty slot where it would go; -1 without a table.
int32_t text_probe(const Profiler* profiler, const ProfileNameTable* table, TextAt at, const char* text) {
  if (table->slots == nullptr) return -1;
  // The size is a power of two, so the mask replaces a remainder and also wraps the probe at the
  // end.
  const uint32_t mask = static_cast<uint32_t>(table->size - 1);
  uint32_t slot = text_hash(text) & mask;
  while (table->slots[slot] != 0 && std::strcmp(at(profiler, table->slots[slot] - 1), text) != 0) {
    slot = (slot + 1) & mask;
  }
  return static_cast<int32_t>(slot);
}

// Room for one more text (the table is kept at most half full); false when
// it cannot grow past seven eighths.
bool text_room(const Profiler* profiler, ProfileNameTable* table, TextAt at, int32_t used) {
  // With 4096 slots the 2048th text still fits; the 2049th doubles the table to 8192.
  if (table->slots != nullptr && (used + 1) * 2 <= table->size) return true;
  const int32_t size = table->slots == nullptr ? kFirstNameSlots : table->size * 2;
  int32_t* slots = static_cast<int32_t*>(std::calloc(static_cast<size_t>(size), sizeof(int32_t)));
  // When growing fails, an existing table of 4096 slots goes on up to 3584 texts. The remaining
  // free slots keep probes ending.
  if (slots == nullptr) return table->slots != nullptr && (used + 1) * 8 <= table->size * 7;
  ProfileNameTable grown{slots, size};
  // Slots depend on the table size, so every record is placed anew from its text. used must
  // therefore be the number of records, with indices 0 to used - 1.
  for (int32_t i = 0; i < used; ++i) {
    const int32_t slot = text_probe(profiler, &grown, at, at(profiler, i));
    grown.slots[slot] = i + 1;
  }
  std::free(table->slots);
  *table = grown;
  return true;
}

// --- Entries.

int32_t append_entry(Profiler* profiler, const char* name) {
  // The caller makes sure that a free element exists; nothing is checked here.
  ProfileEntry* e = &profiler->entries[profiler->entry_count];
  std::memset(e, 0, sizeof(*e));
  copy_text(e->name, sizeof(e->name), name);  // 95 characters kept
  // Samples are numbered from 0, so a zero here would make the first sample look already counted.
  e->last_sample = -1;
  return profiler->entry_count++;
}

// The entry of a name, made when new. One slot of the array is always kept
// free, so that when memory runs out the shared "?" entry can still be made
// and counts what could not be added.
int32_t find_or_add_entry(Profiler* profiler, const char* name) {
  int32_t slot = text_probe(profiler, &profiler->names, entry_text, name);
  if (slot >= 0 && profiler->names.slots[slot] != 0) return profiler->names.slots[slot] - 1;
  // At 1024 elements the array grows when 1023 are in use, which keeps the last one in reserve.
  if (profiler->entry_count + 1 >= profiler->entry_capacity) {
    const int32_t capacity = profiler->entry_capacity == 0 ? kFirstEntries : profiler->entry_capacity * 2;
    void* grown = std::realloc(profiler->entries, sizeof(ProfileEntry) * static_cast<size_t>(capacity));
    // A failed realloc leaves the old block valid, so the entries and their counts survive.
    if (grown != nullptr) {
      profiler->entries = static_cast<ProfileEntry*>(grown);
      profiler->entry_capacity = capacity;
    }
  }
  const bool room = profiler->entry_count + 1 < profiler->entry_capacity &&
                    text_room(profiler, &profiler->names, entry_text, profiler->entry_count);
  // An unknown name takes this branch even with room to spare, so that unknown_entry records its
  // index for later failures.
  if (!room || std::strcmp(name, "?") == 0) {
    if (profiler->unknown_entry >= 0) return profiler->unknown_entry;
    if (profiler->entry_count >= profiler->entry_capacity) return -1;
    profiler->unknown_entry = append_entry(profiler, "?");
    // Probed again because text_room may have replaced the table since the first probe. Without a
    // table the slot is -1 and the entry is reached through unknown_entry alone.
    slot = text_probe(profiler, &profiler->names, entry_text, "?");
    if (slot >= 0 && profiler->names.slots[slot] == 0) profiler->names.slots[slot] = profiler->unknown_entry + 1;
    return profiler->unknown_entry;
  }
  // The earlier slot may belong to a table since freed. Having room means a table exists, so this
  // slot is valid.
  slot = text_probe(profiler, &profiler->names, entry_text, name);
  const int32_t index = append_entry(profiler, name);
  profiler->names.slots[slot] = index + 1;
  return index;
}

// --- Source lines.

int32_t find_or_add_line(Profiler* profiler, ProfileNameTable* table, const char* text) {
  // The array is allocated once at its full 4096 records and does not grow.
  if (profiler->lines == nullptr) {
    profiler->lines = static_cast<ProfileLine*>(std::calloc(kProfileLineMax, sizeof(ProfileLine)));
    if (profiler->lines == nullptr) return -1;
  }
  int32_t slot = text_probe(profiler, table, line_text, text);
  if (slot >= 0 && table->slots[slot] != 0) return table->slots[slot] - 1;
  // Texts past the table's 4,096th are not counted.
  if (profiler->line_count >= kProfileLineMax) return -1;
  if (!text_room(profiler, table, line_text, profiler->line_count)) return -1;
  // Growth may have moved every slot, so the one found above cannot be reused.
  slot = text_probe(profiler, table, line_text, text);
  ProfileLine* line = &profiler->lines[profiler->line_count];
  copy_text(line->text, sizeof(line->text), text);
  line->count = 0;
  table->slots[slot] = profiler->line_count + 1;
  return profiler->line_count++;
}

// Counts the first address of each sample, the innermost one, so callers add nothing here. The
// text table is needed only during this pass; the lines it indexes stay in the profiler.
void count_source_lines(Profiler* profiler, int32_t samples) {
  const ProfilerPlatform& p = profiler->platform;
  ProfileNameTable texts{};
  cache_ready(&profiler->line_cache);
  for (int32_t j = 0; j < samples; ++j) {
    const uint64_t address = profiler->samples[static_cast<size_t>(j) * kProfileDepth];
    const int32_t slot = cache_probe(&profiler->line_cache, address);
    int32_t index = -1;
    if (slot >= 0 && profiler->line_cache.indices[slot] != 0) {
      index = profiler->line_cache.indices[slot] - 1;
    } else {
      char text[kProfileLineSize];
      // Address 0 and lines the platform cannot name share the "?" text, so their samples still
      // appear in the list.
      if (address == 0 || p.source_line == nullptr || !p.source_line(p.ctx, address, text, sizeof(text))) {
        std::snprintf(text, sizeof(text), "?");
      }
      index = find_or_add_line(profiler, &texts, text);
      // A line that could not be stored is not cached, so its address is looked up again next time
      // and its sample stays uncounted.
      if (index >= 0) cache_insert(&profiler->line_cache, slot, address, index);
    }
    if (index >= 0) ++profiler->lines[index].count;
  }
  std::free(texts.slots);
}

// order must hold each entry index once. std::sort is not stable, so the index breaks ties and
// makes the result repeatable.
void print_entries(const Profiler* profiler, FILE* out, int32_t* order, bool by_self, double denominator) {
  const ProfileEntry* e = profiler->entries;
  // Equal counts keep the order in which the functions were first seen.
  std::sort(order, order + profiler->entry_count, [e, by_self](int32_t a, int32_t b) {
    const int c = by_self ? profiler_compare_self(&e[a], &e[b]) : profiler_compare_total(&e[a], &e[b]);
    return c != 0 ? c < 0 : a < b;
  });
  for (int32_t i = 0, shown = 0; i < profiler->entry_count && shown < kProfileReportLines; ++i) {
    const ProfileEntry& entry = e[order[i]];
    const int32_t count = by_self ? entry.self : entry.total;
    // Counts are in descending order, so nothing after the first zero can be positive.
    if (count <= 0) break;
    // 250 of 1000 samples print as 25.00%.
    std::fprintf(out, "%6.2f%%  %s\n", count * 100.0 / denominator, entry.name);
    ++shown;
  }
}

// Negative when a is larger, which sorts high counts first. Comparing, unlike subtracting, cannot
// overflow.
int compare_counts(int32_t a, int32_t b) { return a > b ? -1 : (a < b ? 1 : 0); }

}  // namespace

int profiler_compare_self(const void* a, const void* b) {
  return compare_counts(static_cast<const ProfileEntry*>(a)->self, static_cast<const ProfileEntry*>(b)->self);
}

int profiler_compare_total(const void* a, const void* b) {
  return compare_counts(static_cast<const ProfileEntry*>(a)->total, static_cast<const ProfileEntry*>(b)->total);
}

// A cached index stays right because entries are only appended. The cache slot found first also
// stays right, since adding an entry touches the name table and not this cache.
int32_t profiler_lookup_function(Profiler* profiler, uint64_t address) {
  cache_ready(&profiler->cache);
  const int32_t slot = cache_probe(&profiler->cache, address);
  if (slot >= 0 && profiler->cache.indices[slot] != 0) return profiler->cache.indices[slot] - 1;
  const ProfilerPlatform& p = profiler->platform;
  char name[kAskedNameSize];
  if (p.function_name == nullptr || !p.function_name(p.ctx, address, name, sizeof(name)) || name[0] == '\0') {
    std::snprintf(name, sizeof(name), "?");
  }
  // Cutting before the search makes the searched text equal the stored one. Names that share their
  // first 95 characters therefore become one entry.
  name[kProfileNameSize - 1] = '\0';  // 95 characters kept
  const int32_t index = find_or_add_entry(profiler, name);
  if (index >= 0) cache_insert(&profiler->cache, slot, address, index);
  return index;
}

// Symbol lookups happen in the two counting passes, both between symbols_begin and symbols_end;
// the printing afterwards uses stored texts alone.
void profiler_report_to(Profiler* profiler, FILE* out) {
  const ProfilerPlatform& p = profiler->platform;
  const int32_t samples = profiler->sample_count.load();
  if (p.symbols_begin != nullptr) p.symbols_begin(p.ctx);
  for (int32_t j = 0; j < samples; ++j) {
    const uint64_t* s = profiler->samples + static_cast<size_t>(j) * kProfileDepth;
    for (int k = 0; k < kProfileDepth && s[k] != 0; ++k) {
      // A return address points after its call: one byte back is the calling line.
      const int32_t index = profiler_lookup_function(profiler, k > 0 ? s[k] - 1 : s[k]);
      if (index < 0) continue;
      // Taken only after the lookup, which may reallocate the entries and leave an older pointer
      // dangling.
      ProfileEntry* e = &profiler->entries[index];
      if (k == 0) ++e->self;
      // A stack of A, B, A adds one to A's self count, one to A's total and one to B's total.
      if (e->last_sample != j) {  // once per sample, however deep the recursion
        ++e->total;
        e->last_sample = j;
      }
    }
  }
  count_source_lines(profiler, samples);
  if (p.symbols_end != nullptr) p.symbols_end(p.ctx);

  const double seconds = static_cast<double>(profiler->end_ns - profiler->start_ns) / 1e9;
  std::fprintf(out, "Profile: %ld samples in %.2f s\n", static_cast<long>(samples), seconds);
  // Avoids dividing by zero when no sample was taken.
  const double denominator = samples > 0 ? samples : 1;
  // The extra element keeps the size above zero, as malloc(0) may return null. If memory is short,
  // the headings are still printed without their lists.
  int32_t* order = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(profiler->entry_count + 1)));
  std::fprintf(out, "\n-- Self time (the CPU was in the function) --\n");
  if (order != nullptr) {
    for (int32_t i = 0; i < profiler->entry_count; ++i) order[i] = i;
    print_entries(profiler, out, order, true, denominator);
  }
  std::fprintf(out, "\n-- Total time (the function and what it called) --\n");
  if (order != nullptr) {
    for (int32_t i = 0; i < profiler->entry_count; ++i) order[i] = i;
    print_entries(profiler, out, order, false, denominator);
  }
  std::free(order);
  std::fprintf(out, "\n-- Self time per source line --\n");
  // Each pass picks the largest remaining count. The strict comparison lets the earlier line win a
  // tie, so counts 5, 9, 5 print as 9, the first 5, then the last.
  for (int shown = 0; shown < kProfileReportLines; ++shown) {
    int32_t best = -1;
    for (int32_t i = 0; i < profiler->line_count; ++i) {
      if (profiler->lines[i].count > 0 && (best < 0 || profiler->lines[i].count > profiler->lines[best].count)) {
        best = i;
      }
    }
    if (best < 0) break;
    std::fprintf(out, "%6.2f%%  %s\n", profiler->lines[best].count * 100.0 / denominator, profiler->lines[best].text);
    // Zeroing takes the printed line out of the next pass, so the line counts are used up by the
    // report.
    profiler->lines[best].count = 0;
  }
}

void profiler_write_report(Profiler* profiler, const char* path) {
  if (profiler->samples == nullptr) return;
  // Read before the wait below, so the time spent joining the thread is not part of the reported
  // duration.
  profiler->end_ns = profiler->platform.now_ns(profiler->platform.ctx);
  profiler->stop.store(1, std::memory_order_release);
  if (profiler->thread != nullptr) {
    // The loop sees the flag at the latest after its current tick. Once joined, the thread writes
    // no more samples, and its handle is no longer valid, hence the null.
    SDL_WaitThread(profiler->thread, nullptr);
    profiler->thread = nullptr;
  }
  FILE* out = path != nullptr && path[0] != '\0' ? std::fopen(path, "w") : nullptr;
  if (out == nullptr) out = stderr;
  profiler_report_to(profiler, out);
  // Only a file opened here is closed; standard error belongs to the process and is just flushed.
  if (out != stderr) {
    std::fclose(out);
  } else {
    std::fflush(stderr);
  }
}
