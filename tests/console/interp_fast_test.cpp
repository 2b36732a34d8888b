#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_step.h"
#include "console/interp.h"
#include "tests/support/boot_disc.h"
#include "tests/support/console_compare.h"
#include "tests/support/console_fixture.h"

namespace {

// What the fast run holds in locals and hands back: the registers and every
// count an instruction's advance moves, compared after every run.
std::string compare_held(const Console* a, const Console* b) {
  const CpuState& x = a->cpu;
  const CpuState& y = b->cpu;
  if (x.a != y.a || x.x != y.x || x.y != y.y || x.s != y.s || x.p != y.p || x.pc != y.pc) return "registers";
  if (x.cycles != y.cycles || x.insn_cycles != y.insn_cycles || x.clocks_done != y.clocks_done ||
      x.extra_clocks != y.extra_clocks || x.irq_pending != y.irq_pending) {
    return "instruction bookkeeping";
  }
  if (a->master_clock != b->master_clock || a->timer_prescaler != b->timer_prescaler ||
      a->video_pending_clocks != b->video_pending_clocks || a->sound_pending_clocks != b->sound_pending_clocks) {
    return "clock counts";
  }
  if (std::memcmp(a->work_ram, b->work_ram, sizeof a->work_ram) != 0) return "work RAM";
  if (std::memcmp(a->page_write_count, b->page_write_count, sizeof a->page_write_count) != 0) return "page counts";
  return "";
}

// Runs through the frame loop's plain path against the same number of single
// steps: one instruction per run for the first third (so that every result is
// seen, even flags the next instruction overwrites), then runs of 1 to 64.
// Both consoles must agree after every run, whole (console_compare_state)
// every 64 runs and at the end.
void expect_runs_match_single_steps(Console* plain, Console* stepped, int64_t total_steps) {
  uint32_t seed = 12345;
  int64_t done = 0;
  for (int run = 0; done < total_steps; ++run) {
    seed = seed * 1103515245u + 12345u;
    const int64_t want = done < total_steps / 3 ? 1 : 1 + ((seed >> 16) & 63);
    int64_t ran = interp_run_console(plain, want);
    ASSERT_GT(ran, 0) << "the plain path refused a plain console at step " << done;
    for (int64_t i = 0; i < ran; ++i) console_step(stepped);
    done += ran;
    // A frame end stops the run; the frame loop would clear the flag.
    ASSERT_EQ(plain->frame_done, stepped->frame_done) << "step " << done;
    plain->frame_done = 0;
    stepped->frame_done = 0;
    ASSERT_EQ(compare_held(plain, stepped), "") << "step " << done << ", PC $" << std::hex << stepped->cpu.pc;
    if (run % 64 == 0) {
      ASSERT_EQ(console_compare_state(plain, stepped), "") << "step " << done;
    }
  }
  ASSERT_EQ(console_compare_state(plain, stepped), "");
}

TEST(InterpFast, RunsMatchSingleStepsOnEveryProgram) {
  // The assembled programs whose digests are recorded, each run as a card.
  const char* const programs[] = {"addr",  "alu",      "blocks",        "branch", "busy", "cchain",
                                  "cforms", "coverage_disc", "coverage_flow", "csmc", "demo", "mpr",
                                  "stack_irq", "tmode", "vdc_scroll_split"};
  for (const char* name : programs) {
    SCOPED_TRACE(name);
    const std::string path = std::string(QUILLRUN_PROGRAM_DIR) + "/" + name + ".bin";
    ConsolePtr plain = console_fixture_card_file(path);
    ConsolePtr stepped = console_fixture_card_file(path);
    ASSERT_TRUE(plain && stepped);
    expect_runs_match_single_steps(plain.get(), stepped.get(), 120000);
  }
}

TEST(InterpFast, RunsMatchSingleStepsOnTheDemoDisc) {
  std::vector<uint8_t> image;
  DiscFixture disc;
  ASSERT_TRUE(boot_disc_program("demo", &image));
  ASSERT_TRUE(boot_disc_write(image, BootDiscOptions{}, &disc));
  ConsolePtr plain = console_fixture_disc(disc.cue_path);
  ConsolePtr stepped = console_fixture_disc(disc.cue_path);
  ASSERT_TRUE(plain && stepped);
  expect_runs_match_single_steps(plain.get(), stepped.get(), 400000);
}

// A JSR or BSR in the stack page whose pushes land on its own operand
// bytes: the target is the one the bytes gave before the pushes, as when
// every operand byte is fetched first.
TEST(InterpFast, OperandBytesAreTakenBeforeTheInstructionsOwnWrites) {
  const struct {
    const char* what;
    uint8_t bytes[3];
  } cases[] = {
      {"JSR $4000", {0x20, 0x00, 0x40}},
      {"BSR +$10", {0x44, 0x10, 0xEA}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConsolePtr consoles[2] = {console_fixture_nop_card(), console_fixture_nop_card()};
    for (ConsolePtr& k : consoles) {
      ASSERT_TRUE(k);
      k->cpu.mpr[1] = 0xF8;
      std::memcpy(k->work_ram + 0x150, c.bytes, sizeof c.bytes);
      k->cpu.pc = 0x2150;
      // The return address's high byte goes to $2152, its low byte to $2151.
      k->cpu.s = 0x52;
    }
    ASSERT_EQ(interp_run_console(consoles[0].get(), 1), 1);
    console_step(consoles[1].get());
    EXPECT_EQ(consoles[1]->cpu.pc, c.bytes[0] == 0x20 ? 0x4000 : 0x2152 + 0x10);
    EXPECT_EQ(console_compare_state(consoles[0].get(), consoles[1].get()), "");
  }
}

}  // namespace
