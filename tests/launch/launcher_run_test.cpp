// The launcher's scripted run with the program itself: the hidden console
// records the effects first, then the script moves, opens and closes the
// menu and starts the game, saving four screenshots on the way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/boot_disc.h"
#include "tests/support/child_run.h"

namespace fs = std::filesystem;

namespace {

// The offscreen driver with the software renderer. The offscreen driver's GL
// libraries keep allocations past exit; the launcher's own memory is checked
// by the in-process tests.
ChildRun run_program(std::vector<std::string> words, const fs::path& dir) {
  const std::string out = (dir / "out.txt").string();
  return child_finish(child_start(std::string(QUILLRUN_BINARY_DIR) + "/quillrun", std::move(words), dir.string(), out,
                                  {"SDL_VIDEO_DRIVER=offscreen", "SDL_RENDER_DRIVER=software",
                                   "ASAN_OPTIONS=detect_leaks=0"}),
                      out);
}

}  // namespace

TEST(WindowRunsLauncher, ScriptedRunRecordsTheEffectsAndStartsTheGame) {
  fs::path dir = fs::temp_directory_path() / ("launcher_run_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "shots");
  std::vector<uint8_t> image;
  ASSERT_TRUE(boot_disc_program("sfx_disc", &image));
  DiscFixture disc;
  BootDiscOptions options;
  options.name = "sfx";
  ASSERT_TRUE(boot_disc_write(image, options, &disc));
  const std::string config = (dir / "q.ini").string();
  ChildRun run = run_program({"--config", config, "--launcher-test", (dir / "shots").string(), "--frames", "5",
                              disc.cue_path},
                             dir);
  EXPECT_EQ(run.code, 0) << run.out;
  for (const char* name : {"Orvane Logo.jpg", "ORVANE I II.jpg", "Orvane III.jpg", "Orvane IV.jpg"})
    EXPECT_NE(run.out.find(std::string("Launcher: missing image ") + name + ".\n"), std::string::npos) << run.out;
  // The effects are recorded before the script's first step, then stored.
  const size_t recorded = run.out.find("Launcher: Orvane effects recorded by the hidden console: 3 of 3 (");
  const size_t first_shot = run.out.find("Launcher: screen saved to ");
  ASSERT_NE(recorded, std::string::npos) << run.out;
  EXPECT_LT(recorded, first_shot);
  EXPECT_TRUE(fs::exists(dir / "launcher_sfx.bin"));
  for (int tick : {40, 70, 110, 150}) {
    fs::path shot = dir / "shots" / ("launcher_" + std::to_string(tick) + ".bmp");
    EXPECT_TRUE(fs::exists(shot)) << shot;
    EXPECT_NE(run.out.find("Launcher: screen saved to " + shot.string() + ".\n"), std::string::npos) << run.out;
  }
  EXPECT_NE(run.out.find("Launcher: options menu opened.\n"), std::string::npos);
  EXPECT_NE(run.out.find("Launcher: options menu closed.\n"), std::string::npos);
  EXPECT_NE(run.out.find("Launcher: Orvane Saga chosen, starting the game.\n"), std::string::npos);
  EXPECT_EQ(run.out.find("Options saved"), std::string::npos);

  // A second run reads the cache the first one wrote.
  ChildRun again = run_program({"--config", config, "--launcher-test", (dir / "shots").string(), "--frames", "5",
                                disc.cue_path},
                               dir);
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_NE(again.out.find("Launcher: efeitos do Orvane lidos de " + (dir / "launcher_sfx.bin").string() + ".\n"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(again.out.find("recorded by the hidden console"), std::string::npos);
  fs::remove_all(dir);
}
