// The game-knowledge hook in whole runs of the front end on the fixture
// "game" disc, and start-up's choice between lockstep and the hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/vce.h"
#include "console/lockstep.h"
#include "frontend/frontend_state.h"
#include "frontend/startup.h"
#include "game/game_data.h"
#include "game/game_program_id.h"
#include "game/equip.h"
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
    "Game knowledge: reward tracking stays off: this build has no game data for it.",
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

const EquipFixture* equip_art() {
  static EquipFixture* art = [] {
    auto* fx = new EquipFixture;
    equip_fixture_make(fx);
    return fx;
  }();
  return art;
}

// The front end on the fixture disc with the given words, with the fixture
// tables installed or the product's. The fixture tables turn every feature
// on, visual equipment's art too unless fixture_art is false.
StartupRun run_fixture_disc(std::vector<std::string> words, bool fixture_tables, bool fixture_art = true) {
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
  if (fixture_tables) game_data_set(&fixture.data);
  if (fixture_tables && fixture_art) equip_data_set(&equip_art()->data);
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

// A feature's off line: printed once with the product's tables, not at all
// with the fixture's.
void expect_off_line(const std::string& out, const std::string& line, bool printed) {
  if (printed) {
    EXPECT_TRUE(has_line(out, line)) << out;
    EXPECT_EQ(out.find(line), out.rfind(line)) << out;
  } else {
    EXPECT_EQ(out.find(line), std::string::npos) << out;
  }
}

// The screen dumps in folder, in frame order.
std::vector<std::string> dump_files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The colour at the middle of every screen dump in folder, in frame order.
// The fixture disc shows one colour over the whole picture, so the middle is
// that colour whatever the scaling does at the edges.
std::vector<uint32_t> dump_middles(const std::string& folder) {
  const std::vector<std::string> names = dump_files(folder);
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
    expect_off_line(run.out, kOffLines[6], !r.fixture_tables);  // fade tracking
  }
  GameProgramId.store(0);
}

// A screen dump as ARGB words.
struct Dump {
  int w = 0;
  int h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
};

// The first dump of every frame in folder ("q%06d_0.bmp"), by frame.
std::map<int, Dump> load_dumps(const std::string& folder) {
  std::map<int, Dump> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    int frame = -1;
    int repeat = -1;
    if (std::sscanf(entry.path().filename().c_str(), "q%d_%d.bmp", &frame, &repeat) != 2 || repeat != 0) continue;
    SDL_Surface* bmp = SDL_LoadBMP(entry.path().c_str());
    if (bmp == nullptr) continue;
    SDL_Surface* argb = SDL_ConvertSurface(bmp, SDL_PIXELFORMAT_ARGB8888);
    SDL_DestroySurface(bmp);
    if (argb == nullptr) continue;
    Dump d;
    d.w = argb->w;
    d.h = argb->h;
    for (int y = 0; y < d.h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
      d.px.insert(d.px.end(), row, row + d.w);
    }
    SDL_DestroySurface(argb);
    out[frame] = std::move(d);
  }
  SDL_Quit();
  return out;
}

uint32_t rgb(uint16_t colour) { return vce_colour_cache[colour & 0x1FF] & 0xFFFFFF; }

// The box of the pixels of one colour in a dump; false when there are none.
bool colour_box(const Dump& d, uint32_t colour, int box[4]) {
  box[0] = d.w;
  box[1] = d.h;
  box[2] = box[3] = -1;
  for (int y = 0; y < d.h; ++y) {
    for (int x = 0; x < d.w; ++x) {
      if (d.at(x, y) != colour) continue;
      box[0] = std::min(box[0], x);
      box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x);
      box[3] = std::max(box[3], y);
    }
  }
  return box[2] >= 0;
}

// Where the fixture hero's palette-13 sprite sits in a dump of the game's
// own picture: its row 0 starts with the only pixel of palette 13's colour
// 3, its row 9 is the only pixels of colour 5. The picture is scaled by
// whole factors.
struct HeroPlace {
  bool found = false;
  double left, top, column, row;  // the sprite's top-left corner; one sprite pixel's size
  int x(int c) const { return static_cast<int>(left + (c + 0.5) * column); }
  int y(int r) const { return static_cast<int>(top + (r + 0.5) * row); }
};

HeroPlace hero_place(const Dump& d) {
  HeroPlace p;
  int corner[4], row9[4];
  if (!colour_box(d, rgb(equip_fixture_colour(0, 3)), corner) || !colour_box(d, rgb(equip_fixture_colour(0, 5)), row9)) {
    return p;
  }
  p.left = row9[0];
  p.top = corner[1];
  p.column = (row9[2] - row9[0] + 1) / 16.0;
  p.row = row9[3] - row9[1] + 1;
  p.found = corner[0] == row9[0] && corner[1] + 9 * p.row == row9[1];
  return p;
}

// The fixture hero's cells as the equipment composes them: weapon 0, no
// armour and no shield, art set 1. Palette 13's sprite holds record 0's
// reference image and stays unfaded; palette 14's frame comes from the
// animation byte $15, and the palette fades with the fixture's fade table,
// (v x k + 3) / 7 at level k (tests/programs/gamefix.s): one cell per level,
// 7 the unfaded one.
constexpr int kFadeLevels = 8;
struct HeroCells {
  uint16_t palette13[kHeroCellPixels];
  uint16_t palette14[kFadeLevels][kHeroCellPixels];
};

void fixture_hero_cells(HeroCells* out) {
  static EquipmentCache cache;
  equip_cache_reset(&cache, &equip_art()->data);
  std::vector<uint16_t> vram(0x8000, 0);
  vram[0x4000] = vram[0x4010] = 0x8000;
  vram[0x4009] = vram[0x4029] = 0xFFFF;
  uint8_t table[64];
  for (int v = 0; v < 8; ++v) {
    for (int k = 0; k < 8; ++k) table[8 * v + k] = static_cast<uint8_t>((v * k + 3) / 7);
  }
  const HeroEquipment worn{0, kNoEquipment, kNoEquipment, 1};
  const uint16_t sat[2][4] = {{0x70, 0x50, 0x200, 0x108D}, {0x70, 0x60, 0x208, 0x108E}};
  for (int level = 0; level < kFadeLevels; ++level) {
    HeroPaletteFade fades[2]{};
    for (int p = 0; p < 2; ++p) {
      fades[p].kind = kHeroFadeReference;
      for (int v = 0; v < 8; ++v) {
        fades[p].levels[v] = static_cast<uint8_t>(p == 0 ? v : equip_faded_level(table, v, level, 0, 1));
      }
    }
    const uint16_t* cell13 = equip_hero_cell(&cache, &worn, fades, vram.data(), sat[0], 0x15);
    ASSERT_NE(cell13, nullptr);
    std::memcpy(out->palette13, cell13, sizeof out->palette13);
    const uint16_t* cell14 = equip_hero_cell(&cache, &worn, fades, vram.data(), sat[1], 0x15);
    ASSERT_NE(cell14, nullptr) << level;
    std::memcpy(out->palette14[level], cell14, sizeof out->palette14[level]);
  }
}

// The pixels of a dump at a sprite cell's place that differ from the cell
// (transparent pixels show the background); *opaque counts the cell's
// opaque pixels inside the dump.
int cell_mismatches(const Dump& d, const HeroPlace& at, int first_column, const uint16_t* cell, uint32_t background,
                    int* opaque) {
  int wrong = 0;
  *opaque = 0;
  for (int row = 0; row < kHeroCellHeight; ++row) {
    for (int c = 0; c < kHeroCellWidth; ++c) {
      const int x = at.x(first_column + c);
      const int y = at.y(row);
      if (x < 0 || x >= d.w || y < 0 || y >= d.h) continue;
      const uint16_t word = cell[row * kHeroCellWidth + c];
      *opaque += word != 0 ? 1 : 0;
      wrong += d.at(x, y) != (word != 0 ? rgb(word) : background) ? 1 : 0;
    }
  }
  return wrong;
}

// The fixture hero in --screen-dump pictures of the game's screen: drawn
// with his equipment when the setting is on and the art is known, on the
// plain path and on the CPU smooth-motion path, with palette 14's cell
// faded along the fixture's fade; otherwise the game's own picture.
TEST(GameKnowledgeRunsThreaded, HeroDrawnWithHisEquipmentOnlyWhenOnAndKnown) {
  struct Row {
    const char* what;
    bool art;
    int visual_equipment;
    int smooth_motion;
    bool drawn;
  };
  const Row rows[] = {
      {"the game's own picture", true, 0, 0, false},  // first: the others compare with it
      {"equipment on", true, 1, 0, true},
      {"equipment on, smooth motion", true, 1, 1, true},
      {"the product's art", false, 1, 0, false},
  };
  static HeroCells cells;
  fixture_hero_cells(&cells);
  if (HasFatalFailure()) return;
  // The colours of the game's own hero that his art does not use.
  std::vector<uint32_t> own;
  for (const uint16_t c : {equip_fixture_colour(0, 3), equip_fixture_colour(0, 5), equip_fixture_colour(1, 1)}) {
    bool used = false;
    auto scan = [&](const uint16_t* cell) {
      for (int i = 0; i < kHeroCellPixels; ++i) used = used || (cell[i] != 0 && rgb(cell[i]) == rgb(c));
    };
    scan(cells.palette13);
    for (const auto& cell : cells.palette14) scan(cell);
    if (!used) own.push_back(rgb(c));
  }
  ASSERT_GE(own.size(), 1u);
  std::map<int, Dump> plain;
  for (const Row& r : rows) {
    DiscTempFolder folder;
    const std::string config = folder.file("settings.ini");
    // Without smooth fades every run shows the same colours on the same
    // frame; whole scale factors keep every pixel one colour.
    std::ofstream(config) << "; Quillrun settings\nsmooth_fades=0\ninteger_scale=1\naspect=1\nvisual_equipment="
                          << r.visual_equipment << "\nsmooth_motion=" << r.smooth_motion << "\n";
    const std::string dumps = folder.file("dumps");
    std::filesystem::create_directories(dumps);
    StartupRun run = run_fixture_disc({"--config", config, "--frames", "130", "--screen-dump", "100", "24", dumps},
                                      true, r.art);
    EXPECT_EQ(run.code, 0) << r.what << "\n" << run.err;
    if (r.smooth_motion) {
      // Every in-between image is drawn from the snapshot: each compared
      // frame, the art included, redrew identical.
      long images = 0, identical = 0, compared = 0;
      const size_t at = run.out.find("Smooth motion: ");
      ASSERT_NE(at, std::string::npos) << run.out;
      ASSERT_EQ(std::sscanf(run.out.c_str() + at, "Smooth motion: %ld images, %*f ms each; %ld of %ld", &images,
                            &identical, &compared),
                3)
          << run.out;
      EXPECT_GT(images, 0) << run.out;
      EXPECT_GT(compared, 0) << run.out;
      EXPECT_EQ(identical, compared) << run.out;
    }
    const std::map<int, Dump> shown = load_dumps(dumps);
    ASSERT_GE(shown.size(), 6u) << r.what << "\n" << run.out;
    if (plain.empty()) plain = shown;
    int compared = 0;
    std::vector<int> levels_seen;
    for (const auto& [frame, d] : shown) {
      // The game's own hero colours show only without the art.
      bool any_own = false;
      for (const uint32_t c : d.px) {
        for (const uint32_t o : own) any_own = any_own || (c & 0xFFFFFF) == o;
      }
      EXPECT_EQ(any_own, !r.drawn) << r.what << ", frame " << frame;
      // In between two frames the hero stands between two places: only the
      // plain pictures are compared pixel by pixel.
      const auto same = plain.find(frame);
      if (r.smooth_motion || same == plain.end()) continue;
      ++compared;
      if (!r.drawn) {
        EXPECT_TRUE(d.px == same->second.px) << r.what << ", frame " << frame;
        continue;
      }
      const HeroPlace at = hero_place(same->second);
      ASSERT_TRUE(at.found) << "frame " << frame;
      const uint32_t background = d.at(d.w / 2, d.h / 2);
      int opaque = 0;
      EXPECT_EQ(cell_mismatches(d, at, 0, cells.palette13, background, &opaque), 0) << r.what << ", frame " << frame;
      EXPECT_GT(opaque, 10) << r.what << ", frame " << frame;
      // Palette 14's cell is the one of the frame's fade level.
      int level = -1;
      for (int k = 0; k < kFadeLevels && level < 0; ++k) {
        if (cell_mismatches(d, at, 16, cells.palette14[k], background, &opaque) == 0) level = k;
      }
      EXPECT_GE(level, 0) << r.what << ", frame " << frame;
      EXPECT_GT(opaque, 40) << r.what << ", frame " << frame;
      levels_seen.push_back(level);
      // Away from the hero's two cells the picture is the game's own.
      int elsewhere = 0;
      for (int y = 0; y < d.h; ++y) {
        for (int x = 0; x < d.w; ++x) {
          const bool hero = x >= at.left && x < at.left + 32 * at.column && y >= at.top && y < at.top + 32 * at.row;
          elsewhere += !hero && d.at(x, y) != same->second.at(x, y) ? 1 : 0;
        }
      }
      EXPECT_EQ(elsewhere, 0) << r.what << ", frame " << frame;
    }
    if (!r.smooth_motion) {
      EXPECT_GE(compared, 3) << r.what;
    }
    if (r.drawn && !r.smooth_motion) {
      // The frames dumped lie inside the fade: more than one level, and faded.
      std::sort(levels_seen.begin(), levels_seen.end());
      EXPECT_GE(std::unique(levels_seen.begin(), levels_seen.end()) - levels_seen.begin(), 2);
      EXPECT_TRUE(!levels_seen.empty() && levels_seen.front() >= 0 && levels_seen.front() < 7);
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

namespace {

// Where a colour shows in a screen dump: its bounding box and pixel count.
struct ColourBox {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
};

struct DumpLook {
  std::string name;
  int width = 0, height = 0;
  ColourBox fill, rest, sprite, white;
};

// Every screen dump in folder, in frame order, with the boxes of the bar's
// two colours, the fixture enemy's orange and the popup's white.
std::vector<DumpLook> look_at_dumps(const std::string& folder) {
  const std::vector<std::string> names = dump_files(folder);
  std::vector<DumpLook> out;
  for (const std::string& name : names) {
    SDL_Surface* surface = SDL_LoadBMP(name.c_str());
    if (surface == nullptr) continue;
    DumpLook look;
    look.name = std::filesystem::path(name).filename().string();
    look.width = surface->w;
    look.height = surface->h;
    for (int y = 0; y < surface->h; ++y) {
      for (int x = 0; x < surface->w; ++x) {
        Uint8 r = 0, g = 0, b = 0, a = 0;
        if (!SDL_ReadSurfacePixel(surface, x, y, &r, &g, &b, &a)) continue;
        const uint32_t rgb = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
        ColourBox* box = rgb == 0xFFB600 ? &look.fill
                         : rgb == 0xB62400 ? &look.rest
                         : rgb == 0xFF6D00 ? &look.sprite
                         : rgb == 0xFFFFFF ? &look.white
                                           : nullptr;
        if (box == nullptr) continue;
        box->x0 = std::min(box->x0, x);
        box->y0 = std::min(box->y0, y);
        box->x1 = std::max(box->x1, x + 1);
        box->y1 = std::max(box->y1, y + 1);
        ++box->count;
      }
    }
    SDL_DestroySurface(surface);
    out.push_back(look);
  }
  return out;
}

}  // namespace

// The fixture's battle (game frames 32-48: enemy slot 1 hit down to 100 and
// 1 of 200 HP, then killed for 5 EXP and 7 gold) in the screen dumps. At
// integer scale 3 the enemy's 12 x 12 orange sprite is 36 wide; the bar sits
// 4 console pixels above it, starting 4 left of its left edge, 20 x 2 in
// gold and dark red; after the kill the popup ("+5 EXP" in white over
// "+7 GOLD" in gold) rises above the sprite. Frames with the fixture's text
// window open or closing show neither.
TEST(GameKnowledgeRunsThreaded, TheBattleShowsTheEnemyHpBarAndTheRewardPopup) {
  struct Row {
    const char* what;
    bool fixture_tables;
    const char* settings;
    bool shown;
    int slack;  // dump pixels a bar may sit off its place (smooth motion scales 4x down to 3x)
  };
  const Row rows[] = {
      {"both on", true, "crop=off\nenemy_hp_bars=1\nreward_popups=1\nsmooth_motion=0\n", true, 0},
      {"both on, smooth motion", true, "crop=off\nenemy_hp_bars=1\nreward_popups=1\nsmooth_motion=1\n", true, 2},
      // The fixture's 256-wide picture gets no layout: the popups stay in it.
      {"both on, Fill crop", true, "crop=fill\nenemy_hp_bars=1\nreward_popups=1\nsmooth_motion=0\n", true, 0},
      {"both off", true, "crop=off\nenemy_hp_bars=0\nreward_popups=0\nsmooth_motion=0\n", false, 0},
      {"the product's tables", false, "crop=off\nenemy_hp_bars=1\nreward_popups=1\nsmooth_motion=0\n", false, 0},
  };
  constexpr int k = 3;
  for (const Row& r : rows) {
    DiscTempFolder folder;
    const std::string config = folder.file("settings.ini");
    std::ofstream(config) << "; Quillrun settings\naspect=square\ninteger_scale=1\n" << r.settings;
    const std::string dumps = folder.file("dumps");
    std::filesystem::create_directories(dumps);
    StartupRun run = run_fixture_disc(
        {"--config", config, "--window-size", "1024", "768", "--frames", "160", "--screen-dump", "80", "70", dumps},
        r.fixture_tables);
    EXPECT_EQ(run.code, 0) << r.what << "\n" << run.err;
    const std::vector<DumpLook> looks = look_at_dumps(dumps);
    ASSERT_GE(looks.size(), 20u) << r.what << "\n" << run.out;
    int bars = 0, popups = 0, sprites = 0, first_popup_top = -1, last_popup_top = -1;
    for (const DumpLook& d : looks) {
      const std::string at = std::string(r.what) + " " + d.name;
      if (d.sprite.count > 0) {
        ++sprites;
        EXPECT_EQ(d.sprite.x1 - d.sprite.x0, 12 * k) << at;
      }
      if (d.fill.count > 0 && d.white.count == 0) {
        // A bar: its fill, then the rest, on the same two rows.
        ++bars;
        ASSERT_GT(d.sprite.count, 0) << at;
        EXPECT_NEAR(d.fill.x0, d.sprite.x0 - 4 * k, r.slack) << at;
        EXPECT_NEAR(d.fill.y0, d.sprite.y0 - 4 * k, r.slack) << at;
        EXPECT_EQ(d.fill.y1 - d.fill.y0, 2 * k) << at;
        const int filled = d.fill.x1 - d.fill.x0;
        EXPECT_TRUE(filled == 20 * k || filled == 10 * k || filled == k) << at << " " << filled;
        if (filled < 20 * k) {
          ASSERT_GT(d.rest.count, 0) << at;
          EXPECT_EQ(d.rest.x0, d.fill.x1) << at;
          EXPECT_EQ(d.rest.x1 - d.fill.x0, 20 * k) << at;
          EXPECT_EQ(d.rest.y0, d.fill.y0) << at;
        }
      } else if (d.white.count > 0 && d.white.count < 5000) {
        // A popup: the EXP line in white over the gold line, above the sprite.
        ++popups;
        ASSERT_GT(d.fill.count, 0) << at;
        EXPECT_EQ(d.rest.count, 0) << at;
        EXPECT_LE(d.white.y1, d.fill.y0 + k) << at;
        EXPECT_LT(d.fill.y1, d.sprite.y0) << at;
        if (first_popup_top < 0) first_popup_top = d.white.y0;
        EXPECT_LE(d.white.y0, last_popup_top < 0 ? d.white.y0 : last_popup_top + r.slack) << at;
        last_popup_top = d.white.y0;
      }
    }
    EXPECT_GT(sprites, 10) << r.what;
    if (r.shown) {
      EXPECT_GE(bars, 1) << r.what << "\n" << run.out;
      EXPECT_GE(popups, 2) << r.what << "\n" << run.out;
      EXPECT_LT(last_popup_top, first_popup_top) << r.what;  // it rose
    } else {
      EXPECT_EQ(bars, 0) << r.what;
      EXPECT_EQ(popups, 0) << r.what;
    }
    expect_off_line(run.out, kOffLines[8], !r.fixture_tables);  // reward tracking
  }
  GameProgramId.store(0);
}
