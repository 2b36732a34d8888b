#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/bios_services.h"
#include "console/bus.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/cpu.h"
#include "console/frame_audio.h"
#include "tests/support/boot_disc.h"
#include "tests/support/console_compare.h"
#include "tests/support/console_fixture.h"

namespace {

ConsolePtr make_console(void (*patch)(uint8_t* page) = nullptr) { return console_fixture_nop_card(patch); }

TEST(ConsoleStep, AdvanceZeroChangesNothing) {
  ConsolePtr console = make_console();
  static Console before;
  std::memcpy(static_cast<void*>(&before), console.get(), sizeof(Console));
  console_advance(console.get(), 0);
  EXPECT_EQ(std::memcmp(&before, console.get(), sizeof(Console)), 0);
}

// The PSG hands every piece of time it is given to its clock callback, which
// makes the console's advance chunks visible.
std::vector<uint32_t> g_pieces;
void record_piece(void*, uint32_t clocks) { g_pieces.push_back(clocks); }

TEST(ConsoleStep, PendingVramAccessAdvancesInThreeClockChunks) {
  ConsolePtr console = make_console();
  Console* k = console.get();
  k->psg.clock_callback = record_piece;
  k->vdc.pending_read = 1;
  k->vdc.access_delay = 1000;  // stays pending for the whole advance
  g_pieces.clear();
  console_advance(k, 10);
  EXPECT_EQ(g_pieces, (std::vector<uint32_t>{3, 3, 3, 1}));
  EXPECT_EQ(k->master_clock, 10u);
  // Without a pending access the clocks go at once.
  k->vdc.pending_read = 0;
  g_pieces.clear();
  console_advance(k, 10);
  EXPECT_EQ(g_pieces, (std::vector<uint32_t>{10}));
}

TEST(ConsoleStep, TimerPeriods) {
  struct Case {
    uint8_t reload;
    int32_t period;
  } cases[] = {{0, 3072}, {2, 9216}};
  for (const Case& c : cases) {
    ConsolePtr console = make_console();
    Console* k = console.get();
    bus_write(k, 0xFF << 13 | 0x0C00, c.reload);
    bus_write(k, 0xFF << 13 | 0x0C01, 1);
    int requests = 0;
    // Small steps: the request appears once per period.
    for (int32_t t = 0; t < c.period * 4; t += 64) {
      console_advance(k, 64);
      if (k->cpu.irq_request & kIrqTimer) {
        ++requests;
        k->cpu.irq_request &= static_cast<uint8_t>(~kIrqTimer);
      }
    }
    EXPECT_EQ(requests, 4) << int(c.reload);
  }
}

TEST(ConsoleStep, LongAdvanceLosesNoTimerTicks) {
  ConsolePtr console = make_console();
  Console* k = console.get();
  bus_write(k, 0xFF << 13 | 0x0C00, 3);
  bus_write(k, 0xFF << 13 | 0x0C01, 1);
  console_advance(k, 3072 * 3);  // three counts in one call
  EXPECT_EQ(k->timer_counter, 0);
  EXPECT_EQ(k->cpu.irq_request & kIrqTimer, 0);
  console_advance(k, 3072);
  EXPECT_NE(k->cpu.irq_request & kIrqTimer, 0);
  EXPECT_EQ(k->timer_counter, 3);
}

// Routine probes for the BIOS path.
int32_t g_entry_cycles = -1;
int32_t g_entry_clocks = -1;
void probe_routine(Console* console) {
  g_entry_cycles = console->cpu.insn_cycles;
  g_entry_clocks = console->cpu.clocks_done;
  console->cpu.pc = 0xE200;  // "return" somewhere harmless
}

ConsolePtr make_bios_console(uint16_t pc) {
  ConsolePtr console = make_console();
  BiosRoutineMap* map = static_cast<BiosRoutineMap*>(std::calloc(1, sizeof(BiosRoutineMap)));
  map->routines[0xE05A - 0xE000] = probe_routine;
  map->routines[0xE150 - 0xE000] = probe_routine;
  map->active = 1;
  console->sbios_table = map;
  console->sbios_table_owned = 1;
  console->cpu.pc = pc;
  return console;
}

TEST(ConsoleStep, BiosRoutineEntryCosts) {
  struct Case {
    uint16_t pc;
    int32_t cycles;
  } cases[] = {{0xE05A, 4}, {0xE150, 0}};
  for (const Case& c : cases) {
    ConsolePtr console = make_bios_console(c.pc);
    g_entry_cycles = -1;
    uint32_t clocks = console_step(console.get());
    EXPECT_EQ(g_entry_cycles, c.cycles) << std::hex << c.pc;
    EXPECT_EQ(g_entry_clocks, c.cycles * 12) << std::hex << c.pc;
    EXPECT_EQ(clocks, static_cast<uint32_t>(c.cycles * 12)) << std::hex << c.pc;
    EXPECT_EQ(console->cpu.pc, 0xE200);
  }
}

TEST(ConsoleStep, NmiReturnRunsAsGuestCode) {
  ConsolePtr console = make_console([](uint8_t* page) {
    page[0x08F7] = 0x40;  // RTI at $E8F7
  });
  BiosRoutineMap* map = static_cast<BiosRoutineMap*>(std::calloc(1, sizeof(BiosRoutineMap)));
  map->active = 1;
  console->sbios_table = map;
  console->sbios_table_owned = 1;
  Console* k = console.get();
  k->cpu.pc = 0xE8F7;
  k->cpu.s = 0xFC;
  k->work_ram[0x1FD] = 0x00;  // P
  k->work_ram[0x1FE] = 0x34;  // PC low
  k->work_ram[0x1FF] = 0x12;  // PC high
  k->cpu.mpr[1] = 0xF8;
  console_step(k);
  EXPECT_EQ(k->cpu.pc, 0x1234);
  EXPECT_EQ(k->interpreter_fallbacks, 1u);
  EXPECT_EQ(map->first_missing_pc, 0);
}

TEST(ConsoleStep, MissingRoutineReportsOnceAndSpins) {
  ConsolePtr console = make_bios_console(0xE300);
  Console* k = console.get();
  ::testing::internal::CaptureStderr();
  uint32_t first = console_step(k);
  uint32_t second = console_step(k);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Synthetic BIOS: the game called routine $E300, which does not exist", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1);  // one line only
  EXPECT_EQ(first, 48u);
  EXPECT_EQ(second, 48u);
  EXPECT_EQ(k->cpu.pc, 0xE300);
  EXPECT_EQ(k->sbios_table->first_missing_pc, 0xE300);
}

void compiled_noop(CpuState*) {}
CompiledEntry lookup_noop(int, int, int) { return compiled_noop; }

TEST(ConsoleStep, EmptyCompiledEntryFallsThroughToInterpreter) {
  ConsolePtr console = make_console();
  Console* k = console.get();
  k->code_lookup = lookup_noop;
  uint16_t pc = k->cpu.pc;
  console_step(k);
  EXPECT_EQ(k->compiled_entries, 1u);
  EXPECT_EQ(k->interpreter_fallbacks, 1u);
  EXPECT_EQ(k->cpu.pc, pc + 1);  // one NOP interpreted
}

TEST(ConsoleStep, ResetKeepsRamAndRegisters) {
  ConsolePtr console = make_console();
  Console* k = console.get();
  k->cpu.a = 1;
  k->cpu.x = 2;
  k->cpu.y = 3;
  k->cpu.s = 4;
  for (int i = 0; i < 7; ++i) k->cpu.mpr[i] = static_cast<uint8_t>(0x10 + i);
  k->cpu.mpr[7] = 0x55;
  k->cpu.speed = 1;
  k->cpu.p = 0xFF;
  k->work_ram[100] = 0x77;
  uint32_t generation = k->write_generation;
  console_reset(k);
  EXPECT_EQ(k->cpu.a, 1);
  EXPECT_EQ(k->cpu.x, 2);
  EXPECT_EQ(k->cpu.y, 3);
  EXPECT_EQ(k->cpu.s, 4);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(k->cpu.mpr[i], 0x10 + i);
  EXPECT_EQ(k->cpu.mpr[7], 0);
  EXPECT_EQ(k->cpu.speed, 0);
  EXPECT_EQ(k->cpu.p, 0xC7);
  EXPECT_EQ(k->cpu.pc, 0xE000);
  EXPECT_EQ(k->work_ram[100], 0x77);
  EXPECT_NE(k->write_generation, generation);
  EXPECT_EQ(k->vdc.frame_log, nullptr);
}

// The frame loop runs plain steps back to back and passes over the synthetic
// BIOS's idle vertical-sync rounds; a phase 0 hook besides the step hook (the
// extra hook) makes it run every step on its own. Both ways leave the same
// console after every frame.
void no_hook(Console*, int) {}

void expect_loop_matches_single_steps(ConsolePtr plain, ConsolePtr stepped, int frames) {
  ASSERT_TRUE(plain && stepped);
  stepped->extra_hook = no_hook;
  for (int frame = 1; frame <= frames; ++frame) {
    ASSERT_EQ(console_run_frame(plain.get()), 1) << frame;
    ASSERT_EQ(console_run_frame(stepped.get()), 1) << frame;
    ASSERT_EQ(console_compare_state(plain.get(), stepped.get()), "") << "frame " << frame;
  }
}

ConsolePtr busy_console() { return console_fixture_card_file(std::string(QUILLRUN_PROGRAM_DIR) + "/busy.bin"); }

// The demo disc, booted by the synthetic BIOS.
bool write_demo_disc(DiscFixture* disc) {
  std::vector<uint8_t> image;
  return boot_disc_program("demo", &image) && boot_disc_write(image, BootDiscOptions{}, disc);
}

ConsolePtr disc_or_busy(bool use_disc, const DiscFixture& disc) {
  return use_disc ? console_fixture_disc(disc.cue_path) : busy_console();
}

TEST(ConsoleStep, FrameLoopLeavesWhatSingleStepsLeave) {
  expect_loop_matches_single_steps(busy_console(), busy_console(), 300);
  DiscFixture disc;
  ASSERT_TRUE(write_demo_disc(&disc));
  expect_loop_matches_single_steps(console_fixture_disc(disc.cue_path), console_fixture_disc(disc.cue_path), 600);
}

// A PSG write takes what is left of the quiet span from the span and the
// clocks it hands over, without working it out again. Against a console whose
// span is forgotten before every step (so that its next advance works it out
// afresh), the clocks left until the next sample (span less pending clocks)
// agree after every step, and the frames' sound is the same.
TEST(ConsoleStep, PsgWritesKeepWhatIsLeftOfTheQuietSpan) {
  DiscFixture disc;
  ASSERT_TRUE(write_demo_disc(&disc));
  const struct {
    const char* what;
    bool disc;
    int frames;
  } cases[] = {{"card", false, 60}, {"disc", true, 240}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConsolePtr kept = disc_or_busy(c.disc, disc);
    ConsolePtr fresh = disc_or_busy(c.disc, disc);
    ASSERT_TRUE(kept && fresh);
    uint64_t compared = 0;
    for (int frame = 1; frame <= c.frames; ++frame) {
      while (!kept->frame_done) {
        fresh->sound_quiet_clocks = 0;
        console_step(kept.get());
        console_step(fresh.get());
        ASSERT_EQ(kept->master_clock, fresh->master_clock);
        if (kept->sound_quiet_clocks == 0 || fresh->sound_quiet_clocks == 0) continue;
        ASSERT_EQ(kept->sound_quiet_clocks - kept->sound_pending_clocks,
                  fresh->sound_quiet_clocks - fresh->sound_pending_clocks)
            << "frame " << frame << " at clock " << kept->master_clock;
        ++compared;
      }
      ASSERT_EQ(fresh->frame_done, 1);
      for (Console* k : {kept.get(), fresh.get()}) {
        k->frame_done = 0;
        k->cpu.stop = 0;
        console_frame_audio(k);
      }
      ASSERT_EQ(kept->psg_sample_count, fresh->psg_sample_count) << frame;
      ASSERT_EQ(std::memcmp(kept->psg_samples, fresh->psg_samples, sizeof kept->psg_samples), 0) << frame;
    }
    EXPECT_GT(compared, 1000u);
  }
}

// What a step hook saw: its calls in order (phase, PC and cycle count folded
// together), per console. It may take itself off at a given call and phase.
struct HookLog {
  const Console* console = nullptr;
  uint64_t calls = 0;
  uint64_t digest = 14695981039346656037ull;
  uint64_t clear_at_call = 0;
  int clear_phase = 0;
};
HookLog g_hook_logs[2];

void logging_hook(Console* console, int phase) {
  HookLog* log = console == g_hook_logs[0].console ? &g_hook_logs[0] : &g_hook_logs[1];
  log->calls += 1;
  for (uint64_t v : {uint64_t(phase), uint64_t(console->cpu.pc), console->cpu.cycles}) {
    log->digest = (log->digest ^ v) * 1099511628211ull;
  }
  if (log->calls >= log->clear_at_call && phase == log->clear_phase && log->clear_at_call != 0) {
    console->step_hook = nullptr;
  }
}

// The frame loop with the step hook alone calls it inline around each
// instruction and from the BIOS routines. The hook sees the same calls, and
// the console ends in the same state, as when every step runs on its own;
// also when the hook takes itself off part way through a frame, at either
// phase.
TEST(ConsoleStep, HookedFrameLoopCallsTheHookAsSingleStepsDo) {
  DiscFixture disc;
  ASSERT_TRUE(write_demo_disc(&disc));
  const struct {
    const char* what;
    bool disc;
    int frames;
    uint64_t clear_at_call;
    int clear_phase;
  } cases[] = {
      {"card, hook kept", false, 120, 0, 0},
      {"disc, hook kept", true, 300, 0, 0},
      {"card, hook off at phase 0", false, 3, 20001, 0},
      {"card, hook off at phase 1", false, 3, 20002, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConsolePtr consoles[2] = {disc_or_busy(c.disc, disc), disc_or_busy(c.disc, disc)};
    ASSERT_TRUE(consoles[0] && consoles[1]);
    for (int k = 0; k < 2; ++k) {
      g_hook_logs[k] = HookLog{consoles[k].get(), 0, 14695981039346656037ull, c.clear_at_call, c.clear_phase};
      consoles[k]->step_hook = logging_hook;
    }
    consoles[1]->extra_hook = no_hook;
    for (int frame = 1; frame <= c.frames; ++frame) {
      for (ConsolePtr& k : consoles) ASSERT_EQ(console_run_frame(k.get()), 1) << frame;
      ASSERT_EQ(g_hook_logs[0].calls, g_hook_logs[1].calls) << "frame " << frame;
      ASSERT_EQ(g_hook_logs[0].digest, g_hook_logs[1].digest) << "frame " << frame;
      ASSERT_EQ(console_compare_state(consoles[0].get(), consoles[1].get()), "") << "frame " << frame;
    }
    EXPECT_EQ(consoles[0]->step_hook, c.clear_at_call ? nullptr : logging_hook);
    EXPECT_GT(g_hook_logs[0].calls, c.clear_at_call ? c.clear_at_call - 1 : 100000u);
  }
}

}  // namespace
