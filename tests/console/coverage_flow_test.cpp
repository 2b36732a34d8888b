// The coverage collector on code whose flow the test knows: the sets, the
// edges of every kind, and the file it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/coverage.h"
#include "tests/support/console_fixture.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/program_loader.h"

namespace {

// Checks the coverage collector at three levels: its key sets by direct inserts, its edge rules by
// calling coverage_before and coverage_after around CPU state set by hand, and its output by
// running a whole program on a console. A code place is a 24-bit id made of window, bank and
// offset; two ids and a kind letter make an edge key. The program runs attach a collector after
// the reset, step to `done`, write the file and compare it with header() plus kFlowBody, so a
// change to the format or the program must be carried into those strings.
ConsolePtr new_console() { return console_fixture_blank(); }

std::string program_bin(const char* name) { return std::string(QUILLRUN_PROGRAM_DIR) + "/" + name + ".bin"; }

// Binary mode keeps line ends as written, so the comparison is byte for byte. A file that cannot
// be opened gives an empty string, which then fails the comparison.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Scans the slots in order instead of probing, so the result does not depend on where the
// collector places a key. Key 0 cannot be looked up, as it would match an unused slot of a zeroed
// table.
bool has_key(const uint64_t* table, uint64_t capacity, uint64_t key) {
  for (uint64_t i = 0; i < capacity; ++i) {
    if (table[i] == key) return true;
  }
  return false;
}

// The source id takes bits 24 to 47 and the target bits 0 to 23. An id fills 24 bits (window <<
// 21, bank << 13, 13-bit offset), so the fields do not overlap.
uint64_t edge_key(char kind, uint32_t from, uint32_t to) {
  return static_cast<uint64_t>(kind) << 48 | static_cast<uint64_t>(from) << 24 | to;
}

// Runs the program until PC reaches `done` (which does not run); the steps taken.
uint64_t run_to_done(Console* console, const ProgramImage& image) {
  uint16_t done = 0;
  EXPECT_TRUE(program_label(image, "done", &done));
  uint64_t steps = 0;
  // The limit ends a run that misses `done`; the check after the loop then reports it.
  while (console->cpu.pc != done && steps < 100000) {
    console_step(console);
    ++steps;
  }
  EXPECT_EQ(console->cpu.pc, done);
  return steps;
}

// Eight slots take three keys; a fourth would make the table half full and is dropped. The insert
// returns 0 both for a key already present and for a dropped one, so the count and has_key are
// needed to tell them apart.
TEST(CoverageSet, HalfFullSetDropsNewKeysAndSaysSoOnce) {
  uint64_t table[8] = {};
  uint64_t count = 0;
  EXPECT_EQ(coverage_set_insert(table, 8, &count, 11), 1);
  EXPECT_EQ(coverage_set_insert(table, 8, &count, 11), 0);  // already there
  EXPECT_EQ(coverage_set_insert(table, 8, &count, 12), 1);
  EXPECT_EQ(coverage_set_insert(table, 8, &count, 13), 1);
  EXPECT_EQ(coverage_set_insert(table, 8, &count, 14), 0);  // fourth new key
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(coverage_set_insert(table, 8, &count, 12), 0);
  EXPECT_TRUE(has_key(table, 8, 13));
  EXPECT_FALSE(has_key(table, 8, 14));

  CoverageState state = {};
  uint64_t edges[8] = {};
  state.edges = edges;
  state.edge_capacity = 8;
  ::testing::internal::CaptureStderr();
  // Edges 1 to 3 are stored and 4 to 6 are dropped, so three refusals must give one message.
  for (uint32_t i = 1; i <= 6; ++i) coverage_add_edge(&state, 'J', i, i + 1);
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(state.edge_count, 3u);
  EXPECT_EQ(said, "Coverage: the edge table is full; further ones are not recorded.\n");
}

TEST(CoverageEdges, InterruptAfterJsrAndWindowEnds) {
  ConsolePtr console = new_console();
  CoverageState* coverage = coverage_create();
  ASSERT_NE(coverage, nullptr);
  console->coverage = coverage;
  CpuState* cpu = &console->cpu;
  // Each window gets its own bank, so an id built from the wrong MPR cannot match the expected
  // one.
  for (int w = 0; w < 8; ++w) cpu->mpr[w] = static_cast<uint8_t>(0x10 + w);

  // A JSR at $7234 to $A010, after which an interrupt entered the handler at $E100.
  cpu->pc = 0x7234;
  // Has to run while PC is still on the JSR, since this is where the source of the edges is taken.
  coverage_before(coverage, console.get());
  coverage->current_opcode = 0x20;  // ROM is absent here: the bus reads $FF
  cpu->pc_before_interrupt = 0xA010;
  cpu->pc = 0xE100;
  cpu->interrupts_taken += 1;
  coverage_after(coverage, console.get());
  // $7234 lies in window 3, which starts at $6000, at offset $1234; MPR3 holds $13.
  const uint32_t jsr = 3u << 21 | 0x13u << 13 | 0x1234;
  EXPECT_EQ(jsr, coverage_code_id(cpu->mpr, 0x7234));
  EXPECT_TRUE(has_key(coverage->edges, coverage->edge_capacity, edge_key('C', jsr, 5u << 21 | 0x15u << 13 | 0x0010)));
  EXPECT_TRUE(has_key(coverage->edges, coverage->edge_capacity, edge_key('I', jsr, 7u << 21 | 0x17u << 13 | 0x0100)));

  // The last six bytes of a window end it: $FFFE goes on to window 0 with MPR0's bank.
  struct Case {
    uint16_t pc;
    bool edge;
    uint32_t to;
  } cases[] = {
      {0xFFFE, true, 0u << 21 | 0x10u << 13},
      {0x3FFA, true, 2u << 21 | 0x12u << 13},
      {0x3FF9, false, 0},
  };
  for (const Case& c : cases) {
    const uint64_t before = coverage->edge_count;
    cpu->pc = c.pc;
    // Offset $1FFA is the first of the last six bytes and $1FF9 lies just before them. The S edge
    // is already there after this call; the loop does not use coverage_after.
    coverage_before(coverage, console.get());
    const uint32_t from = coverage_code_id(cpu->mpr, c.pc);
    EXPECT_EQ(coverage->edge_count - before, c.edge ? 1u : 0u) << std::hex << c.pc;
    if (c.edge) {
      EXPECT_TRUE(has_key(coverage->edges, coverage->edge_capacity, edge_key('S', from, c.to))) << c.pc;
    }
  }
  // One JSR and three window cases: instructions are counted in coverage_before, as coverage_after
  // ran only once.
  EXPECT_EQ(coverage->instructions, 4u);
}

// The lines every run of coverage_flow gives, worked out from its listing.
const char* const kFlowBody =
    "X 1 F8 1FFD\nX 1 F8 1FFE\nX 1 F8 1FFF\n"
    "X 7 00 0000\nX 7 00 0001\nX 7 00 0002\nX 7 00 0004\nX 7 00 0005\nX 7 00 0007\nX 7 00 0009\n"
    "X 7 00 000B\nX 7 00 000D\nX 7 00 0010\nX 7 00 0013\nX 7 00 0016\nX 7 00 0018\nX 7 00 001A\n"
    "X 7 00 001D\nX 7 00 0020\nX 7 00 0022\nX 7 00 0025\nX 7 00 0028\nX 7 00 002B\nX 7 00 002D\n"
    "X 7 00 0030\nX 7 00 0032\nX 7 00 0035\nX 7 00 0036\nX 7 00 003A\nX 7 00 003B\nX 7 00 003C\n"
    "X 7 00 003F\nX 7 00 0042\nX 7 00 0043\nX 7 00 0045\nX 7 00 0048\nX 7 00 004A\nX 7 00 004D\n"
    "E C 7 00 000D 7 00 003A\n"
    "E C 7 00 0025 1 F8 1FFD\n"
    "E I 7 00 0036 7 00 003C\n"
    "E J 7 00 0010 7 00 0013\n"
    "E K 7 00 0016 7 00 003B\n"
    "E N 7 00 0013 7 00 0016\n"
    "E R 1 F8 1FFF 7 00 0028\n"
    "E R 7 00 003A 7 00 0010\n"
    "E S 1 F8 1FFD 2 00 0000\n"
    "E S 1 F8 1FFE 2 00 0000\n"
    "E S 1 F8 1FFF 2 00 0000\n"
    "E T 7 00 003B 7 00 0018\n"
    "E T 7 00 004D 7 00 0038\n";

std::string header(const char* version, uint32_t crc, uint64_t steps) {
  char text[160];
  std::snprintf(text, sizeof text, "# hollowmere coverage %s\n# rom-crc32 %08X\n# executed-instructions %llu\n", version,
                crc, static_cast<unsigned long long>(steps));
  return text;
}

TEST(CoverageFile, FlowProgramGivesExactlyItsLines) {
  ProgramImage image;
  std::string error;
  ASSERT_TRUE(program_image_load(&image, "coverage_flow", &error)) << error;
  DiscFixtureDesc desc;
  desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 4));
  DiscFixture disc;
  ASSERT_TRUE(disc_fixture_write(desc, &disc));
  // Computed from the image bytes, to be compared with the value the console keeps for the ROM it
  // loaded.
  const uint32_t crc = crc32(image.bytes.data(), image.bytes.size());

  // With a CD unit the file carries origins: the three work RAM instructions
  // were stored from immediates and have none.
  {
    ConsolePtr console = new_console();
    ASSERT_EQ(console_setup(console.get(), program_bin("coverage_flow").c_str(), disc.cue_path.c_str()), 0);
    console_reset(console.get());
    console->coverage = coverage_create();
    ASSERT_NE(console->coverage, nullptr);
    const uint64_t steps = run_to_done(console.get(), image);
    // kFlowBody has 38 X lines, so more than 60 steps means that some instructions ran repeatedly,
    // while each still has a single line.
    EXPECT_GT(steps, 60u);  // the wait loop ran until the timer fired
    const std::string path = disc.folder.file("flow.txt");
    ASSERT_EQ(coverage_write(console->coverage, path.c_str(), console->rom_crc32), 0);
    EXPECT_EQ(read_text(path), header("v2", crc, steps) +
                                   "# ram-instruction-origin 0 from disc, 3 without\n"
                                   "# origin-bytes-checked 0, differing from disc 0\n" +
                                   kFlowBody + "O 1 F8 1FFD -\nO 1 F8 1FFE -\nO 1 F8 1FFF -\n");
    // No temporary file may be left beside the finished one.
    EXPECT_FALSE(std::ifstream(path + ".tmp").good());
  }
  // Without a CD unit: version 1, no origin lines.
  {
    ConsolePtr console = new_console();
    // Loads the ROM bytes directly, with no cue file, which leaves the console without a CD unit.
    // The body must stay the same as above.
    ASSERT_EQ(rom_load(console.get(), image.bytes.data(), image.bytes.size()), 0);
    console_reset(console.get());
    console->coverage = coverage_create();
    ASSERT_NE(console->coverage, nullptr);
    const uint64_t steps = run_to_done(console.get(), image);
    const std::string path = disc.folder.file("flow_v1.txt");
    ASSERT_EQ(coverage_write(console->coverage, path.c_str(), console->rom_crc32), 0);
    EXPECT_EQ(read_text(path), header("v1", crc, steps) + kFlowBody);
    EXPECT_EQ(console->origin_map, nullptr);
  }
}

TEST(CoverageFile, UnwritablePathFails) {
  CoverageState* coverage = coverage_create();
  ASSERT_NE(coverage, nullptr);
  EXPECT_EQ(coverage_write(coverage, "/nonexistent/folder/coverage.txt", 0), -1);
  // This collector was not attached to a console, so the test frees it itself.
  coverage_destroy(coverage);
}

}  // namespace
