// The intro stage on the poke harness with the fixture's tables.
#include <gtest/gtest.h>

#include <string>

#include "game/game_program_id.h"
#include "game/hook_dispatch.h"
#include "game/intro_stage.h"
#include "tests/support/game_fixture.h"

namespace {

// Feeds the script interpreter's and the menu's hook addresses to the dispatcher and checks the
// global IntroStage after each. The script's word at $2062 can only raise the stage, the menu sets
// it to 4 from any lower one in the table, and both act only while program 4 is running. Tables,
// program id and stage are globals, so they are put back at the end.
TEST(IntroStage, RaisedByTheScriptAndSetToFourByTheMenu) {
  GameFixtureData fixture;
  std::string error;
  ASSERT_TRUE(game_fixture_data(&fixture, &error)) << error;
  hook_install_data(&fixture.data);
  HookHarness h;
  ASSERT_TRUE(h.start());
  struct Row {
    const char* what;
    int32_t program;
    int32_t before;
    uint16_t pc;
    uint16_t word;
    uint8_t mpr2;
    bool flip_target;
    int32_t after;
  };
  const Row rows[] = {
      {"$4C4A from 0", 4, 0, 0x5AA4, 0x4C4A, 0x80, false, 1},
      {"$4C6D from 0", 4, 0, 0x5AA4, 0x4C6D, 0x80, false, 2},
      {"$4C6D at stage 2 stays 2", 4, 2, 0x5AA4, 0x4C6D, 0x80, false, 2},
      {"$4C4A at stage 3 stays 3", 4, 3, 0x5AA4, 0x4C4A, 0x80, false, 3},
      {"$4D3D from 1", 4, 1, 0x5AA4, 0x4D3D, 0x80, false, 3},
      {"another word", 4, 1, 0x5AA4, 0x4C4B, 0x80, false, 1},
      {"a target whose code differs", 4, 0, 0x5AA4, 0x4C4A, 0x80, true, 0},
      {"the menu from 0", 4, 0, 0x494C, 0, 0x80, false, 4},
      {"the menu from 2", 4, 2, 0x494C, 0, 0x80, false, 4},
      {"the menu from 3", 4, 3, 0x494C, 0, 0x80, false, 4},
      {"program 8", 8, 0, 0x5AA4, 0x4C4A, 0x80, false, 0},
      {"program 8 at the menu", 8, 1, 0x494C, 0, 0x80, false, 1},
      {"no program yet", -1, 0, 0x494C, 0, 0x80, false, 0},
      {"another bank", 4, 0, 0x494C, 0, 0x81, false, 0},
  };
  for (const Row& r : rows) {
    h.load_game_banks(fixture);
    // The hook also checks the code that the word points to. For $4C4A the changed byte is $4C52,
    // offset $0C52 of bank $80.
    if (r.flip_target) h.cd_ram(0x80, static_cast<uint16_t>((r.word + 8) & 0x1FFF), {0x00});
    // Low byte first: $4C4A puts $4A at $2062 and $4C at $2063.
    h.work_ram(0x2062, {static_cast<uint8_t>(r.word), static_cast<uint8_t>(r.word >> 8)});
    GameProgramId.store(r.program);
    IntroStage = r.before;
    h.at(r.pc, r.mpr2).dispatch();
    EXPECT_EQ(IntroStage, r.after) << r.what;
  }
  // The installed tables belong to the local fixture, so they are taken out before it goes out of
  // scope.
  hook_install_data(nullptr);
  GameProgramId.store(0);
  IntroStage = 0;
}

}  // namespace
