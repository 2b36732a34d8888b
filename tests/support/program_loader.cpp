/*
 * Loads an assembled program and its labels, places it in flat memory and steps it through the
 * interpreter. The machine's callbacks sit in front of the flat CPU's own, so that writes to two
 * interrupt registers also change the CPU state. Starting a program comes first, since it sets up
 * memory, the MPRs, the callbacks and PC; stepping and the reading helpers then work on that
 * state. Logical addresses are translated through the MPRs as they are at the moment of the call.
 */
#include "tests/support/program_loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/interp.h"

static constexpr uint32_t kBankSize = 0x2000;
// Bank number times 8 KiB plus the offset in the bank: $FF << 13 is $1FE000, so this register is
// at physical $1FF402.
constexpr uint32_t kIoIrqDisable = (uint32_t{kProgramIoBank} << 13) | 0x1402;
constexpr uint32_t kIoIrqAck = (uint32_t{kProgramIoBank} << 13) | 0x1403;

// The flat CPU's callbacks expect the FlatCpu as ctx; the machine's own
// ctx is the machine, so each callback forwards.
static uint8_t machine_read(void* ctx, uint32_t phys) {
  auto* m = static_cast<ProgramMachine*>(ctx);
  return m->flat_callbacks.read(&m->flat, phys);
}

static void machine_write(void* ctx, uint32_t phys, uint8_t value) {
  auto* m = static_cast<ProgramMachine*>(ctx);
  m->flat_callbacks.write(&m->flat, phys, value);
  // Reduced to the size of the flat memory, so that the comparisons below see the same range as
  // the register constants.
  phys &= kFlatMemorySize - 1;
  // Three disable bits are kept; the rest of the written byte does not reach irq_disable.
  if (phys == kIoIrqDisable) m->flat.cpu.irq_disable = value & 7;
  // The written value does not matter here: the write itself clears the timer request and leaves
  // the other request bits alone.
  if (phys == kIoIrqAck) m->flat.cpu.irq_request &= static_cast<uint8_t>(~kIrqTimer);
}

static void machine_port_store(void* ctx, int port, uint8_t value) {
  auto* m = static_cast<ProgramMachine*>(ctx);
  m->flat_callbacks.port_store(&m->flat, port, value);
}

static void machine_advance(void* ctx, int32_t master_clocks) {
  auto* m = static_cast<ProgramMachine*>(ctx);
  m->flat_callbacks.advance(&m->flat, master_clocks);
}

static bool read_file(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  out->clear();
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  std::fclose(f);
  return true;
}

// ld65 -Ln lines: "al 00E010 .label".
static bool parse_labels(const std::vector<uint8_t>& text, std::vector<ProgramLabel>* labels,
                  std::string* error) {
  std::string all(text.begin(), text.end());
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    // A last line without a newline runs to the end of the text; pos then passes the size and the
    // loop ends.
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    char hex[16];
    char name[256];
    // The widths leave room for the terminating zero in each buffer, and the dot in the format
    // drops ld65's leading one: "al 00E010 .label" yields "00E010" and "label".
    if (std::sscanf(line.c_str(), "al %15s .%255s", hex, name) != 2) {
      *error = "bad label line: " + line;
      return false;
    }
    char* stop = nullptr;
    unsigned long value = std::strtoul(hex, &stop, 16);
    // Labels are logical addresses, so a value above 16 bits is refused, as is text that is not
    // hex to its end.
    if (*stop != '\0' || value > 0xFFFF) {
      *error = "bad label value: " + line;
      return false;
    }
    labels->push_back({name, static_cast<uint16_t>(value)});
  }
  return true;
}



bool program_image_load(ProgramImage* image, const char* name, std::string* error) {
  std::string base = std::string(QUILLRUN_PROGRAM_DIR) + "/" + name;
  std::string local;
  std::string* err = error ? error : &local;
  // Filled separately and moved out at the end, so a failed load leaves the caller's image
  // unchanged.
  ProgramImage loaded;
  loaded.name = name;
  std::vector<uint8_t> lbl;
  if (!read_file(base + ".bin", &loaded.bytes, err) || !read_file(base + ".lbl", &lbl, err))
    return false;
  if (loaded.bytes.empty() || loaded.bytes.size() % kBankSize != 0 ||
      loaded.bytes.size() > 32 * kBankSize) {
    *err = base + ".bin is not a whole number of 8 KiB banks (at most 32)";
    return false;
  }
  if (!parse_labels(lbl, &loaded.labels, err)) return false;
  *image = std::move(loaded);
  return true;
}

bool program_label(const ProgramImage& image, const char* label, uint16_t* value) {
  // With duplicate names the first one in file order wins.
  for (const ProgramLabel& l : image.labels) {
    if (l.name == label) {
      *value = l.value;
      return true;
    }
  }
  return false;
}

bool program_start(ProgramMachine* m, const char* name, uint8_t image_bank, const char* entry,
                   std::string* error) {
  std::string local;
  std::string* err = error ? error : &local;
  ProgramImage image;
  if (!program_image_load(&image, name, err)) return false;
  size_t banks = image.bytes.size() / kBankSize;
  // Physical banks end at $FF: two banks fit from $FE, three do not.
  if (image_bank + banks > 0x100) {
    *err = "image does not fit above bank " + std::to_string(image_bank);
    return false;
  }
  flat_cpu_init(&m->flat);
  m->flat.logging = false;
  std::memcpy(&m->flat.memory[uint32_t{image_bank} << 13], image.bytes.data(), image.bytes.size());
  m->image = std::move(image);
  m->image_bank = image_bank;
  m->steps = 0;

  CpuState& c = m->flat.cpu;
  for (uint8_t& mpr : c.mpr) mpr = 0;
  c.mpr[0] = kProgramIoBank;
  c.mpr[1] = kProgramRamBank;
  c.mpr[7] = image_bank;
  // Save the flat CPU's callbacks before the lines below replace them; taken afterwards, the copy
  // would hold the wrappers, which would then call themselves without end.
  m->flat_callbacks = c;
  c.ctx = m;
  c.read = machine_read;
  c.write = machine_write;
  c.port_store = machine_port_store;
  c.advance = machine_advance;

  if (entry) {
    if (!program_label(m->image, entry, &c.pc)) {
      *err = std::string("no label ") + entry + " in " + name;
      return false;
    }
  } else {
    // Needs MPR7 set above, because the vector is read through the mapping; low byte first.
    c.pc = static_cast<uint16_t>(program_read(*m, 0xFFFE) | program_read(*m, 0xFFFF) << 8);
  }
  return true;
}

int32_t program_step(ProgramMachine* m) {
  m->steps++;
  return interp_step(&m->flat.cpu);
}

bool program_run_until(ProgramMachine* m, const char* label, uint64_t max_steps) {
  uint16_t target;
  if (!program_label(m->image, label, &target)) return false;
  for (uint64_t i = 0; i < max_steps; i++) {
    if (m->flat.cpu.pc == target) return true;
    program_step(m);
  }
  // Checked once more, so a label reached by the last permitted step still counts.
  return m->flat.cpu.pc == target;
}

uint32_t program_phys(const ProgramMachine& m, uint16_t logical) {
  // The top three bits pick the MPR and the low 13 are the offset: $2005 with MPR1 = $F8 gives
  // $1F0005.
  return uint32_t{m.flat.cpu.mpr[logical >> 13]} << 13 | (logical & 0x1FFFu);
}

uint8_t program_read(const ProgramMachine& m, uint16_t logical) {
  return m.flat.memory[program_phys(m, logical) & (kFlatMemorySize - 1)];
}

std::vector<uint8_t> program_bytes(const ProgramMachine& m, const char* label, uint16_t count,
                                   uint16_t offset) {
  std::vector<uint8_t> out;
  uint16_t base;
  if (!program_label(m.image, label, &base)) return out;
  // Each byte is translated by itself, so a range may cross from one 8 KiB page into another with
  // a different bank.
  for (uint16_t i = 0; i < count; i++)
    out.push_back(program_read(m, static_cast<uint16_t>(base + offset + i)));
  return out;
}

std::string program_diff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  std::string out;
  char line[64];
  if (got.size() != want.size()) {
    std::snprintf(line, sizeof line, "got %zu bytes, want %zu\n", got.size(), want.size());
    out += line;
  }
  // Only the common length is compared; a surplus shows up solely in the size line above.
  for (size_t i = 0; i < got.size() && i < want.size(); i++) {
    if (got[i] == want[i]) continue;
    std::snprintf(line, sizeof line, "+%zu: got $%02X, want $%02X\n", i, got[i], want[i]);
    out += line;
  }
  return out;
}
