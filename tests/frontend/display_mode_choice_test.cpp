// The fullscreen mode choice and the windowed size, over plain mode lists.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/display_mode.h"

// Feeds hand-built mode lists, settings and screen sizes to the display functions and compares the
// returned numbers, so no window or display is needed. sample_modes supplies the list for the
// fullscreen table; the remaining tests build their own input. The two tables run one call per row
// under SCOPED_TRACE, so a failure names its row. Nothing is shared between tests, and their order
// does not matter.
static DisplayModeList sample_modes() {
  DisplayModeList list{};
  list.desktop = {1920, 1080, 60.0f};
  // Order matters here: 800 x 600 lists 56 before 64 Hz, both 4 away from the desktop's 60, so the
  // tie row can tell first from last. 1280 x 1024 lists 75 before 60, so taking the first size
  // match would fail.
  const DisplayMode modes[] = {
      {1920, 1080, 60.0f}, {1920, 1080, 144.0f}, {1280, 1024, 75.0f},
      {1280, 1024, 60.0f}, {1024, 768, 59.94f},  {800, 600, 56.0f}, {800, 600, 64.0f},
  };
  for (const DisplayMode& mode : modes) list.modes[list.count++] = mode;
  return list;
}

// A 0 in width, height or refresh_rate asks for the automatic value. The expected changed is 0
// when the choice ends at the desktop's own mode and 1 for another listed mode.
struct ChoiceCase {
  const char* name;
  int32_t width, height, refresh_rate;
  DisplayMode expected;
  int changed;
};

TEST(DisplayModeChoice, FullscreenTable) {
  const std::vector<ChoiceCase> cases = {
      {"all automatic", 0, 0, 0, {1920, 1080, 60.0f}, 0},
      {"desktop size asked, auto rate", 1920, 1080, 0, {1920, 1080, 60.0f}, 0},
      {"desktop size at another listed rate", 1920, 1080, 144, {1920, 1080, 144.0f}, 1},
      {"rate only", 0, 0, 144, {1920, 1080, 144.0f}, 1},
      {"unlisted size, rate the desktop size lists", 1280, 720, 144, {1920, 1080, 144.0f}, 1},
      {"unlisted size, unlisted rate", 1280, 720, 75, {1920, 1080, 60.0f}, 0},
      {"listed size, auto: nearest the desktop rate", 1280, 1024, 0, {1280, 1024, 60.0f}, 1},
      {"listed size and rate", 1280, 1024, 75, {1280, 1024, 75.0f}, 1},
      {"listed size, unlisted rate: nearest the desktop rate", 1280, 1024, 100, {1280, 1024, 60.0f}, 1},
      {"rates compare rounded", 1024, 768, 60, {1024, 768, 59.94f}, 1},
      {"nearest: a tie keeps the first", 800, 600, 0, {800, 600, 56.0f}, 1},
  };
  const DisplayModeList list = sample_modes();
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    DisplaySettings settings{};
    settings.width = c.width;
    settings.height = c.height;
    settings.refresh_rate = c.refresh_rate;
    DisplayMode chosen{};
    // Starting at -1, which no row expects, makes a call that leaves the flag unwritten fail.
    int changed = -1;
    display_choose_fullscreen_mode(&chosen, &list, &settings, &changed);
    EXPECT_EQ(chosen.width, c.expected.width);
    EXPECT_EQ(chosen.height, c.expected.height);
    EXPECT_FLOAT_EQ(chosen.refresh_rate, c.expected.refresh_rate);
    EXPECT_EQ(changed, c.changed);
  }
}

// With count 0 there is nothing to match, so the 1920 x 1080 request at 60 Hz is dropped and the
// desktop mode comes back, marked unchanged.
TEST(DisplayModeChoice, NoModeListKeepsTheDesktop) {
  DisplayModeList list{};
  list.desktop = {2560, 1440, 165.0f};
  DisplaySettings settings{};
  settings.width = 1920;
  settings.height = 1080;
  settings.refresh_rate = 60;
  DisplayMode chosen{};
  int changed = -1;
  display_choose_fullscreen_mode(&chosen, &list, &settings, &changed);
  EXPECT_EQ(chosen.width, 2560);
  EXPECT_EQ(chosen.height, 1440);
  EXPECT_FLOAT_EQ(chosen.refresh_rate, 165.0f);
  EXPECT_EQ(changed, 0);
}

TEST(DisplayModeChoice, NearestModeStrictlyNearerReplaces) {
  const DisplayMode modes[] = {{1280, 1024, 50.0f}, {1920, 1080, 60.0f}, {1280, 1024, 70.0f}, {1280, 1024, 61.0f}};
  // The result is an index, or -1 when the size is not listed. Index 1 has exactly 60 Hz but
  // another size, so it is passed over; 61 Hz at index 3 is 1 away and beats 50 Hz, which is 10
  // away.
  EXPECT_EQ(display_nearest_mode(modes, 4, 1280, 1024, 60.0f), 3);
  EXPECT_EQ(display_nearest_mode(modes, 3, 1280, 1024, 60.0f), 0);  // 50 and 70 are as near: the first
  EXPECT_EQ(display_nearest_mode(modes, 4, 640, 480, 60.0f), -1);
}

TEST(DisplayModeChoice, PixelSize) {
  EXPECT_EQ(display_pixel_size(1920, 1.0f), 1920);
  EXPECT_EQ(display_pixel_size(1280, 1.5f), 1920);
  EXPECT_EQ(display_pixel_size(1707, 1.25f), 2134);  // 2133.75 rounds up
  EXPECT_EQ(display_pixel_size(1366, 0.0f), 1366);   // no density reported
  EXPECT_EQ(display_pixel_size(1366, -2.0f), 1366);
}

// Aspect is 0 for tv, 1 for square and 2 for stretch. A usable size of 0 x 0 means unknown and
// sets no limit.
struct SizeCase {
  const char* name;
  int32_t scale, aspect, usable_width, usable_height, override_width, override_height;
  int32_t width, height;
};

TEST(DisplayModeChoice, WindowSizeTable) {
  // Each scale step adds 242 to the height and, when square, 256 to the width; tv widths are 8/7
  // of that, rounded (768 becomes 878). The title room is 40: 726 + 40 fits 766 but not 765, which
  // drops to scale 2. Scale 1 is the floor, even where 242 exceeds the usable 200.
  const std::vector<SizeCase> cases = {
      {"tv at scale 3", 3, 0, 1920, 1080, 0, 0, 878, 726},
      {"square at scale 3", 3, 1, 1920, 1080, 0, 0, 768, 726},
      {"stretch sizes as tv", 4, 2, 1920, 1080, 0, 0, 1170, 968},
      {"scale 6 tv on 1366 x 768 drops to 3", 6, 0, 1366, 768, 0, 0, 878, 726},
      {"height less the title room decides", 3, 1, 1920, 765, 0, 0, 512, 484},
      {"exactly fits with the title room", 3, 1, 768, 766, 0, 0, 768, 726},
      {"width decides", 5, 1, 1200, 2000, 0, 0, 1024, 968},
      {"too small for scale 2: down to 1", 2, 0, 300, 200, 0, 0, 293, 242},
      {"no usable area known", 6, 0, 0, 0, 0, 0, 1755, 1452},
      {"--window-size replaces", 6, 0, 1366, 768, 640, 480, 640, 480},
      {"--window-size needs both sides", 3, 0, 1920, 1080, 640, 0, 878, 726},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowSize size =
        display_window_size(c.scale, c.aspect, c.usable_width, c.usable_height, c.override_width, c.override_height);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

TEST(DisplayModeChoice, HiddenWindowNeverFullscreen) {
  DisplaySettings settings{};
  settings.fullscreen = 1;
  EXPECT_TRUE(display_wants_fullscreen(&settings, 0));
  // The second argument is the hidden flag, and it wins over the fullscreen setting.
  EXPECT_FALSE(display_wants_fullscreen(&settings, 1));
  settings.fullscreen = 0;
  EXPECT_FALSE(display_wants_fullscreen(&settings, 0));
}
