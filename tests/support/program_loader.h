// Runs the assembled test programs of tests/programs/ on a flat 2 MiB
// physical memory through the interpreter: loads NAME.bin and its label file
// NAME.lbl, maps the image, runs to a label and reads the results back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/cpu_state.h"
#include "tests/support/flat_cpu.h"

constexpr uint8_t kProgramRamBank = 0xF8;          // MPR1: zero page, stack, BSS
constexpr uint8_t kProgramIoBank = 0xFF;           // MPR0

struct ProgramLabel {
  std::string name;  // without ld65's leading '.'
  uint16_t value;    // logical address
};

// NAME.bin (whole 8 KiB banks, the first one linked at logical $E000) and
// the labels ld65 wrote for it.
struct ProgramImage {
  std::string name;
  std::vector<uint8_t> bytes;
  std::vector<ProgramLabel> labels;
};

// A program on the flat-memory CPU (access log off; flat.advanced sums the
// master clocks). CpuState.ctx is the machine. Every bank is plain RAM except two registers of the
// interrupt controller in bank $FF, which the interrupt programs use as on
// the console: a write to $1402 sets CpuState.irq_disable, a write to $1403
// clears the timer's request bit.
struct ProgramMachine {
  FlatCpu flat;
  CpuState flat_callbacks;  // the flat CPU's own callbacks, which the machine's wrap
  ProgramImage image;
  uint8_t image_bank;
  uint64_t steps;
};

// Reads ${QUILLRUN_PROGRAM_DIR}/NAME.bin and NAME.lbl. False with a message
// in *error when a file is missing, empty, not whole banks or malformed.
bool program_image_load(ProgramImage* image, const char* name, std::string* error);

// The value of a label, or false when the image has no label of that name.
bool program_label(const ProgramImage& image, const char* label, uint16_t* value);

// Loads NAME into bank image_bank onwards (one bank per 8 KiB of the image),
// clears the rest of memory, sets MPR0 = $FF, MPR1 = $F8, MPR2-6 = $00,
// MPR7 = image_bank, S = $FF, P = I set, slow speed, and PC from the reset
// vector at logical $FFFE, or from the label entry when it is not null.
bool program_start(ProgramMachine* m, const char* name, uint8_t image_bank = 0,
                   const char* entry = nullptr, std::string* error = nullptr);

// One interpreted instruction; returns its cycles.
int32_t program_step(ProgramMachine* m);

// Steps until PC is at the label (checked before each instruction, so the
// instruction at the label has not run) or max_steps have run. True when the
// label was reached; false also when the label does not exist.
bool program_run_until(ProgramMachine* m, const char* label, uint64_t max_steps = 100000);

// A byte at a logical address, through the current MPRs.
uint8_t program_read(const ProgramMachine& m, uint16_t logical);

// count bytes from label + offset (logical, through the current MPRs); empty
// when the label does not exist.
std::vector<uint8_t> program_bytes(const ProgramMachine& m, const char* label, uint16_t count,
                                   uint16_t offset = 0);

// The physical address of a logical one under the current MPRs.
uint32_t program_phys(const ProgramMachine& m, uint16_t logical);

// "" when the two agree, else one line per differing offset ("+3: got $12,
// want $13"), for EXPECT_EQ(program_diff(got, want), "").
std::string program_diff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want);
