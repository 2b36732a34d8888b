// The options menu's model on a fake display-mode list: page navigation,
// value changes, the resolution and refresh choices, Apply with its keep
// dialog, and binding capture.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <vector>

#include "frontend/menu.h"
#include "frontend/settings_values.h"

namespace {

// The modes come in no particular order and hold the awkward cases on purpose: 1920 x 1080 at both
// 59.94 and 60 Hz, which round to the same rate, two sizes that share the width 1920 and two that
// share 1280. The expected lists in the tests below are worked out from this table and from the
// 1920 x 1080 desktop mode, so a mode added here changes them.
DisplayModeList fake_modes() {
  DisplayModeList list{};
  list.desktop = {1920, 1080, 60.0f};
  const DisplayMode modes[] = {{1280, 720, 60.0f},   {1920, 1080, 59.94f}, {1920, 1080, 144.2f},
                               {1280, 1024, 75.0f},  {1920, 1080, 60.0f},  {1280, 720, 50.0f},
                               {2560, 1440, 120.0f}, {1920, 1200, 60.0f},  {1920, 1080, 120.0f}};
  for (const DisplayMode& m : modes) list.modes[list.count++] = m;
  return list;
}

struct MenuFixture {
  DisplayModeList modes = fake_modes();
  // CD music starts at 95, off the tens, so that one step left and one step right show how such a
  // value is rounded.
  VolumeSettings volumes{100, 95, 100, 100, 100, 1};
  DisplaySettings display = settings_display_defaults();
  MenuState menu{};
  MenuFixture() {
    // Fullscreen is fixed at 0 so that the tests do not depend on that default.
    display.fullscreen = 0;
    menu_init(&menu, &volumes, 0, 1, &kDefaultBindings, &display, &modes);
  }
  // Feeds the commands in order and ORs their results. A 0 therefore means that no command in the
  // list reported a change, while a set flag does not tell which command raised it.
  MenuResult run(std::vector<MenuCommand> commands) {
    MenuResult all = 0;
    for (MenuCommand c : commands) all |= menu_input(&menu, c);
    return all;
  }
  // From the main panel onto a page by its main entry.
  void enter(int entry) {
    // The steps count from the current row, so this reaches the right entry only while the main
    // cursor is on row 0, as in a new fixture. Entry 3, for example, is three downs and a select,
    // which opens AUDIO.
    for (int i = 0; i < entry; ++i) menu_input(&menu, kMenuDown);
    menu_input(&menu, kMenuSelect);
  }
};

TEST(MenuModel, OpensOnTheMainPanelWithCopies) {
  MenuFixture f;
  EXPECT_EQ(f.menu.open, 1);
  EXPECT_EQ(f.menu.page, kMenuMain);
  EXPECT_EQ(f.menu.sound_request, 1);
  EXPECT_EQ(f.menu.keep_open, 0);
  EXPECT_EQ(f.menu.pending.window_scale, f.display.window_scale);
  EXPECT_EQ(f.menu.applied.crop, f.display.crop);
  EXPECT_EQ(f.menu.volumes.cd_music, 95);
}

TEST(MenuModel, CursorWrapsOnEveryPage) {
  struct Page {
    const char* name;
    std::vector<MenuCommand> to_page;
    MenuPage page;
    int items;
  };
  // The bare numbers are commands: 1 moves down and 4 selects, so {1, 1, 4} does what enter(2)
  // does. KEYBOARD and CONTROLLER lie one level deeper, through CONTROLS, and need a second
  // select.
  const Page pages[] = {
      {"main", {}, kMenuMain, 7},
      {"VIDEO", {1, 4}, kMenuVideo, 9},
      {"IMAGE", {1, 1, 4}, kMenuImage, 9},
      {"AUDIO", {1, 1, 1, 4}, kMenuAudio, 7},
      {"CONTROLS", {1, 1, 1, 1, 4}, kMenuControls, 3},
      {"GAMEPLAY", {1, 1, 1, 1, 1, 4}, kMenuGameplay, 6},
      {"KEYBOARD", {1, 1, 1, 1, 4, 4}, kMenuKeyboard, 10},
      {"CONTROLLER", {1, 1, 1, 1, 4, 1, 4}, kMenuController, 10},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.name);
    MenuFixture f;
    f.run(p.to_page);
    ASSERT_EQ(f.menu.page, p.page);
    // The main panel has a cursor of its own, apart from the one the other pages use, so the entry
    // a page was opened from is still marked on return.
    int* cursor = p.page == kMenuMain ? &f.menu.main_cursor : &f.menu.page_cursor;
    EXPECT_EQ(*cursor, 0);
    EXPECT_EQ(f.run({kMenuUp}), 0);
    // Up from row 0 wraps to the last row: 8 on VIDEO with its 9 items, 6 on the main panel with
    // its 7.
    EXPECT_EQ(*cursor, p.items - 1);  // Back (Quit game on the main panel)
    f.run({kMenuDown});
    EXPECT_EQ(*cursor, 0);
  }
}

TEST(MenuModel, VolumesStepByTenOnTheTens) {
  MenuFixture left;
  left.enter(3);
  ASSERT_EQ(left.menu.page, kMenuAudio);
  EXPECT_EQ(left.run({kMenuLeft}), kMenuVolumesChanged);
  // 95 counts as 90 before the step, so left gives 80 and, in the second fixture, right gives 100.
  EXPECT_EQ(left.menu.volumes.cd_music, 80);
  MenuFixture right;
  right.enter(3);
  right.run({kMenuRight});
  EXPECT_EQ(right.menu.volumes.cd_music, 100);
  // At the end of the range nothing changes; select leaves a volume alone.
  EXPECT_EQ(right.run({kMenuRight, kMenuSelect}), 0);
  // Chip filter flips with select or a side.
  right.run({kMenuUp, kMenuUp});
  // With 7 rows, two ups from row 0 pass row 6 (Back) and stop on row 5.
  ASSERT_EQ(right.menu.page_cursor, 5);
  EXPECT_EQ(right.run({kMenuSelect}), kMenuVolumesChanged);
  EXPECT_EQ(right.menu.volumes.chip_filter, 0);
  right.run({kMenuLeft});
  EXPECT_EQ(right.menu.volumes.chip_filter, 1);
}

TEST(MenuModel, ResolutionAndRefreshChoices) {
  const DisplayModeList modes = fake_modes();
  WindowSize sizes[kMenuChoiceCapacity];
  const int n = menu_resolution_choices(&modes, sizes);
  const std::vector<std::pair<int, int>> want_sizes = {{0, 0},       {2560, 1440}, {1920, 1200},
                                                       {1920, 1080}, {1280, 1024}, {1280, 720}};
  // The nine modes hold five distinct sizes, and the 0 x 0 entry for Desktop comes first, which
  // makes six. The rest run from the widest down, and equal widths from the tallest down: 1920 x
  // 1200 before 1920 x 1080.
  ASSERT_EQ(n, static_cast<int>(want_sizes.size()));
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(sizes[i].width, want_sizes[i].first) << i;
    EXPECT_EQ(sizes[i].height, want_sizes[i].second) << i;
  }
  int32_t rates[kMenuChoiceCapacity];
  // Desktop takes the desktop mode's size: 144, 120, 60 (59.94 rounds to 60).
  ASSERT_EQ(menu_refresh_choices(&modes, 0, 0, rates), 4);
  // Rate 0 is Auto and leads the list. 144.2 becomes 144, and 59.94 and 60 fall together into one
  // 60, so four modes give three rates.
  EXPECT_EQ(std::vector<int32_t>(rates, rates + 4), (std::vector<int32_t>{0, 144, 120, 60}));
  ASSERT_EQ(menu_refresh_choices(&modes, 1280, 720, rates), 3);
  EXPECT_EQ(std::vector<int32_t>(rates, rates + 3), (std::vector<int32_t>{0, 60, 50}));

  // 128 distinct sizes make 129 choices.
  DisplayModeList full{};
  // Widths rise from 640 while the choices run from the widest down, so the last mode added must
  // come out right behind Desktop, at index 1. The output array needs room for that extra entry
  // even when the mode list is full.
  for (int i = 0; i < kMaxDisplayModes; ++i) full.modes[full.count++] = {640 + i, 480, 60.0f};
  EXPECT_EQ(menu_resolution_choices(&full, sizes), kMaxDisplayModes + 1);
  EXPECT_EQ(sizes[1].width, 640 + kMaxDisplayModes - 1);
}

TEST(MenuModel, VideoValuesMoveWithWrapAround) {
  MenuFixture f;
  f.enter(1);
  ASSERT_EQ(f.menu.page, kMenuVideo);
  // A reference into the menu's own state: the values written through it below are what the next
  // command starts from.
  DisplaySettings& p = f.menu.pending;
  // Resolution: Desktop, left wraps to the smallest size; a size not in the
  // list counts as Desktop.
  f.run({kMenuDown});
  f.run({kMenuLeft});
  EXPECT_EQ(p.width, 1280);
  EXPECT_EQ(p.height, 720);
  p.width = 1234;
  p.height = 567;
  // The unknown size stands at index 0 like Desktop, so right moves to index 1, 2560 x 1440.
  f.run({kMenuRight});
  EXPECT_EQ(p.width, 2560);
  // Refresh: a rate not in the list counts as Auto; a new size resets it.
  f.run({kMenuDown});
  p.refresh_rate = 77;
  // The pending size is 2560 x 1440, whose one mode runs at 120 Hz, so the choices are Auto and
  // 120. The unknown 77 counts as Auto, and one step right gives 120.
  f.run({kMenuRight});
  EXPECT_EQ(p.refresh_rate, 120);
  // The old rate may not exist at the new size, so a change of size puts the refresh back to 0,
  // Auto.
  f.run({kMenuUp, kMenuRight});
  EXPECT_EQ(p.width, 1920);
  EXPECT_EQ(p.height, 1200);
  EXPECT_EQ(p.refresh_rate, 0);
  // Window size 6 + 1 gives 2, 2 - 1 gives 6.
  f.run({kMenuDown, kMenuDown, kMenuDown});
  ASSERT_EQ(f.menu.page_cursor, 4);
  p.window_scale = 6;
  f.run({kMenuRight});
  EXPECT_EQ(p.window_scale, 2);
  f.run({kMenuLeft});
  EXPECT_EQ(p.window_scale, 6);
  // None of these touched the values in force.
  EXPECT_EQ(f.menu.applied.width, f.display.width);
  EXPECT_EQ(f.menu.applied.window_scale, f.display.window_scale);
  // Smooth motion changes both copies at once.
  f.run({kMenuDown, kMenuDown});
  // This setting does not wait for Apply. Both copies must change together, or the pending one
  // would differ from the one in force with nothing left to apply.
  EXPECT_EQ(f.run({kMenuSelect}), kMenuDisplayChanged);
  EXPECT_EQ(f.menu.applied.smooth_motion, 0);
  EXPECT_EQ(f.menu.pending.smooth_motion, 0);
}

TEST(MenuModel, ImageGameplayAndLayout) {
  MenuFixture f;
  f.enter(2);
  ASSERT_EQ(f.menu.page, kMenuImage);
  // Values on this page take effect at once, so the step starts from the applied copy. Crop runs
  // from 1 to 5 and wraps at both ends; the CRT value below wraps from 0 to 7.
  f.menu.applied.crop = 5;
  f.menu.page_cursor = 5;
  EXPECT_EQ(f.run({kMenuRight}), kMenuDisplayChanged);
  EXPECT_EQ(f.menu.applied.crop, 1);
  f.run({kMenuLeft});
  EXPECT_EQ(f.menu.applied.crop, 5);
  f.menu.page_cursor = 2;
  f.menu.applied.crt = 0;
  f.run({kMenuLeft});
  EXPECT_EQ(f.menu.applied.crt, 7);

  MenuFixture g;
  g.enter(5);
  ASSERT_EQ(g.menu.page, kMenuGameplay);
  // Rows of this page report different flags: the first row raises the gameplay flag, the reward
  // popups on row 3 the display flag. The caller learns from the flag which settings to take over.
  EXPECT_EQ(g.run({kMenuSelect}), kMenuGameplayChanged);
  EXPECT_EQ(g.menu.intro_to_menu, 1);
  g.menu.page_cursor = 3;
  g.menu.applied.reward_popups = 0;
  EXPECT_EQ(g.run({kMenuLeft}), kMenuDisplayChanged);
  EXPECT_EQ(g.menu.applied.reward_popups, 2);

  // Layout: Modern to Original, Original and Custom to Modern.
  MenuFixture c;
  c.run({1, 1, 1, 1, 4, 1, 4});
  ASSERT_EQ(c.menu.page, kMenuController);
  c.menu.page_cursor = 8;
  EXPECT_EQ(c.run({kMenuSelect}), kMenuBindingsChanged);
  EXPECT_EQ(std::vector<int32_t>(c.menu.bindings.buttons, c.menu.bindings.buttons + 8),
            std::vector<int32_t>(kMenuOriginalButtons, kMenuOriginalButtons + 8));
  c.run({kMenuRight});
  EXPECT_EQ(std::vector<int32_t>(c.menu.bindings.buttons, c.menu.bindings.buttons + 8),
            std::vector<int32_t>(kMenuModernButtons, kMenuModernButtons + 8));
  // One button that differs from the Modern set is enough to make the layout Custom, and a step to
  // either side then restores the whole set.
  c.menu.bindings.buttons[7] = 9;  // Custom
  c.run({kMenuLeft});
  EXPECT_EQ(c.menu.bindings.buttons[7], kMenuModernButtons[7]);
  // Back leaves to CONTROLS on Controller, then to the main panel on Controls.
  c.run({kMenuBack});
  EXPECT_EQ(c.menu.page, kMenuControls);
  EXPECT_EQ(c.menu.page_cursor, 1);
  c.run({kMenuBack});
  EXPECT_EQ(c.menu.page, kMenuMain);
  EXPECT_EQ(c.menu.main_cursor, 4);
}

TEST(MenuModel, ApplyAndTheKeepDialog) {
  MenuFixture f;
  f.enter(1);
  f.menu.page_cursor = 5;  // Apply
  // With pending equal to applied there is nothing to confirm, so Apply reports no change and
  // opens no dialog.
  EXPECT_EQ(f.run({kMenuSelect}), 0);
  EXPECT_EQ(f.menu.keep_open, 0);

  f.menu.page_cursor = 1;
  f.run({kMenuRight});  // 2560 x 1440
  f.menu.page_cursor = 5;
  EXPECT_EQ(f.run({kMenuSelect}), kMenuDisplayChanged);
  EXPECT_EQ(f.menu.keep_open, 1);
  // Row 0 of the dialog is the countdown note, so the cursor opens on row 1, Yes, and No is one
  // step down.
  EXPECT_EQ(f.menu.keep_cursor, 1);
  EXPECT_EQ(f.menu.keep_remaining_ms, 10000);
  EXPECT_EQ(f.menu.applied.width, 2560);
  // Select on Yes keeps the mode at once.
  MenuFixture kept = f;
  EXPECT_EQ(kept.run({kMenuSelect}), 0);
  EXPECT_EQ(kept.menu.keep_open, 0);
  EXPECT_EQ(kept.menu.applied.width, 2560);
  // Without an answer: ticks at 0, 5,000 and 10,001 ms; only the last expires.
  EXPECT_EQ(menu_tick_keep_countdown(&f.menu, 0), 0);
  EXPECT_EQ(menu_tick_keep_countdown(&f.menu, 5000), 0);
  EXPECT_EQ(menu_tick_keep_countdown(&f.menu, 10001), kMenuDisplayChanged);
  EXPECT_EQ(f.menu.keep_open, 0);
  EXPECT_EQ(f.menu.applied.width, f.display.width);
  EXPECT_EQ(f.menu.pending.width, f.display.width);
  EXPECT_EQ(menu_tick_keep_countdown(&f.menu, 20000), 0);
  // No and back revert too.
  MenuFixture no = kept;
  // The dialog is reopened by hand and relies on the cursor still standing on Yes, so one down
  // reaches No. The saved width of 1 occurs in no mode, which makes the revert plain to see.
  no.menu.keep_open = 1;
  no.menu.saved = no.menu.applied;
  no.menu.saved.width = 1;
  EXPECT_EQ(no.run({kMenuDown, kMenuSelect}), kMenuDisplayChanged);
  EXPECT_EQ(no.menu.applied.width, 1);

  // Leaving VIDEO drops a change not applied.
  MenuFixture g;
  g.enter(1);
  g.run({kMenuSelect});  // Fullscreen flips in the pending copy
  EXPECT_NE(g.menu.pending.fullscreen, g.menu.applied.fullscreen);
  g.run({kMenuBack});
  EXPECT_EQ(g.menu.main_cursor, 1);
  // The main cursor is still on VIDEO, so one select enters the page again, and the pending copy
  // matches the applied one once more.
  g.run({kMenuSelect});
  EXPECT_EQ(g.menu.pending.fullscreen, g.menu.applied.fullscreen);
}

TEST(MenuModel, MainPanelResumeAndQuit) {
  MenuFixture f;
  EXPECT_EQ(f.run({kMenuUp, kMenuSelect}), 0);  // Quit game: the dialog on No
  EXPECT_EQ(f.menu.quit_dialog_open, 1);
  EXPECT_EQ(f.menu.quit_cursor, 0);
  EXPECT_EQ(f.run({kMenuSelect}), 0);
  EXPECT_EQ(f.menu.quit_dialog_open, 0);
  // Closing the dialog with No leaves the main cursor on Quit game, so the first select opens it
  // again on No; down and select then confirm.
  EXPECT_EQ(f.run({kMenuSelect, kMenuDown, kMenuSelect}), kMenuQuit);
  MenuFixture g;
  EXPECT_EQ(g.run({kMenuBack}), kMenuClosed);
  EXPECT_EQ(g.menu.open, 0);
}

TEST(MenuModel, BindingCapture) {
  struct Case {
    const char* what;
    MenuPage page;
    // The row on the binding page, which is also the index into the keys or buttons array.
    int action;
    bool key;  // a key, else a button
    int code;
    MenuResult result;
    // Status 0 is none, 2 refused and 3 swapped with another action.
    int32_t status;
    int32_t waiting_after;
  };
  const Case cases[] = {
      {"Escape cancels", kMenuKeyboard, 4, true, SDL_SCANCODE_ESCAPE, 0, 0, 0},
      {"scancode 0 refused", kMenuKeyboard, 4, true, 0, 0, 2, 0},
      {"scancode 512 refused", kMenuKeyboard, 4, true, 512, 0, 2, 0},
      {"start cancels", kMenuController, 4, false, SDL_GAMEPAD_BUTTON_START, 0, 0, 0},
      {"guide refused", kMenuController, 4, false, SDL_GAMEPAD_BUTTON_GUIDE, 0, 2, 0},
      {"button 26 refused", kMenuController, 4, false, 26, 0, 2, 0},
      {"a key on CONTROLLER binds nothing", kMenuController, 4, true, SDL_SCANCODE_Q, 0, 0, 1},
      {"a button on KEYBOARD binds nothing", kMenuKeyboard, 4, false, SDL_GAMEPAD_BUTTON_NORTH, 0, 0, 1},
      {"a free key", kMenuKeyboard, 4, true, SDL_SCANCODE_Q, kMenuBindingsChanged, 0, 0},
      {"a free button", kMenuController, 4, false, 9, kMenuBindingsChanged, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuFixture f;
    // Sets the page, row and waiting flag directly instead of walking there, so each case starts
    // in the middle of a capture.
    f.menu.page = c.page;
    f.menu.page_cursor = c.action;
    f.menu.waiting = 1;
    const InputBindings before = f.menu.bindings;
    EXPECT_EQ(c.key ? menu_bind_key(&f.menu, c.code) : menu_bind_button(&f.menu, c.code), c.result);
    EXPECT_EQ(f.menu.binding_status, c.status);
    EXPECT_EQ(f.menu.waiting, c.waiting_after);
    // A cancelled, refused or ignored input must leave both arrays as they were, not just the one
    // that belongs to the open page.
    if (c.result == 0) {
      EXPECT_EQ(std::vector<int32_t>(f.menu.bindings.keys, f.menu.bindings.keys + 8),
                std::vector<int32_t>(before.keys, before.keys + 8));
      EXPECT_EQ(std::vector<int32_t>(f.menu.bindings.buttons, f.menu.bindings.buttons + 8),
                std::vector<int32_t>(before.buttons, before.buttons + 8));
    }
  }
  // Z to I while II holds Z: II takes I's old key.
  MenuFixture f;
  f.run({1, 1, 1, 1, 4, 4});
  ASSERT_EQ(f.menu.page, kMenuKeyboard);
  f.run({kMenuDown, kMenuDown, kMenuDown, kMenuDown});
  EXPECT_EQ(f.run({kMenuSelect}), 0);
  EXPECT_EQ(f.menu.waiting, 1);
  EXPECT_EQ(menu_bind_key(&f.menu, SDL_SCANCODE_Z), kMenuBindingsChanged);
  EXPECT_EQ(f.menu.bindings.keys[4], SDL_SCANCODE_Z);
  EXPECT_EQ(f.menu.bindings.keys[5], SDL_SCANCODE_X);
  EXPECT_EQ(f.menu.binding_status, 3);
  EXPECT_EQ(f.menu.swapped_with, 5);
  // The next command clears the status; Defaults puts the keys back.
  f.run({kMenuDown, kMenuDown, kMenuDown, kMenuDown});
  EXPECT_EQ(f.menu.binding_status, 0);
  ASSERT_EQ(f.menu.page_cursor, 8);
  EXPECT_EQ(f.run({kMenuSelect}), kMenuBindingsChanged);
  EXPECT_EQ(f.menu.bindings.keys[4], SDL_SCANCODE_X);
  // The keys already match the defaults, so a second select has nothing to change and reports 0.
  EXPECT_EQ(f.run({kMenuSelect}), 0);
  // While waiting, only back does something.
  f.menu.page_cursor = 0;
  f.run({kMenuSelect});
  // Neither command is acted on during the capture: the cursor stays on row 0 and the menu goes on
  // waiting.
  EXPECT_EQ(f.run({kMenuDown, kMenuSelect}), 0);
  EXPECT_EQ(f.menu.page_cursor, 0);
  // Back ends the wait but stays on the page; leaving KEYBOARD would take another back.
  f.run({kMenuBack});
  EXPECT_EQ(f.menu.waiting, 0);
  EXPECT_EQ(f.menu.page, kMenuKeyboard);
}

}  // namespace
