// Consoles that run an emitted test program: the image's ROM bank becomes the
// console's ROM, its other banks are stored into their guest RAM banks with
// bus_write after console_reset (which clears CD RAM), so that two consoles
// built from the same side file start identical. The main console can carry
// an emitted set's lookup behind a trampoline that tells the hooks whether an
// instruction runs in compiled code.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "compiled/compiled_lookup.h"
#include "console/bus.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "tests/compiled/test_console.h"
#include "tests/support/emitter.h"

struct ProgramLayout {
  EmitPlan plan;
  ProgramImage image;
};

inline bool program_layout_load(ProgramLayout* layout, const char* side_file) {
  std::string error;
  std::string path = std::string(QUILLRUN_SOURCE_DIR) + "/tests/compiled/emit/" + side_file + ".emit";
  if (!emitter_read_plan(path, &layout->plan, &error) ||
      !program_image_load(&layout->image, layout->plan.program.c_str(), &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  return true;
}

inline ConsolePtr make_program_console(const ProgramLayout& layout) {
  ConsolePtr console = console_fixture_blank();
  const std::vector<uint8_t>& bytes = layout.image.bytes;
  for (const EmitBank& b : layout.plan.banks) {
    if (b.bank < 0) {
      EXPECT_EQ(rom_load(console.get(), &bytes[static_cast<size_t>(b.image_bank) * 8192], 8192), 0);
    }
  }
  auto* unit = static_cast<CdUnit*>(std::calloc(1, sizeof(CdUnit)));
  cdunit_prepare(unit, nullptr, console.get());
  console->cd_unit = unit;
  console_reset(console.get());
  auto place = [&](int image_bank, int bank) {
    for (uint32_t o = 0; o < 8192; ++o) {
      bus_write(console.get(), static_cast<uint32_t>(bank) << 13 | o, bytes[static_cast<size_t>(image_bank) * 8192 + o]);
    }
  };
  for (const EmitBank& b : layout.plan.banks) {
    if (b.bank >= 0) place(b.image_bank, b.bank);
  }
  for (const EmitCopy& c : layout.plan.copies) place(c.image_bank, c.bank);
  return console;
}

// The lookup of the set under test, seen through a trampoline that marks
// the calls of compiled code. Only one console at a time runs compiled code.
inline CodeLookupFn g_traced_set_lookup;
inline CompiledEntry g_traced_entry;
inline int g_in_compiled;

inline void traced_trampoline(CpuState* cpu) {
  g_in_compiled = 1;
  g_traced_entry(cpu);
  g_in_compiled = 0;
}

inline CompiledEntry traced_lookup(int slot, int bank, int offset) {
  CompiledEntry e = g_traced_set_lookup(slot, bank, offset);
  if (!e) return nullptr;
  g_traced_entry = e;
  return traced_trampoline;
}

inline uint16_t program_label_value(const ProgramLayout& layout, const char* name) {
  uint16_t v = 0;
  EXPECT_TRUE(program_label(layout.image, name, &v)) << name;
  return v;
}
