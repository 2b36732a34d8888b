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

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(CrtfxXvfb, OpenglDrawsTheProfilesAndSharpBlocks) {
  xvfb::XvfbServer server;
  ASSERT_TRUE(xvfb::start_or_fail(&server));
  xvfb::expect_opengl_child_passed(
      xvfb::run_test_child(server.display, "CrtfxXvfb.DISABLED_OpenglChild", kChildVariable, "1", 120), 120);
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
  ASSERT_TRUE(xvfb::start_or_fail(&server));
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
    const xvfb::ProgramRun run = xvfb::run_program(server.display,
                                       {"--config", config, "--frames", "90", "--screen-dump", "60", "30", dumps,
                                        "--save", disc.folder.file("demo.brm"), disc.cue_path},
                                       120);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_TRUE(xvfb::exited_zero(run)) << run.output;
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
