// The CRT effects on the opengl renderer (Mesa) under Xvfb, as a player's
// machine would draw them: the profile checks of the software renderer hold
// within 2 levels, Sharp's whole-pixel blocks hold, and the demo disc runs
// with each of the eight effects, keeping a screenshot of each in
// build/test_artifacts/crt/. The GL work runs in child processes so that the
// X display and driver never leak into the other tests.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/frontend/crtfx_canvas.h"
#include "tests/frontend/window_demo_disc.h"
#include "tests/frontend/xvfb_support.h"

namespace {

constexpr const char* kChildVariable = "QUILLRUN_CRT_XVFB_CHILD";
constexpr const char* kEffectWords[8] = {"off", "scanlines", "mask", "slot", "shadow", "glow", "glow_mask",
                                         "glow_slot"};

bool start_xvfb(xvfb::XvfbServer* server) {
  const std::string binary = xvfb::find_on_path("Xvfb");
  // CI has Xvfb (scripts/setup.sh installs it): without it this must fail.
  if (binary.empty()) {
    ADD_FAILURE() << "Xvfb is not installed (scripts/setup.sh installs it)";
    return false;
  }
  if (!server->start(binary)) {
    ADD_FAILURE() << "Xvfb did not report a display number within 15 s";
    return false;
  }
  return true;
}

struct ProgramRun {
  std::string output;  // standard output and standard error
  bool finished = false;
  int status = -1;
};

bool exited_zero(const ProgramRun& run) {
  return run.finished && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

// Reads a child's pipe to its end (or the deadline) and collects its status.
ProgramRun finish_child(pid_t pid, int fd, int timeout_s) {
  ProgramRun run;
  run.finished = xvfb::read_until(fd, &run.output, xvfb::Clock::now() + std::chrono::seconds(timeout_s), false);
  close(fd);
  if (run.finished) {
    waitpid(pid, &run.status, 0);
  } else {
    xvfb::stop_process(pid, 1000);
  }
  return run;
}

// The program itself on the Xvfb display with the opengl renderer, as a
// player would start it.
ProgramRun run_program(int display, const std::vector<std::string>& words, int timeout_s) {
  const std::string program = std::string(QUILLRUN_PROGRAM_DIR) + "/../quillrun";
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    const std::string display_name = ":" + std::to_string(display);
    setenv("DISPLAY", display_name.c_str(), 1);
    setenv("SDL_VIDEO_DRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "opengl", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  return finish_child(pid, fds[0], timeout_s);
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(CrtfxXvfb, OpenglDrawsTheProfilesAndSharpBlocks) {
  xvfb::XvfbServer server;
  ASSERT_TRUE(start_xvfb(&server));
  int fd = -1;
  const pid_t pid = xvfb::start_test_child(server.display, "CrtfxXvfb.DISABLED_OpenglChild", kChildVariable, "1", &fd);
  ASSERT_GT(pid, 0);
  const ProgramRun run = finish_child(pid, fd, 120);
  ASSERT_TRUE(run.finished) << "the child did not finish within 120 s:\n" << run.output;
  EXPECT_TRUE(exited_zero(run)) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("child: renderer opengl"), std::string::npos) << run.output;
}

// Runs only in the child that the test above starts.
TEST(CrtfxXvfb, DISABLED_OpenglChild) {
  ASSERT_NE(std::getenv(kChildVariable), nullptr) << "runs only as the child of the test above";
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("crt", 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_Renderer* renderer = SDL_CreateRenderer(window, "opengl");
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  std::printf("child: renderer %s\n", SDL_GetRendererName(renderer));
  crt_check_scanline_profiles(renderer, 2);
  crt_check_short_rect_keeps_mask(renderer, 2);
  crt_check_glow_readd_without_mask(renderer, 3);
  crt_check_sharp_blocks(renderer);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
}

TEST(CrtfxXvfb, DemoDiscRunsWithEachEffect) {
  xvfb::XvfbServer server;
  ASSERT_TRUE(start_xvfb(&server));
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  const std::string artefacts = std::string(QUILLRUN_BINARY_DIR) + "/test_artifacts/crt";
  mkdir((std::string(QUILLRUN_BINARY_DIR) + "/test_artifacts").c_str(), 0755);
  mkdir(artefacts.c_str(), 0755);
  std::string off_picture;
  for (int effect = 0; effect < 8; ++effect) {
    const std::string word = kEffectWords[effect];
    SCOPED_TRACE("crt=" + word);
    const std::string config = disc.folder.file("crt_" + word + ".ini");
    {
      std::ofstream out(config);
      out << "; Quillrun settings\ncrt=" << word << "\n";
    }
    const std::string dumps = disc.folder.file("dumps_" + word);
    ASSERT_EQ(mkdir(dumps.c_str(), 0755), 0);
    const ProgramRun run = run_program(server.display,
                                       {"--config", config, "--frames", "90", "--screen-dump", "60", "30", dumps,
                                        "--save", disc.folder.file("demo.brm"), disc.cue_path},
                                       120);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_TRUE(exited_zero(run)) << run.output;
    EXPECT_NE(run.output.find("Window closed after 90 frames."), std::string::npos) << run.output;
    // The first image shown from frame 60 on (a loaded machine shows few).
    std::string shot;
    for (int frame = 60; frame < 90 && shot.empty(); ++frame) {
      char name[32];
      std::snprintf(name, sizeof name, "/q%06d_0.bmp", frame);
      if (!file_bytes(dumps + name).empty()) shot = dumps + name;
    }
    const std::string kept = artefacts + "/crt_" + std::to_string(effect) + "_" + word + ".bmp";
    const std::string bytes = file_bytes(shot);
    ASSERT_GT(bytes.size(), 1000u) << "no screenshot at " << shot << "\n" << run.output;
    std::ofstream(kept, std::ios::binary) << bytes;
    // Each effect changes the picture.
    if (effect == 0) {
      off_picture = bytes;
    } else {
      EXPECT_NE(bytes, off_picture);
    }
  }
}
