// Code read from a fixture disc into CD RAM by a program that drives the SCSI
// registers, run there and in two copies: the coverage file names its disc
// origin, and code changed after the read is reported as changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/coverage.h"
#include "console/origin_map.h"
#include "tests/support/console_fixture.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/program_loader.h"

namespace {

// At disc byte $800 (sector 1): LDA #$12 / STA $2210 / LDX #3 / DEX / BNE -3 / RTS.
const std::vector<uint8_t> kRoutine = {0xA9, 0x12, 0x8D, 0x10, 0x22, 0xA2, 0x03, 0xCA, 0xD0, 0xFD, 0x60};

struct DiscRun {
  DiscFixture disc;
  ProgramImage image;
  ConsolePtr console = console_fixture_blank();
  std::string text;  // the coverage file

  // Runs coverage_disc to `done` and writes the coverage file as name.
  void run(const char* name) {
    DiscFixtureDesc desc;
    std::vector<uint8_t> data(2 * 2048);
    std::copy(kRoutine.begin(), kRoutine.end(), data.begin() + 2048);
    desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 4).with_data(data));
    ASSERT_TRUE(disc_fixture_write(desc, &disc));
    std::string error;
    ASSERT_TRUE(program_image_load(&image, "coverage_disc", &error)) << error;
    const std::string bios = std::string(QUILLRUN_PROGRAM_DIR) + "/coverage_disc.bin";
    ASSERT_EQ(console_setup(console.get(), bios.c_str(), disc.cue_path.c_str()), 0);
    console_reset(console.get());
    console->coverage = coverage_create();
    ASSERT_NE(console->coverage, nullptr);
    uint16_t done = 0;
    ASSERT_TRUE(program_label(image, "done", &done));
    for (uint64_t steps = 0; console->cpu.pc != done && steps < 20000000; ++steps) console_step(console.get());
    ASSERT_EQ(console->cpu.pc, done);
    const std::string path = disc.folder.file(name);
    ASSERT_EQ(coverage_write(console->coverage, path.c_str(), console->rom_crc32), 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  }

  // The lines that start with one of the prefixes, in file order.
  std::string lines(const std::vector<std::string>& prefixes) const {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
      for (const std::string& p : prefixes) {
        if (line.compare(0, p.size(), p) == 0) {
          out += line + "\n";
          break;
        }
      }
    }
    return out;
  }
};

TEST(CoverageDisc, RamCodeNamesItsDiscOriginAndChangedCodeHasNone) {
  DiscRun first;
  first.run("first.txt");
  if (HasFatalFailure()) return;

  // 10 instructions per call of the routine; the last call's first one was
  // changed by a store of an immediate. 17 bytes are compared per whole call.
  EXPECT_EQ(first.lines({"# ram", "# origin"}),
            "# ram-instruction-origin 39 from disc, 1 without\n"
            "# origin-bytes-checked 66, differing from disc 0\n");
  std::string executed, origins;
  for (const char* base : {"00", "08", "0C"}) {
    for (const char* low : {"00", "02", "05", "07", "08", "0A"}) {
      executed += std::string("X 2 80 ") + base + low + "\n";
      origins += std::string("O 2 80 ") + base + low + " 8" + low + "\n";
      if (std::string(base) == "00" && std::string(low) == "00") origins += "O 2 80 0000 -\n";
    }
  }
  EXPECT_EQ(first.lines({"X 2 "}), executed);
  // The last call finds its run again (the copy at $4C00 was the last one
  // seen), and the changed byte at $4001 now cuts it short.
  EXPECT_EQ(first.lines({"O ", "L "}), origins + "L 0 800 800\nL 2 7FE 802\nL 800 B 800\nL C00 B 800\n");
  // Calls into the three copies and their returns.
  char edges[400];
  uint16_t loaded = 0, back[3] = {}, done = 0;
  ASSERT_TRUE(program_label(first.image, "loaded", &loaded) && program_label(first.image, "back0", &back[0]) &&
              program_label(first.image, "back1", &back[1]) && program_label(first.image, "back2", &back[2]) &&
              program_label(first.image, "done", &done));
  std::snprintf(edges, sizeof edges,
                "E C 7 00 %04X 2 80 0000\nE C 7 00 %04X 2 80 0800\nE C 7 00 %04X 2 80 0C00\nE C 7 00 %04X 2 80 0000\n"
                "E R 2 80 000A 7 00 %04X\nE R 2 80 000A 7 00 %04X\nE R 2 80 080A 7 00 %04X\n"
                "E R 2 80 0C0A 7 00 %04X\n",
                loaded & 0x1FFF, (back[1] - 3) & 0x1FFF, back[1] & 0x1FFF, (done - 3) & 0x1FFF, back[0] & 0x1FFF,
                done & 0x1FFF, back[1] & 0x1FFF, back[2] & 0x1FFF);
  std::istringstream edge_lines(first.lines({"E "}));
  std::string ram_edges;
  for (std::string line; std::getline(edge_lines, line);) {
    if (line.find(" 2 80 ") != std::string::npos) ram_edges += line + "\n";
  }
  EXPECT_EQ(ram_edges, edges);

  // A byte changed without the bus keeps its origin but no longer matches
  // the disc: one differing byte, and the instruction has no origin.
  Console* console = first.console.get();
  OriginMap* map = console->origin_map;
  ASSERT_NE(map, nullptr);
  console->cd_unit->cd_ram[0x0006] = 0x04;  // LDX #3 becomes LDX #4
  const uint64_t checked = map->bytes_checked;
  EXPECT_EQ(coverage_find_origin(map, console, 0x4005, 2), kCoverageNoOrigin);
  EXPECT_EQ(map->bytes_checked - checked, 2u);
  EXPECT_EQ(map->bytes_differing, 1u);
  EXPECT_EQ(coverage_find_origin(map, console, 0x4007, 1), 0x807u);

  // The same run again writes the same file.
  DiscRun second;
  second.run("second.txt");
  if (HasFatalFailure()) return;
  EXPECT_EQ(first.text, second.text);
}

}  // namespace
