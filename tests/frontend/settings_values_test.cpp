// The display, binding and volume groups: what each value in the file
// becomes, and the repairs the readers make.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/settings.h"
#include "frontend/settings_values.h"

// Each test fills a settings table, runs a reader or writer from the settings code and checks the
// resulting struct, the return value and the text left in the table. The readers take no table
// argument: they work on the one from settings_loaded_table, which is shared by the whole process
// and changed by repairs, so a test sets its count to 0 before filling it. Writers take the table
// as an argument, so tests of writing alone use a table of their own. A reader returns 1 when it
// had to add or repair entries and 0 when the table could stay as it was.
static const char* const kAllDisplayKeys[18] = {
    "fullscreen", "resolution",   "refresh_rate",     "vsync",         "window_scale",  "integer_scale",
    "filter",     "crt",          "crt_brightness",   "aspect",        "crop",          "hud_background",
    "smooth_motion", "smooth_fades", "visual_equipment", "enemy_hp_bars", "reward_popups", "instant_dialog"};

// The loaded table holding one pair (none when value is null).
static void loaded_with(const char* key, const char* value) {
  // Setting count to 0 empties the table, so nothing from an earlier case or test can answer for
  // this key.
  SettingsTable* table = settings_loaded_table();
  table->count = 0;
  if (value != nullptr) {
    // A failed ASSERT returns from this helper only; the calling test goes on with whatever the
    // table then holds.
    ASSERT_EQ(settings_set(table, key, value), 0);
  }
}

// One row pairs a key and its text with the number expected in one field. The pointer to member
// lets a single loop check any int32_t field of DisplaySettings.
struct DisplayCase {
  const char* key;
  const char* value;  // null: key absent
  int32_t DisplaySettings::*field;
  int32_t expected;
};

TEST(SettingsDisplay, ValuePerKey) {
  using D = DisplaySettings;
  // Absent and unreadable values can differ: crop gives 5 when absent but 1 for "banana", and
  // hud_background gives 14 when absent but 0 for "mauve". Numbers are clamped instead of refused,
  // so a refresh_rate of 10 becomes 24 and 5000 becomes 1000, while text that is no number gives
  // 0. Words are case-sensitive: "Smooth" does not match "smooth".
  const std::vector<DisplayCase> cases = {
      {"fullscreen", "0", &D::fullscreen, 0},
      {"fullscreen", "5", &D::fullscreen, 1},
      {"fullscreen", "yes", &D::fullscreen, 1},
      {"window_scale", "9", &D::window_scale, 6},
      {"window_scale", "1", &D::window_scale, 2},
      {"window_scale", "4 %", &D::window_scale, 4},
      {"filter", "smooth", &D::filter, 1},
      {"filter", "Smooth", &D::filter, 0},
      {"crt", "glow_slot", &D::crt, 7},
      {"crt", "neon", &D::crt, 0},
      {"crt_brightness", "bright", &D::crt_brightness, 1},
      {"crt_brightness", "dim", &D::crt_brightness, 0},
      {"aspect", "stretch", &D::aspect, 2},
      {"aspect", "wide", &D::aspect, 0},
      {"crop", "off", &D::crop, 1},
      {"crop", "banana", &D::crop, 1},
      {"crop", nullptr, &D::crop, 5},
      {"crop", "hud", &D::crop, 3},
      {"crop", "wide", &D::crop, 4},
      {"hud_background", "teal", &D::hud_background, 11},
      {"hud_background", "steel", &D::hud_background, 1},
      {"hud_background", "vesperdeep", &D::hud_background, 5},
      {"hud_background", "navy", &D::hud_background, 4},
      {"hud_background", "mauve", &D::hud_background, 0},
      {"hud_background", nullptr, &D::hud_background, 14},
      {"smooth_motion", "2", &D::smooth_motion, 1},
      {"smooth_motion", "0", &D::smooth_motion, 0},
      {"smooth_motion", "-4", &D::smooth_motion, 0},
      {"reward_popups", "2", &D::reward_popups, 2},
      {"reward_popups", "7", &D::reward_popups, 2},
      {"instant_dialog", "0", &D::instant_dialog, 0},
      {"refresh_rate", "144", &D::refresh_rate, 144},
      {"refresh_rate", "10", &D::refresh_rate, 24},
      {"refresh_rate", "5000", &D::refresh_rate, 1000},
      {"refresh_rate", "99999999999999999999999", &D::refresh_rate, 1000},
      {"refresh_rate", "60 %", &D::refresh_rate, 60},
      {"refresh_rate", "auto", &D::refresh_rate, 0},
      {"refresh_rate", "fast", &D::refresh_rate, 0},
      {"refresh_rate", "", &D::refresh_rate, 0},
      {"refresh_rate", nullptr, &D::refresh_rate, 0},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "<absent>"));
    // The other display keys are absent in every case, so the reader also fills in the table;
    // emptying it again here keeps those additions out of the next case.
    loaded_with(c.key, c.value);
    DisplaySettings display{};
    settings_read_display(&display);
    EXPECT_EQ(display.*c.field, c.expected);
  }
}

// Width must lie in 320 to 16384 and height in 240 to 16384, with both ends allowed. The whole
// text must match, so one trailing space or a capital X is enough to refuse it. A refused value
// gives 0 for both numbers, even when one of them was fine: "1920x16385" does not keep its 1920.
TEST(SettingsDisplay, Resolution) {
  struct Case {
    const char* value;
    int width, height;
  } const cases[] = {
      {"1920x1080", 1920, 1080}, {"320x240", 320, 240},    {"16384x16384", 16384, 16384},
      {"1920x1080p", 0, 0},      {"1920x1080 ", 0, 0},     {"319x240", 0, 0},
      {"320x239", 0, 0},         {"1920x16385", 0, 0},     {"desktop", 0, 0},
      {"1920X1080", 0, 0},       {"1920x", 0, 0},          {"-1920x1080", 0, 0},
      {"99999999999999999999x1080", 0, 0},                 {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    loaded_with("resolution", c.value);
    DisplaySettings display{};
    settings_read_display(&display);
    EXPECT_EQ(display.width, c.width);
    EXPECT_EQ(display.height, c.height);
  }
}

// Starts with four of the eighteen keys, so the read must append fourteen. Older or loose
// spellings are replaced by the standard word on the way: "hud" reads as crop 3 and is written
// back as "compact", and "teal" becomes "petrol".
TEST(SettingsDisplay, MissingKeyWritesAllKeysNormalised) {
  SettingsTable* table = settings_loaded_table();
  table->count = 0;
  settings_set(table, "smooth_motion", "2");
  settings_set(table, "fullscreen", "7");
  settings_set(table, "crop", "hud");
  settings_set(table, "hud_background", "teal");
  DisplaySettings display{};
  EXPECT_EQ(settings_read_display(&display), 1);
  // Has to stop the test on failure, because the loop below indexes all eighteen entries.
  ASSERT_EQ(table->count, 18);
  // Present keys changed in place, the others appended in the file's order.
  const char* const expected[18][2] = {
      {"smooth_motion", "1"}, {"fullscreen", "1"},   {"crop", "compact"},    {"hud_background", "petrol"},
      {"resolution", "desktop"}, {"refresh_rate", "auto"}, {"vsync", "1"}, {"window_scale", "3"},
      {"integer_scale", "0"}, {"filter", "sharp"},   {"crt", "off"},         {"crt_brightness", "normal"},
      {"aspect", "tv"},       {"smooth_fades", "1"}, {"visual_equipment", "1"}, {"enemy_hp_bars", "1"},
      {"reward_popups", "1"}, {"instant_dialog", "1"}};
  for (int i = 0; i < 18; ++i) {
    EXPECT_STREQ(table->entries[i].key, expected[i][0]);
    EXPECT_STREQ(table->entries[i].value, expected[i][1]) << expected[i][0];
  }
}

// A missing instant_dialog is the one gap that does not make the reader return 1 or add keys. The
// loop then proves that the lack of any one of the other seventeen does.
TEST(SettingsDisplay, OnlyInstantDialogMissingAsksForNothing) {
  SettingsTable* table = settings_loaded_table();
  table->count = 0;
  DisplaySettings defaults = settings_display_defaults();
  settings_write_display(table, &defaults);
  DisplaySettings display{};
  EXPECT_EQ(settings_read_display(&display), 0);
  // Lowering the count by one drops the last entry without touching the rest.
  table->count = 17;  // instant_dialog is written last
  EXPECT_EQ(settings_read_display(&display), 0);
  EXPECT_EQ(table->count, 17);
  for (int i = 0; i < 17; ++i) {
    // The previous read added the missing key back, so the full set is written afresh before the
    // next key is hidden.
    table->count = 0;
    settings_write_display(table, &defaults);
    // Renaming hides the key from lookups while the other entries, instant_dialog among them, keep
    // their places.
    std::strcpy(table->entries[i].key, "renamed");
    // The name in the message is right only while kAllDisplayKeys follows the order in which
    // settings_write_display writes.
    EXPECT_EQ(settings_read_display(&display), 1) << kAllDisplayKeys[i];
  }
}

// Each index lies just outside its list. The crop list starts at 1, where "off" is, so 0 is
// already outside; crt ends at 7 and hud_background at 14.
TEST(SettingsDisplay, IndexOutsideAListWritesItsFirstWord) {
  static SettingsTable table;
  table.count = 0;
  DisplaySettings display = settings_display_defaults();
  display.crt = 8;
  display.aspect = -1;
  display.crop = 0;
  display.hud_background = 15;
  settings_write_display(&table, &display);
  EXPECT_STREQ(settings_find(&table, "crt", nullptr), "off");
  EXPECT_STREQ(settings_find(&table, "aspect", nullptr), "tv");
  EXPECT_STREQ(settings_find(&table, "crop", nullptr), "off");
  EXPECT_STREQ(settings_find(&table, "hud_background", nullptr), "black");
}

// Spaces and percent signs around the number are accepted, but other text after it makes the value
// unreadable and gives 100. Readable numbers are clamped to 0 to 100, even when too long for an
// integer. Only an absent key returns 1, and it is added as "100".
TEST(SettingsVolume, ValuePerKey) {
  struct Case {
    const char* value;
    int expected;
    int result;
  } const cases[] = {
      {"75", 75, 0},   {"75 %", 75, 0},  {"  75%%", 75, 0}, {"150", 100, 0}, {"-3", 0, 0},
      {"99999999999999999999", 100, 0}, {"-99999999999999999999", 0, 0},
      {"loud", 100, 0}, {"", 100, 0},    {"75x", 100, 0},   {"7 5", 100, 0}, {nullptr, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "<absent>");
    loaded_with("volume_effects", c.value);
    // No case expects -1, so a reader that left the output alone would be noticed.
    int volume = -1;
    EXPECT_EQ(settings_read_volume("volume_effects", &volume), c.result);
    EXPECT_EQ(volume, c.expected);
    // A present value is never rewritten, however unreadable.
    EXPECT_STREQ(settings_find(settings_loaded_table(), "volume_effects", nullptr), c.value ? c.value : "100");
  }
}

// Two of the six keys are present; the other four are appended after them. Unlike the display
// group, a present value keeps its text: chip_filter "2" reads as 1 but stays "2".
TEST(SettingsVolume, AudioGroup) {
  SettingsTable* table = settings_loaded_table();
  table->count = 0;
  settings_set(table, "volume_music", "40");
  settings_set(table, "chip_filter", "2");
  VolumeSettings volumes{};
  EXPECT_EQ(settings_read_audio(&volumes), 1);
  EXPECT_EQ(volumes.master, 100);
  EXPECT_EQ(volumes.cd_music, 40);
  EXPECT_EQ(volumes.chip_filter, 1);
  EXPECT_STREQ(settings_find(table, "chip_filter", nullptr), "2");
  ASSERT_EQ(table->count, 6);
  const char* const order[6] = {"volume_music", "chip_filter", "volume_master", "volume_chip_music",
                                "volume_effects", "volume_voices"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(table->entries[i].key, order[i]);
  // The first read added the missing keys, so a second one finds all six and has nothing to do.
  EXPECT_EQ(settings_read_audio(&volumes), 0);
}

TEST(SettingsVolume, MixGains) {
  MixSettings mix{};
  mix.cdda_cut = 1;
  // Filled by position: master, CD music, chip music, effects, voices, chip filter. Master 50
  // halves each gain, so effects at 100 give 0.678 * 0.5 = 0.339.
  VolumeSettings volumes{50, 100, 80, 100, 0, 0};
  settings_mix_from_volumes(&volumes, &mix);
  EXPECT_EQ(mix.custom_volumes, 1u);
  EXPECT_FLOAT_EQ(mix.chip_music_gain, 0.8f * 0.678f * 0.5f);
  EXPECT_FLOAT_EQ(mix.effects_gain, 0.339f);
  EXPECT_FLOAT_EQ(mix.voices_gain, 0.0f);
  EXPECT_FLOAT_EQ(mix.cd_music_gain, 0.25f);
  EXPECT_EQ(mix.chip_filter, 0u);
  EXPECT_EQ(mix.cdda_cut, 1u);  // the console's own flag

  // Master 150 counts as 100, so chip music comes out at 0.678 and not 1.017; CD music at -5
  // counts as 0.
  VolumeSettings loud{150, -5, 100, 100, 100, 1};  // clamped before use
  settings_mix_from_volumes(&loud, &mix);
  EXPECT_FLOAT_EQ(mix.cd_music_gain, 0.0f);
  EXPECT_FLOAT_EQ(mix.chip_music_gain, 0.678f);
  EXPECT_FLOAT_EQ(mix.voices_gain, 0.68376005f);
  EXPECT_EQ(mix.chip_filter, 1u);
}

// Bindings: a full set of the defaults with one or two values changed.
struct BindingCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> changes;  // null value: key removed
  std::vector<int> keys;                                      // expected, action order
  std::vector<int> buttons;
  int result;
};

// Writes a complete, valid set, so a reader that returns 1 afterwards is reacting to the case's
// own change.
static void loaded_with_default_bindings() {
  SettingsTable* table = settings_loaded_table();
  table->count = 0;
  settings_write_bindings(table, &kDefaultBindings);
}

TEST(SettingsBindings, ReadAndRepair) {
  // Both lists run in action order: up, down, left, right, I, II, select, run. The numbers are SDL
  // scancodes and gamepad buttons, so keys_with(4, 4) puts A on action I.
  const std::vector<int> keys0 = {82, 81, 80, 79, 27, 29, 44, 40};
  const std::vector<int> buttons0 = {11, 12, 13, 14, 0, 1, 3, 2};
  auto keys_with = [&](int action, int code) {
    std::vector<int> k = keys0;
    k[action] = code;
    return k;
  };
  auto buttons_with = [&](int action, int code) {
    std::vector<int> b = buttons0;
    b[action] = code;
    return b;
  };
  // An invalid or absent key first falls back to its own default. With key_up "Escape" and
  // key_down "W", up returns to 82 and down keeps 26. With key_down "Up", that fallback collides
  // with down, so all eight keys return to their defaults. Keys and buttons are settled apart, so
  // a clash among the buttons leaves a changed key in place.
  const std::vector<BindingCase> cases = {
      {"defaults", {}, keys0, buttons0, 0},
      {"valid rebinding", {{"key_i", "A"}, {"pad_i", "leftshoulder"}}, keys_with(4, 4), buttons_with(4, 9), 0},
      {"key I and II both Z", {{"key_i", "Z"}}, keys0, buttons0, 1},
      {"Escape", {{"key_up", "Escape"}}, keys0, buttons0, 1},
      {"unknown name", {{"key_up", "NoSuchKey"}}, keys0, buttons0, 1},
      {"empty name", {{"key_up", ""}}, keys0, buttons0, 1},
      {"absent key", {{"key_run", nullptr}}, keys0, buttons0, 1},
      {"Up held elsewhere: all keys reset", {{"key_up", "Escape"}, {"key_down", "Up"}}, keys0, buttons0, 1},
      // X is taken by action I only after the reset, so a free key stays.
      {"invalid key with its default free", {{"key_up", "Escape"}, {"key_down", "W"}}, keys_with(1, 26), buttons0, 1},
      {"start", {{"pad_run", "start"}}, keys0, buttons0, 1},
      {"guide", {{"pad_run", "guide"}}, keys0, buttons0, 1},
      {"button on a free default", {{"pad_i", "misc6"}}, keys0, buttons_with(4, 25), 0},
      {"two actions on one button", {{"pad_ii", "a"}}, keys0, buttons0, 1},
      {"buttons reset leaves keys", {{"key_i", "A"}, {"pad_up", "dpdown"}}, keys_with(4, 4), buttons0, 1},
  };
  for (const BindingCase& c : cases) {
    SCOPED_TRACE(c.name);
    loaded_with_default_bindings();
    SettingsTable* table = settings_loaded_table();
    for (const auto& [key, value] : c.changes) {
      if (value != nullptr) {
        settings_set(table, key, value);
      } else {
        for (int i = 0; i < table->count; ++i) {
          // The entry is renamed so that a lookup of the key fails, which stands for a key absent
          // from the file.
          if (std::strcmp(table->entries[i].key, key) == 0) std::strcpy(table->entries[i].key, "removed");
        }
      }
    }
    EXPECT_EQ(settings_read_bindings(), c.result);
    const InputBindings* got = settings_bindings();
    EXPECT_EQ(std::vector<int>(got->keys, got->keys + 8), c.keys);
    EXPECT_EQ(std::vector<int>(got->buttons, got->buttons + 8), c.buttons);
    if (c.result == 1) {
      // All sixteen keys are written back from what was settled.
      static SettingsTable expected;
      expected.count = 0;
      settings_write_bindings(&expected, got);
      // Compared by key and not by position, since the absent-key case leaves an entry named
      // "removed" in the table.
      for (int i = 0; i < expected.count; ++i) {
        EXPECT_STREQ(settings_find(table, expected.entries[i].key, nullptr), expected.entries[i].value)
            << expected.entries[i].key;
      }
    }
  }
}

// Pins the exact names and their order, with each action's key followed directly by its button.
TEST(SettingsBindings, NamesOfTheDefaults) {
  static SettingsTable table;
  table.count = 0;
  settings_write_bindings(&table, &kDefaultBindings);
  std::string text;
  for (int i = 0; i < table.count; ++i) text += std::string(table.entries[i].key) + "=" + table.entries[i].value + " ";
  EXPECT_EQ(text,
            "key_up=Up pad_up=dpup key_down=Down pad_down=dpdown key_left=Left pad_left=dpleft key_right=Right "
            "pad_right=dpright key_i=X pad_i=a key_ii=Z pad_ii=b key_select=Space pad_select=y key_run=Return "
            "pad_run=x ");
  InputBindings odd = kDefaultBindings;
  odd.buttons[0] = 26;  // no such button: an empty value
  table.count = 0;
  settings_write_bindings(&table, &odd);
  // With nullptr as the fallback, this tells an entry with an empty value from a missing one, as
  // EXPECT_STREQ treats null and "" as different.
  EXPECT_STREQ(settings_find(&table, "pad_up", nullptr), "");
}

// Keys run from 1 to 511 except 41, which is Escape. Buttons run from 0 to 25 except 5 and 6,
// guide and start; the loop also tries one number beyond each end.
TEST(SettingsBindings, Validity) {
  EXPECT_FALSE(settings_key_valid(0));
  EXPECT_TRUE(settings_key_valid(1));
  EXPECT_FALSE(settings_key_valid(41));
  EXPECT_TRUE(settings_key_valid(511));
  EXPECT_FALSE(settings_key_valid(512));
  for (int b = -1; b <= 26; ++b) EXPECT_EQ(settings_button_valid(b), b >= 0 && b <= 25 && b != 5 && b != 6) << b;
}
