// The window loop in whole runs of the front end: the test pattern's pass
// count, the demo disc paced by the window, the test options' lines, and a
// quit ending the game thread.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/frontend/child_ready.h"
#include "tests/frontend/startup_test_run.h"
#include "tests/frontend/window_demo_disc.h"

namespace {

TEST(WindowRuns, TestPatternRunsExactlyTheFramesAsked) {
  window_dummy_audio();
  StartupRun run = startup_run_words({"/no/such/game.pce", "--frames", "3"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(has_line(run.out, "Window closed after 3 frames.")) << run.out;
  run = startup_run_words({"/no/such/game.pce", "--frames", "0"});
  EXPECT_TRUE(has_line(run.out, "Window closed after 1 frames.")) << run.out;
}

TEST(WindowRunsThreaded, DemoDiscPacedByTheWindowWithTheTestOptions) {
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  StartupRun run = startup_run_words({"--frames", "40", "--menu-press", "10,20", "--mark-test", "5", "--save",
                                      disc.folder.file("demo.brm"), disc.cue_path});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(has_line(run.out, "New-frame preparation: on its own thread.")) << run.out;
  EXPECT_TRUE(has_line(run.out, "Window closed after 40 frames.")) << run.out;
  // Escape during the boot program finds the options menu blocked.
  EXPECT_EQ(window_count(run.out, "--menu-press: frame "), 2) << run.out;
  EXPECT_NE(run.out.find(", program -1: menu blocked\n"), std::string::npos) << run.out;
  // Paced by the window or running free, the console comes to the same state.
  StartupRun turbo = startup_run_words(
      {"--turbo", "--prep-inline", "--frames", "40", "--save", disc.folder.file("demo.brm"), disc.cue_path});
  EXPECT_TRUE(has_line(turbo.out, "New-frame preparation: on the window thread (--prep-inline).")) << turbo.out;
  const size_t at = run.out.find("Console state: ");
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_TRUE(has_line(turbo.out, run.out.substr(at, run.out.find('\n', at) - at))) << turbo.out;
}

// The program itself in a child process: a quit from outside (SIGTERM, which
// SDL turns into the same quit event as closing the window) once the game
// thread runs. Returns the exit status and what it printed.
struct ChildRun {
  int status = -1;
  bool ready = false;  // the game thread ran before the quit
  std::string out;
};

ChildRun run_and_quit(const std::vector<std::string>& words) {
  ChildRun run;
  const std::string program = std::string(QUILLRUN_PROGRAM_DIR) + "/../quillrun";
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    setenv("SDL_VIDEO_DRIVER", "dummy", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  // The output is buffered in the pipe: the game thread says the run is up.
  run.ready = child_game_thread_started(pid);
  kill(pid, SIGTERM);
  FILE* from = fdopen(pipe_fds[0], "r");
  char line[512];
  while (std::fgets(line, sizeof line, from) != nullptr) run.out += line;
  std::fclose(from);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = status;
  return run;
}

TEST(WindowRunsThreaded, ClosingTheWindowEndsTheGame) {
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  ChildRun run = run_and_quit({"--save", disc.folder.file("demo.brm"), disc.cue_path});
  EXPECT_TRUE(run.ready) << run.out;
  ASSERT_TRUE(WIFEXITED(run.status)) << run.out;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out;
  EXPECT_NE(run.out.find("Window closed after "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Game time: "), std::string::npos) << run.out;
}

TEST(WindowRuns, StallTestPrintsItsLine) {
  window_dummy_audio();
  StartupRun run = startup_run_words({"/no/such/game.pce", "--frames", "200", "--stall-window", "20"});
  EXPECT_TRUE(has_line(run.out, "Window stalled for 20 ms (--stall-window).")) << run.out;
}

}  // namespace
