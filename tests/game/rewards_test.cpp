// The reward hook on the poke harness with the fixture's tables, and the
// publisher's hand-over of the events.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/publish.h"
#include "game/hook_dispatch.h"
#include "game/rewards.h"
#include "tests/support/game_fixture.h"

namespace {

class RewardHook : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_fixture_data(&fixture_, &error)) << error;
    hook_install_data(&fixture_.data);
    ASSERT_TRUE(rewards_hooks_on());
    ASSERT_TRUE(h_.start());
    h_.load_game_banks(fixture_);
    // Gold 100 and EXP 16 before the credits.
    h_.work_ram(0x2C41, {100, 0}).work_ram(0x2ABB, {16, 0, 0});
  }
  void TearDown() override { hook_install_data(nullptr); }

  void defeat(uint8_t slot, uint16_t pc = 0x7959) { h_.work_ram(0x2022, {slot}).at(pc, 0x80, 0x81).dispatch(); }
  void gold(int value, uint16_t pc = 0x7097, uint8_t bank = 0x82) {
    h_.at(pc, 0x80, bank).regs(static_cast<uint8_t>(value >> 8), 0, static_cast<uint8_t>(value)).dispatch();
  }
  void exp(int value, uint16_t pc = 0x707C, uint8_t bank = 0x82) {
    h_.at(pc, 0x80, bank)
        .regs(static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value))
        .dispatch();
  }
  RewardList take() {
    RewardList list;
    rewards_take(&list);
    return list;
  }

  GameFixtureData fixture_;
  HookHarness h_;
};

TEST_F(RewardHook, ADefeatAndItsCreditsMakeOneEvent) {
  h_.work_ram(0x2736 + 3, {9});
  defeat(3);
  gold(107);
  exp(21);
  const RewardList list = take();
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.events[0].enemy_slot, 3);
  EXPECT_EQ(list.events[0].object_index, 9);
  EXPECT_EQ(list.events[0].exp, 5);
  EXPECT_EQ(list.events[0].gold, 7);
  // Taken: the list is empty again.
  EXPECT_EQ(take().count, 0);
  // The second PC of each kind works the same; a credit below the old value is 0.
  h_.work_ram(0x2736 + 4, {12});
  defeat(4, 0x7998);
  gold(50, 0x7160);
  exp(0x010010, 0x7145);
  const RewardList second = take();
  ASSERT_EQ(second.count, 1);
  EXPECT_EQ(second.events[0].object_index, 12);
  EXPECT_EQ(second.events[0].gold, 0);
  EXPECT_EQ(second.events[0].exp, 0x010000);
}

TEST_F(RewardHook, CreditsWithoutAPendingDefeatOrAtTheWrongPlaceMakeNoEvent) {
  gold(107);
  exp(21);
  EXPECT_EQ(take().count, 0);
  // EXP ends the pending defeat: a second EXP credit makes nothing.
  defeat(1);
  exp(21);
  exp(30);
  EXPECT_EQ(take().count, 1);
  // The credits with bank $81 in MPR3, or a defeat with $82, are not the game's.
  defeat(1);
  exp(21, 0x707C, 0x81);
  EXPECT_EQ(take().count, 0);
  exp(21);
  EXPECT_EQ(take().count, 1);
  h_.work_ram(0x2022, {1}).at(0x7959, 0x80, 0x82).dispatch();
  exp(21);
  EXPECT_EQ(take().count, 0);
  // A signature byte changed in CD RAM: no defeat.
  h_.cd_ram(0x81, 0x1959 + 1, {0x77});
  defeat(1);
  exp(21);
  EXPECT_EQ(take().count, 0);
  // Byte 3 of the defeat's signature is not compared.
  h_.load_game_banks(fixture_);
  h_.cd_ram(0x81, 0x1959 + 3, {0x77});
  defeat(1);
  exp(21);
  EXPECT_EQ(take().count, 1);
}

TEST_F(RewardHook, ASlotOf48OrMoreHasNoObject) {
  h_.work_ram(0x2736 + 47, {20});
  for (uint8_t slot : {47, 48, 200}) {
    defeat(slot);
    exp(21);
  }
  const RewardList list = take();
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.events[0].object_index, 20);
  EXPECT_EQ(list.events[1].object_index, 255);
  EXPECT_EQ(list.events[2].object_index, 255);
}

TEST_F(RewardHook, EventsBeyondEightBetweenTwoTakesAreDroppedAndCounted) {
  auto frame = std::make_unique<PublishedFrame>();
  PublishStats stats{};
  // Five events in one frame, then five more: the published list takes eight.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 5; ++i) {
      defeat(static_cast<uint8_t>(round * 5 + i));
      exp(17);
    }
    publish_rewards(frame.get(), &stats);
  }
  ASSERT_EQ(frame->reward_count, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(frame->rewards[i].enemy_slot, i);
  EXPECT_EQ(stats.rewards_dropped, 2);
  // Nine in one frame: the hook keeps eight and counts the ninth.
  frame->reward_count = 0;
  for (int i = 0; i < 9; ++i) {
    defeat(static_cast<uint8_t>(i));
    exp(17);
  }
  publish_rewards(frame.get(), &stats);
  EXPECT_EQ(frame->reward_count, 8);
  EXPECT_EQ(stats.rewards_dropped, 3);
}

TEST(RewardHookOff, TheProductTablesMakeNoEvent) {
  hook_install_data(game_data_product());
  EXPECT_FALSE(rewards_hooks_on());
  HookHarness h;
  ASSERT_TRUE(h.start());
  h.work_ram(0x2022, {1}).at(0x7959, 0x80, 0x81).dispatch();
  h.at(0x707C, 0x80, 0x82).regs(0, 0, 99).dispatch();
  RewardList list;
  rewards_take(&list);
  EXPECT_EQ(list.count, 0);
  hook_install_data(nullptr);
}

}  // namespace
