// The game-knowledge hook in whole runs of the front end on the fixture
// "game" disc, and start-up's choice between lockstep and the hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/lockstep.h"
#include "frontend/frontend_state.h"
#include "frontend/startup.h"
#include "game/game_data.h"
#include "game/game_program_id.h"
#include "game/game_window_tracker.h"
#include "game/hook_dispatch.h"
#include "game/object_tracker.h"
#include "game/visual_equipment_data.h"
#include "tests/frontend/startup_test_run.h"
#include "tests/frontend/window_demo_disc.h"
#include "tests/support/equip_fixture.h"
#include "tests/support/game_fixture.h"

namespace {

const char* const kOffLines[] = {
    "Game knowledge: program recognition stays off: this build has no game data for it.",
    "Game knowledge: the CD music cut on fades stays off: this build has no game data for it.",
    "Game knowledge: instant dialog stays off: this build has no game data for it.",
    "Game knowledge: intro tracking stays off: this build has no game data for it.",
    "Game knowledge: object tracking stays off: this build has no game data for it.",
    "Game knowledge: window tracking stays off: this build has no game data for it.",
    "Game knowledge: fade tracking stays off: this build has no game data for it.",
    "Game knowledge: visual equipment stays off: this build has no game data for it.",
};

// The frame of the "Straight to menu: stopped on frame N" line; -1 when none.
long straight_to_menu_stop(const std::string& out) {
  const size_t at = out.find("Straight to menu: stopped on frame ");
  if (at == std::string::npos) return -1;
  return std::atol(out.c_str() + at + std::strlen("Straight to menu: stopped on frame "));
}

// The frame of the first "--menu-press" line and the program it names; -1 when none.
void menu_press_line(const std::string& out, long* frame, int* program) {
  *frame = -1;
  *program = 0;
  const size_t at = out.find("--menu-press: frame ");
  if (at == std::string::npos) return;
  std::sscanf(out.c_str() + at, "--menu-press: frame %ld, program %d:", frame, program);
}

// The front end on the fixture disc with the given words, with the fixture
// tables installed or the product's.
StartupRun run_fixture_disc(std::vector<std::string> words, bool fixture_tables) {
  window_dummy_audio();
  StartupRun failed;
  GameFixtureData fixture;
  std::string error;
  DiscFixture disc;
  if (!game_fixture_data(&fixture, &error) || !game_fixture_disc(&disc)) {
    failed.err = "no fixture: " + error;
    return failed;
  }
  words.insert(words.end(), {"--save", disc.folder.file("gamefix.brm"), disc.cue_path});
  // The fixture tables turn every feature on, visual equipment's art too.
  static EquipFixture* art = [] {
    auto* fx = new EquipFixture;
    equip_fixture_make(fx);
    return fx;
  }();
  if (fixture_tables) {
    game_data_set(&fixture.data);
    equip_data_set(&art->data);
  }
  StartupRun run = startup_run_words(words);
  game_data_set(nullptr);
  equip_data_set(nullptr);
  return run;
}

TEST(GameKnowledgeRunsThreaded, FixtureTablesRecogniseTheProgram) {
  StartupRun run = run_fixture_disc({"--frames", "130", "--menu-press", "100"}, true);
  EXPECT_EQ(run.code, 0) << run.err;
  long frame;
  int program;
  menu_press_line(run.out, &frame, &program);
  EXPECT_GE(frame, 100) << run.out;
  EXPECT_LE(frame, 105) << run.out;
  EXPECT_EQ(program, 8) << run.out;
  EXPECT_EQ(run.out.find("Game knowledge: "), std::string::npos) << run.out;
  EXPECT_EQ(game_program_id(), 8);
  GameProgramId.store(0);
}

TEST(GameKnowledgeRunsThreaded, ProductTablesLeaveTheProgramUnknown) {
  StartupRun run = run_fixture_disc({"--frames", "110", "--menu-press", "100"}, false);
  EXPECT_EQ(run.code, 0) << run.err;
  long frame;
  int program;
  menu_press_line(run.out, &frame, &program);
  EXPECT_GE(frame, 100) << run.out;
  EXPECT_EQ(program, -1) << run.out;
  for (const char* line : kOffLines) {
    EXPECT_TRUE(has_line(run.out, line)) << run.out;
    EXPECT_EQ(run.out.find(line), run.out.rfind(line)) << run.out;
  }
  GameProgramId.store(0);
}

// The intro's stages end straight to menu at the frame the menu is reached.
TEST(GameKnowledgeRunsThreaded, FixtureIntroEndsStraightToMenuAtItsMenu) {
  StartupRun run = run_fixture_disc({"--intro-to-menu", "--frames", "150"}, true);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(has_line(run.out, "Straight to the menu (Skip intro option): fast-forward from frame 0.")) << run.out;
  // Boot's reads take about 46 frames; the menu comes on the game's frame 20.
  const long stop = straight_to_menu_stop(run.out);
  EXPECT_GE(stop, 50) << run.out;
  EXPECT_LE(stop, 100) << run.out;
  GameProgramId.store(0);
}

TEST(GameKnowledgeRunsThreaded, ProductTablesEndStraightToMenuOnlyAfterItsFrames) {
  StartupRun run = run_fixture_disc({"--intro-to-menu", "--frames", "4005"}, false);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(straight_to_menu_stop(run.out), 4000) << run.out;
  const char* line = kOffLines[3];
  EXPECT_TRUE(has_line(run.out, line)) << run.out;
  EXPECT_EQ(run.out.find(line), run.out.rfind(line)) << run.out;
  EXPECT_EQ(run.out.find("Straight to menu: RUN"), std::string::npos) << run.out;
  GameProgramId.store(0);
}

// The colour at the middle of every screen dump in folder, in frame order.
// The fixture disc shows one colour over the whole picture, so the middle is
// that colour whatever the scaling does at the edges.
std::vector<uint32_t> dump_middles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  std::vector<uint32_t> out;
  for (const std::string& name : names) {
    SDL_Surface* surface = SDL_LoadBMP(name.c_str());
    if (surface == nullptr) continue;
    Uint8 r = 0, g = 0, b = 0, a = 0;
    if (SDL_ReadSurfacePixel(surface, surface->w / 2, surface->h / 2, &r, &g, &b, &a)) {
      out.push_back(static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b);
    }
    SDL_DestroySurface(surface);
  }
  return out;
}

// Every channel one of the console's eight levels, v x 255 / 7.
bool on_console_levels(uint32_t rgb) {
  for (int shift : {0, 8, 16}) {
    const uint32_t c = (rgb >> shift) & 0xFF;
    bool level = false;
    for (uint32_t v = 0; v < 8; ++v) level = level || c == v * 255 / 7;
    if (!level) return false;
  }
  return true;
}

// The fixture disc fades its picture from about frame 90 on; the screen
// dumps of frames 100-115 show colours between the console's levels only
// with smooth fades on and the fade routines known.
TEST(GameKnowledgeRunsThreaded, SmoothFadesShowColoursBetweenTheLevelsOnlyWhenOnAndKnown) {
  struct Row {
    const char* what;
    bool fixture_tables;
    int smooth_fades;
    bool between;
  };
  const Row rows[] = {
      {"smooth fades on", true, 1, true},
      {"smooth fades off", true, 0, false},
      {"the product's tables", false, 1, false},
  };
  for (const Row& r : rows) {
    DiscTempFolder folder;
    const std::string config = folder.file("settings.ini");
    std::ofstream(config) << "; Quillrun settings\nsmooth_fades=" << r.smooth_fades << "\n";
    const std::string dumps = folder.file("dumps");
    std::filesystem::create_directories(dumps);
    StartupRun run = run_fixture_disc({"--config", config, "--frames", "130", "--screen-dump", "100", "16", dumps},
                                      r.fixture_tables);
    EXPECT_EQ(run.code, 0) << r.what << "\n" << run.err;
    const std::vector<uint32_t> middles = dump_middles(dumps);
    // A loaded machine may show (and dump) far fewer than the 16 frames.
    ASSERT_GE(middles.size(), 3u) << r.what << "\n" << run.out;
    int between = 0;
    for (uint32_t rgb : middles) between += on_console_levels(rgb) ? 0 : 1;
    if (r.between) {
      EXPECT_GE(between, 2) << r.what;
    } else {
      EXPECT_EQ(between, 0) << r.what;
    }
    // The picture does fade: more than one colour is shown.
    EXPECT_NE(std::count(middles.begin(), middles.end(), middles[0]), static_cast<long>(middles.size())) << r.what;
    const std::string off = kOffLines[6];  // fade tracking
    if (r.fixture_tables) {
      EXPECT_EQ(run.out.find(off), std::string::npos) << run.out;
    } else {
      EXPECT_TRUE(has_line(run.out, off)) << run.out;
      EXPECT_EQ(run.out.find(off), run.out.rfind(off)) << run.out;
    }
  }
  GameProgramId.store(0);
}

// Start-up's step on a loaded and reset console, with or without a
// reference console for lockstep.
struct HookStartRig {
  std::unique_ptr<FrontendState> state{new FrontendState()};
  DiscFixture disc;
  bool start() {
    if (!game_fixture_disc(&disc)) return false;
    state->game_path = disc.cue_path.c_str();
    if (startup_load_game(&state->console, nullptr, state->game_path) != 0) return false;
    console_reset(&state->console);
    return true;
  }
  ~HookStartRig() {
    console_teardown(&state->console);
    if (state->lockstep_on) console_teardown(&state->reference);
  }
};

TEST(GameKnowledgeStart, LockstepTakesTheStepHookAndTheProgramStaysZero) {
  HookStartRig rig;
  ASSERT_TRUE(rig.start());
  rig.state->lockstep_on = 1;
  GameProgramId.store(7);
  testing::internal::CaptureStdout();
  startup_lockstep_or_hooks(rig.state.get());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(rig.state->lockstep_on, 1) << out;
  EXPECT_EQ(rig.state->console.step_hook, lockstep_hook);
  EXPECT_EQ(rig.state->hook_installed, 0);
  EXPECT_EQ(game_program_id(), 0);
  EXPECT_EQ(object_tracker, nullptr);
  EXPECT_EQ(game_window_tracker.enabled, 0);
  EXPECT_EQ(out.find("Game knowledge: "), std::string::npos) << out;
}

TEST(GameKnowledgeStart, IgnoredLockstepInstallsTheHook) {
  // With this build's empty compiled set --lockstep is ignored, and
  // --lockstep --interpret has no compiled code either.
  for (int interpret = 0; interpret < 2; ++interpret) {
    HookStartRig rig;
    ASSERT_TRUE(rig.start());
    rig.state->options.lockstep = 1;
    rig.state->options.interpret_only = interpret;
    GameProgramId.store(7);
    testing::internal::CaptureStdout();
    startup_choose_code(rig.state.get());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has_line(out, "--lockstep compares the recompiled code with the interpreter; without recompiled code, "
                              "ignored."))
        << out;
    EXPECT_EQ(rig.state->console.step_hook, hook_dispatch);
    EXPECT_EQ(rig.state->hook_installed, 1);
    EXPECT_EQ(game_program_id(), -1);
    ASSERT_NE(object_tracker, nullptr);
    EXPECT_EQ(object_tracker->commits, 0);
    EXPECT_EQ(object_tracker->hero, kNoObject);
    EXPECT_EQ(object_tracker->remap[0], kNoObject);
    EXPECT_EQ(object_tracker->remap[63], kNoObject);
    EXPECT_EQ(game_window_tracker.enabled, 1);
    EXPECT_EQ(game_window_tracker.count, 0);
    EXPECT_EQ(window_split.start_line, -1);
    EXPECT_EQ(window_split.end_line, -1);
    for (const char* line : kOffLines) EXPECT_TRUE(has_line(out, line)) << out;
  }
  GameProgramId.store(0);
}

}  // namespace
