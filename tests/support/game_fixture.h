// The game-knowledge fixtures: the fixture "game" disc (tests/programs/
// gamefix.s, booted by the synthetic BIOS), signature tables read from that
// program at its labels so that the tables and the code cannot disagree, and
// a poke harness that calls hook_dispatch on a console set up on a disc.
//
//   GameFixtureData fixture;
//   ASSERT_TRUE(game_fixture_data(&fixture, &error)) << error;
//   hook_install_data(&fixture.data);
//   HookHarness h;
//   ASSERT_TRUE(h.start());
//   h.load_game_banks(fixture);           // CD RAM holds the game's banks
//   h.at(0x40E7, 0x80).regs(8, 0, 0).dispatch();
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "game/game_data.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/program_loader.h"

// The banks $80-$86 of the fixture program, as CD RAM holds them once it booted.
constexpr uint8_t kGameFixtureFirstBank = 0x80;
constexpr int kGameFixtureBanks = 7;

// Every family of the product's tables with its bytes taken from the fixture
// program. Holds pointers into itself: build it in place and do not copy it.
struct GameFixtureData {
  ProgramImage image;
  std::vector<GuestHook> entries[kFeatureCount];
  std::deque<std::vector<uint8_t>> bytes;
  GameData data{};
  GameFixtureData() = default;
  GameFixtureData(const GameFixtureData&) = delete;
  GameFixtureData& operator=(const GameFixtureData&) = delete;
};

// False with the reason in *error when the program or one of its labels is
// missing, or a label is not at the PC the product's table gives.
bool game_fixture_data(GameFixtureData* out, std::string* error);

// Drops the signature of one entry, so that its family is incomplete.
void game_fixture_drop(GameFixtureData* fixture, GameFeature feature, int32_t action);

// The bytes of the fixture program at a logical address of one of its banks
// ($80-$86).
std::vector<uint8_t> game_fixture_bytes(const GameFixtureData& fixture, uint8_t bank, uint16_t logical, int count);

// The fixture "game" as a bootable disc.
bool game_fixture_disc(DiscFixture* out);

// A HUD in a console's video memory and work RAM: a 64 x 32 map (MWR $10),
// the HUD's scroll at $220E/$2212 (16 and 7: map column 2, row 4 once the
// 25 lines are added), every cell tile 506 or 507 (alternating) in palette
// 3, tile 506 plane 0 set in its left half and its row-4 pixel 0 colour 5,
// tile 507 plane 1 set in its right half and its row-4 pixel 0 colour 8,
// palette 3 colour 5 white and colour 8 red, the value $123456 and the
// maximum 99.
constexpr uint16_t kHudFixtureFirstWord = 0x3000 | 506;
void game_fixture_hud(Console* console, uint16_t scroll_x = 16, uint16_t scroll_y = 7);

// A console with a CD unit, set up by console_setup on a one-track disc and
// reset, for calling the hooks directly.
struct HookHarness {
  Console* console = nullptr;
  DiscFixture disc;

  HookHarness() = default;
  HookHarness(const HookHarness&) = delete;
  HookHarness& operator=(const HookHarness&) = delete;
  ~HookHarness();

  bool start();
  // Copies the fixture's banks $80-$86 into CD RAM.
  void load_game_banks(const GameFixtureData& fixture);
  HookHarness& cd_ram(uint8_t bank, uint16_t offset, const std::vector<uint8_t>& bytes);
  HookHarness& work_ram(uint16_t logical, const std::vector<uint8_t>& bytes);
  // PC and the MPRs of $4000-$7FFF.
  HookHarness& at(uint16_t pc, uint8_t mpr2, uint8_t mpr3 = 0x81);
  HookHarness& regs(uint8_t a, uint8_t x, uint8_t y);
  HookHarness& dispatch(int phase = 0);
};
