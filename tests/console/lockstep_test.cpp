/*
 * Runs a main console and a reference console through the same small loop and checks that lockstep
 * comparison stays silent while they agree and reports the first difference. The hook on the main
 * console drives the comparison around each instruction, and the shared state collects the counts,
 * the divergence flag and the report text that the tests read. Faults are planted in a compiled
 * unit, in the reference's registers or in plain byte arrays.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/interp.h"
#include "console/lockstep.h"
#include "tests/support/console_fixture.h"

namespace {

// loop: INC $00 / LDA $00 / STA $0401 (a VCE register: I/O with a charge) / JMP loop
const uint8_t kProgram[] = {0xE6, 0x00, 0xA5, 0x00, 0x8D, 0x01, 0x04, 0x4C, 0x00, 0xE0};

ConsolePtr make_console() {
  // The loop sits at $E000. Bank $F8 at MPR1 puts zero page in work RAM for the INC, and bank $FF
  // at MPR0 makes $0401 an I/O address.
  ConsolePtr console = console_fixture_nop_card([](uint8_t* page) { std::memcpy(page, kProgram, sizeof(kProgram)); });
  console->cpu.mpr[1] = 0xF8;
  console->cpu.mpr[0] = 0xFF;
  return console;
}

struct Pair {
  ConsolePtr main = make_console();
  ConsolePtr reference = make_console();
  LockstepState* state = static_cast<LockstepState*>(std::calloc(1, sizeof(LockstepState)));
  Pair() {
    // The state is tied to both consoles before the hook is installed, so no instruction can reach
    // the hook with an unprepared state.
    lockstep_start(state, main.get(), reference.get());
    main->step_hook = lockstep_hook;
    main->lockstep = state;
  }
  ~Pair() { std::free(state); }
};

TEST(Lockstep, IdenticalConsolesAgreeForAFrame) {
  Pair pair;
  ASSERT_EQ(console_run_frame(pair.main.get()), 1);
  EXPECT_EQ(lockstep_frame_check(pair.state), 0) << pair.state->text;
  EXPECT_EQ(pair.state->frames, 1u);
  // Equality alone would also hold at 0 and 0, so the lower bound below proves that instructions
  // were really compared.
  EXPECT_EQ(pair.state->compared, pair.main->interpreter_fallbacks);
  EXPECT_GT(pair.state->compared, 1000u);
}

// A compiled unit with a wrong extra cycle: around the instruction it passes
// the hooks as compiled code does, but retires one cycle too many.
void faulty_unit(CpuState* cpu) {
  // The hook is detached while interp_step runs, leaving one before call (0) and one after call
  // (1). The extra cycle is added ahead of the after call, which therefore sees it.
  CpuInstructionFn hook = cpu->on_instruction;
  hook(cpu->ctx, 0);
  cpu->on_instruction = nullptr;
  interp_step(cpu);
  cpu->cycles += 1;
  cpu->on_instruction = hook;
  hook(cpu->ctx, 1);
}
// Offset 2 is the LDA $00 at $E002; other offsets get no compiled code.
CompiledEntry faulty_lookup(int, int, int offset) { return offset == 0x0002 ? faulty_unit : nullptr; }

TEST(Lockstep, InjectedCycleFaultIsCaught) {
  Pair pair;
  pair.main->code_lookup = faulty_lookup;
  console_run_frame(pair.main.get());
  EXPECT_EQ(pair.state->diverged, 1);
  std::string text = pair.state->text;
  EXPECT_EQ(text.rfind("DIVERGENCE between the recompiled code and the interpreter: CPU state after the instruction\n", 0),
            0u) << text;
  EXPECT_NE(text.find("After the instruction at E002:\n"), std::string::npos) << text;
  size_t main_line = text.find("  recompiled  PC=");
  size_t ref_line = text.find("  reference   PC=");
  ASSERT_NE(main_line, std::string::npos);
  ASSERT_NE(ref_line, std::string::npos);
  // The two lines differ only in their cycle counts.
  std::string a = text.substr(main_line, text.find('\n', main_line) - main_line);
  std::string b = text.substr(ref_line, text.find('\n', ref_line) - ref_line);
  EXPECT_NE(a.substr(a.find("cycles=")), b.substr(b.find("cycles=")));
  // Column 13 is just past the differing labels, so this compares everything from PC= up to the
  // cycle count.
  EXPECT_EQ(a.substr(13, a.find("cycles=") - 13), b.substr(13, b.find("cycles=") - 13));
  // Once diverged, every frame check reports it without comparing.
  EXPECT_EQ(lockstep_frame_check(pair.state), 1);
  EXPECT_EQ(pair.state->frames, 0u);
}

TEST(Lockstep, ReferenceBehindIsReportedBefore) {
  Pair pair;
  // Changed after lockstep_start, so the mismatch already exists when the first instruction
  // begins.
  pair.reference->cpu.a = 0x99;
  console_step(pair.main.get());
  std::string text = pair.state->text;
  EXPECT_EQ(text.rfind("DIVERGENCE between the recompiled code and the interpreter: state BEFORE the instruction\n", 0),
            0u) << text;
  EXPECT_NE(text.find("  reference   PC=E000 A=99"), std::string::npos) << text;
  // The ring held one state only: one line with an empty label.
  EXPECT_EQ(text.find("              PC=E000"), text.rfind("              PC=E000")) << text;
}

TEST(Lockstep, MemoryPositionsAndTruncation) {
  static LockstepState state;
  std::memset(static_cast<void*>(&state), 0, sizeof(state));
  static uint8_t a[65536], b[65536];
  // Positions count elements, not bytes: byte 4661 at 2 bytes each is 4661 / 2 = 2330, and below
  // byte 4 at 4 bytes each is 1.
  b[4661] = 1;
  EXPECT_EQ(lockstep_compare_memory(&state, "VRAM", a, b, sizeof(a), 2), 1);
  EXPECT_NE(std::string(state.text).find("VRAM differs at the end of the frame (position 2330)"), std::string::npos);
  std::memset(static_cast<void*>(&state), 0, sizeof(state));
  b[4661] = 0;
  b[4] = 1;
  EXPECT_EQ(lockstep_compare_memory(&state, "image", a, b, 8, 4), 1);
  EXPECT_NE(std::string(state.text).find("image differs at the end of the frame (position 1)"), std::string::npos);
  EXPECT_EQ(lockstep_compare_memory(&state, "same", a, a, sizeof(a), 1), 0);
  // 16,000 characters overfill the text, which must stop one short of its size to keep the
  // terminator.
  for (int i = 0; i < 1000; ++i) lockstep_printf(&state, "%s", "0123456789abcdef");
  EXPECT_EQ(std::strlen(state.text), static_cast<size_t>(kLockstepTextSize - 1));
}

}  // namespace
