// The fixture for tests of the hook families on the poke harness: every
// fixture table installed and CD RAM holding the fixture game's banks. A test
// class that needs more set-up calls SetUp() first and stops on its failure.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/hook_dispatch.h"
#include "tests/support/game_fixture.h"

class FixtureTablesTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_fixture_data(&fixture_, &error)) << error;
    hook_install_data(&fixture_.data);
    ASSERT_TRUE(h_.start());
    h_.load_game_banks(fixture_);
  }
  void TearDown() override { hook_install_data(nullptr); }

  GameFixtureData fixture_;
  HookHarness h_;
};
