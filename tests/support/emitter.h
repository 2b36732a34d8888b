// The test-only compiled-code emitter (see tests/support/emitter/README.md).
// It reads an assembled test program and a side file that says where the
// program's banks live and where its code starts, and writes one C++ file:
// compiled regions, their verification records, variant chains and the nine
// dispatch tables, in the scheme a real generated set uses, in the optimized
// or the unoptimized style. It is not a recompiler: no analysis beyond
// following the code, no optimisation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiled/compiled_verify.h"
#include "tests/support/program_loader.h"

// One 8 KiB bank of the image: linked at a logical window and placed in a
// guest bank (rom = the console's ROM, which has no compiled code).
struct EmitBank {
  int image_bank;
  int window;
  int bank;  // guest bank, or -1 for the ROM
};

// A further copy of an image bank that the harness places in another guest
// bank (the same bytes under a second bank number).
struct EmitCopy {
  int image_bank;
  int bank;
};

struct EmitLive {
  std::string label;
  int offset;
};

// Bytes that the program copies to dest at run time: code compiled from
// another state of that RAM. Its entry is dest. Bytes past the end of dest's
// window lie in next_bank (-1: none; the code stops there).
struct EmitOverlay {
  std::string source_label;
  int length;
  uint16_t dest;
  int bank;
  int next_bank;
};

// A wrong effect added to one instruction, to show that lockstep reports it.
struct EmitFault {
  std::string label;
  std::string kind;  // "cycle", "carry" or "accumulator"
};

struct EmitPlan {
  std::string program;
  std::vector<EmitBank> banks;
  std::vector<EmitCopy> copies;
  std::vector<std::string> entries;
  std::vector<EmitLive> live;
  std::vector<EmitOverlay> overlays;
  std::vector<EmitFault> faults;
};

enum EmitStyle { kEmitOptimized, kEmitUnoptimized };

// Parses a side file. False with a message naming the line on error.
bool emitter_parse_plan(const std::string& text, EmitPlan* plan, std::string* error);
bool emitter_read_plan(const std::string& path, EmitPlan* plan, std::string* error);

// Writes the set as C++ into *out, all of it inside namespace set_name.
// Faults are emitted only when with_faults is set. With parts, the regions
// and their verification records go into part_count further files instead,
// balanced by size, so that a large set compiles in parallel.
bool emitter_write_set(const EmitPlan& plan, const ProgramImage& image, EmitStyle style, bool with_faults,
                       const std::string& set_name, std::string* out, std::string* error,
                       std::vector<std::string>* parts = nullptr, int part_count = 0);

// Declarations of an emitted set, for the code that uses it.
#define EMITTED_SET(name)                                              \
  namespace name {                                                     \
  CompiledEntry compiled_code_lookup(int slot, int bank, int offset);  \
  extern const uint32_t kExpectedRomCrc;                               \
  extern const uint32_t kCompiledRegionCount;                          \
  extern const uint32_t kVariantChainCount;                            \
  extern const uint32_t kVerifyRecordCount;                            \
  extern const uint8_t kOpcodesCompiled[256];                          \
  extern const int kRegionOverlay[];                                   \
  extern const uint16_t kRegionStart[];                                \
  extern uint64_t g_region_calls[];                                    \
  extern uint64_t g_region_runs[];                                     \
  extern RegionVerifyRecord* const kVerifyRecordList[];                \
  extern const CompiledEntry* const kDispatchTables[9];                \
  }
