// The launcher's scripted run with the program itself: the hidden console
// records the effects first, then the script moves, opens and closes the
// menu and starts the game, saving four screenshots on the way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/boot_disc.h"

namespace fs = std::filesystem;

namespace {

struct ChildRun {
  int code = -1;
  std::string out;
};

ChildRun run_program(std::vector<std::string> words, const fs::path& dir) {
  words.insert(words.begin(), std::string(QUILLRUN_BINARY_DIR) + "/quillrun");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string out_path = (dir / "out.txt").string();
  std::string work = dir.string();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || chdir(work.c_str()) != 0) _exit(127);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    // The offscreen driver's GL libraries keep allocations past exit; the
    // launcher's own memory is checked by the in-process tests.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ChildRun run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  std::ifstream in(out_path);
  run.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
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
