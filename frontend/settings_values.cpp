/*
 * Turns the loaded settings table into display, binding and volume values, and display and binding
 * values back into table text. Each reader clamps or checks what it finds, uses a default where
 * that fails, and returns 1 when the table should be written to disk, having already put the
 * values into the table itself. The table must be loaded before a reader runs. Choices made by
 * word are held as indices into the word lists, and the bindings live in one shared object that
 * the binding reader overwrites.
 */
#include "frontend/settings_values.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keyboard.h>

#include <cstdio>
#include <cstring>

// A word's position is the number kept in DisplaySettings, while the file holds the word. Moving a
// word in one of these lists changes what the numeric defaults mean.
const char* const kCrtWords[kCrtWordCount] = {"off",    "scanlines", "mask",      "slot",
                                              "shadow", "glow",      "glow_mask", "glow_slot"};
const char* const kAspectWords[kAspectWordCount] = {"tv", "square", "stretch"};
const char* const kCropWords[kCropWordCount] = {"off", "frame", "full", "compact", "wide", "fill"};
const char* const kHudBackgroundWords[kHudBackgroundWordCount] = {
    "black", "charcoal", "slate",   "midnight", "navy",    "indigo", "plum",  "wine",
    "oxblood", "leather", "walnut", "petrol",   "deepsea", "pine",   "shadow"};
static const char* const kFilterWords[2] = {"sharp", "smooth"};
static const char* const kBrightnessWords[2] = {"normal", "bright"};

// The replacement is looked up once and not followed further, so new_word has to be a current
// background name.
struct RetiredWord {
  const char* old_word;
  const char* new_word;
};

// Earlier names of HUD backgrounds, so that old files keep their colour. The
// last fifteen were named after places of the game.
static const RetiredWord kRetiredHudWords[] = {
    {"teal", "petrol"},       {"parchment", "leather"},  {"graphite", "charcoal"}, {"blue", "navy"},
    {"purple", "indigo"},     {"forest", "pine"},        {"sea", "petrol"},        {"stone", "slate"},
    {"bronze", "leather"},    {"dusk", "plum"},          {"ember", "oxblood"},     {"steel", "charcoal"},
    {"brackenmoor", "pine"},  {"oakenrest", "walnut"},   {"drownedreach", "deepsea"},
    {"violetmarsh", "plum"},  {"greyspire", "slate"},    {"saddlebrook", "leather"},
    {"hidegate", "leather"},  {"tidewatch", "petrol"},   {"redhollow", "oxblood"},
    {"ashkeep", "charcoal"},  {"starfall", "midnight"},  {"vesperdeep", "indigo"},
    {"abyssport", "deepsea"}, {"mossvale", "pine"},      {"heatherfen", "plum"},
};

// Indexed by action in the same order as the button names and kDefaultBindings, so the three must
// change together.
const char* const kBindingKeyNames[kBindingActions] = {"key_up", "key_down", "key_left",   "key_right",
                                                       "key_i",  "key_ii",   "key_select", "key_run"};
const char* const kBindingButtonNames[kBindingActions] = {"pad_up", "pad_down", "pad_left",   "pad_right",
                                                          "pad_i",  "pad_ii",   "pad_select", "pad_run"};
// Keys Up, Down, Left, Right, X, Z, Space, Return; buttons D-pad up, down,
// left, right, south, east, north, west.
const InputBindings kDefaultBindings = {{82, 81, 80, 79, 27, 29, 44, 40}, {11, 12, 13, 14, 0, 1, 3, 2}};

// settings_bindings hands out this object's address and settings_read_bindings assigns into it, so
// a pointer taken earlier stays valid and sees the new bindings.
static InputBindings g_bindings = kDefaultBindings;

InputBindings* settings_bindings() { return &g_bindings; }

// Word settings are indices here: crop 5 is "fill" and hud_background 14 is "shadow".
// settings_read_display repeats the defaults as its own fallbacks, so a change has to be made in
// both places.
DisplaySettings settings_display_defaults() {
  DisplaySettings d{};
  d.fullscreen = 1;
  // Zero sizes are written to the file as "desktop" and a zero refresh rate as "auto".
  d.width = 0;
  d.height = 0;
  d.refresh_rate = 0;
  d.vsync = 1;
  d.window_scale = 3;
  d.integer_scale = 0;
  d.filter = 0;
  d.crt = 0;
  d.crt_brightness = 0;
  d.aspect = 0;
  d.crop = 5;
  d.hud_background = 14;
  d.smooth_motion = 1;
  d.smooth_fades = 1;
  d.visual_equipment = 1;
  d.enemy_hp_bars = 1;
  d.reward_popups = 1;
  d.instant_dialog = 1;
  return d;
}

// The index of word in a list, or -1.
static int word_index(const char* const* words, int count, const char* word) {
  // A missing key arrives as null and is answered like an unknown word.
  if (word == nullptr) return -1;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(words[i], word) == 0) return i;
  }
  return -1;
}

// An index outside the list gives the first word instead of reading past the array.
static const char* index_word(const char* const* words, int count, int index) {
  return (index >= 0 && index < count) ? words[index] : words[0];
}

// One "%d" of a resolution: optional blanks and a sign, then digits, as scanf
// reads it, but saturating instead of overflowing.
static bool scan_int(const char** text, long* out) {
  const char* p = *text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  // The sign is stepped over in both cases; only '-' sets negative.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Later digits are still consumed but no longer added, so value ends at 999,999,999 at most
    // and fits a 32-bit long.
    if (value < 100000000L) value = value * 10 + (*p - '0');  // far past 16384: stays refused
  }
  *out = negative ? -value : value;
  *text = p;
  return true;
}

// "WIDTHxHEIGHT" with nothing after it; false for anything else, "desktop"
// included.
static bool parse_resolution(const char* text, long* width, long* height) {
  if (text == nullptr) return false;
  const char* p = text;
  if (!scan_int(&p, width)) return false;
  // For "1920x1080" the first scan stops on the 'x'. A blank before the 'x' fails here, while one
  // after it is skipped by the second scan.
  if (*p++ != 'x') return false;
  if (!scan_int(&p, height)) return false;
  return *p == '\0';
}

// Only the absence of one of these keys asks for a rewrite; a bad value under a present key does
// not.
static const char* const kDisplayRequiredKeys[17] = {
    "fullscreen", "resolution",   "refresh_rate",     "vsync",         "window_scale",  "integer_scale",
    "filter",     "crt",          "crt_brightness",   "aspect",        "crop",          "hud_background",
    "smooth_motion", "smooth_fades", "visual_equipment", "enemy_hp_bars", "reward_popups"};

int settings_read_display(DisplaySettings* out) {
  const SettingsTable* table = settings_loaded_table();
  *out = settings_display_defaults();
  out->fullscreen = settings_get_int("fullscreen", 1, 0, 1);
  out->vsync = settings_get_int("vsync", 1, 0, 1);
  // Out of range and unreadable differ: 9 is clamped to 6, while a word gives the fallback 3.
  out->window_scale = settings_get_int("window_scale", 3, 2, 6);
  out->integer_scale = settings_get_int("integer_scale", 0, 0, 1);

  const char* filter = settings_find(table, "filter", nullptr);
  out->filter = (filter != nullptr && std::strcmp(filter, "smooth") == 0) ? 1 : 0;
  int crt = word_index(kCrtWords, kCrtWordCount, settings_find(table, "crt", nullptr));
  out->crt = crt < 0 ? 0 : crt;
  const char* brightness = settings_find(table, "crt_brightness", nullptr);
  out->crt_brightness = (brightness != nullptr && std::strcmp(brightness, "bright") == 0) ? 1 : 0;
  int aspect = word_index(kAspectWords, kAspectWordCount, settings_find(table, "aspect", nullptr));
  out->aspect = aspect < 0 ? 0 : aspect;

  // A missing key gives "fill" (5), but a word that is not in the list gives "frame" (1).
  const char* crop = settings_find(table, "crop", "fill");
  if (std::strcmp(crop, "hud") == 0) {
    out->crop = 3;  // the old name of compact
  } else {
    int index = word_index(kCropWords, kCropWordCount, crop);
    out->crop = index <= 0 ? 1 : index;  // "off" and unknown words both give frame
  }

  // A missing key gives "shadow" (14) and an unknown word "black" (0). An old word is exchanged
  // first: "ember" becomes "oxblood", index 8.
  const char* hud = settings_find(table, "hud_background", "shadow");
  for (const RetiredWord& retired : kRetiredHudWords) {
    if (std::strcmp(hud, retired.old_word) == 0) {
      hud = retired.new_word;
      break;
    }
  }
  int hud_index = word_index(kHudBackgroundWords, kHudBackgroundWordCount, hud);
  out->hud_background = hud_index < 0 ? 0 : hud_index;

  // Every value above 0 is folded to 1, so smooth_motion=2 also reads as on.
  out->smooth_motion = settings_get_int("smooth_motion", 1, 0, 2) == 0 ? 0 : 1;
  out->smooth_fades = settings_get_int("smooth_fades", 1, 0, 1);
  out->visual_equipment = settings_get_int("visual_equipment", 1, 0, 1);
  out->enemy_hp_bars = settings_get_int("enemy_hp_bars", 1, 0, 1);
  out->reward_popups = settings_get_int("reward_popups", 1, 0, 2);
  out->instant_dialog = settings_get_int("instant_dialog", 1, 0, 1);

  long width = 0;
  long height = 0;
  // A size outside the limits is dropped as a whole: "320x200" fails on its height, and width and
  // height both stay 0 from the defaults.
  if (parse_resolution(settings_find(table, "resolution", ""), &width, &height) && width >= 320 &&
      height >= 240 && width <= 16384 && height <= 16384) {
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
  }

  const char* refresh = settings_find(table, "refresh_rate", "auto");
  long rate = 0;
  // A number is forced into 24..1000, so 10 gives 24 and 5000 gives 1000. Text that is not a
  // number leaves the default 0.
  if (std::strcmp(refresh, "auto") != 0 && refresh[0] != '\0' && settings_parse_int(refresh, &rate)) {
    out->refresh_rate = rate < 24 ? 24 : rate > 1000 ? 1000 : static_cast<int>(rate);
  }

  int result = 0;
  // One missing key has the whole group written from the parsed values, which also brings old text
  // up to date: crop=hud turns into crop=compact.
  for (const char* key : kDisplayRequiredKeys) {
    if (settings_find(table, key, nullptr) == nullptr) result = 1;
  }
  // instant_dialog is not required: its absence alone rewrites nothing.
  if (result) settings_write_display(settings_loaded_table(), out);
  return result;
}

// Changes only the table; putting it on the disk is left to the caller. Keys already there keep
// their place and new ones go to the end.
void settings_write_display(SettingsTable* table, const DisplaySettings* d) {
  char text[32];
  settings_set_int(table, "fullscreen", d->fullscreen);
  // The width alone decides; at 0 the height is not looked at.
  if (d->width != 0) {
    std::snprintf(text, sizeof(text), "%dx%d", d->width, d->height);
    settings_set(table, "resolution", text);
  } else {
    settings_set(table, "resolution", "desktop");
  }
  if (d->refresh_rate != 0) {
    settings_set_int(table, "refresh_rate", d->refresh_rate);
  } else {
    settings_set(table, "refresh_rate", "auto");
  }
  settings_set_int(table, "vsync", d->vsync);
  settings_set_int(table, "window_scale", d->window_scale);
  settings_set_int(table, "integer_scale", d->integer_scale);
  settings_set(table, "filter", index_word(kFilterWords, 2, d->filter));
  settings_set(table, "crt", index_word(kCrtWords, kCrtWordCount, d->crt));
  settings_set(table, "crt_brightness", index_word(kBrightnessWords, 2, d->crt_brightness));
  settings_set(table, "aspect", index_word(kAspectWords, kAspectWordCount, d->aspect));
  settings_set(table, "crop", index_word(kCropWords, kCropWordCount, d->crop));
  settings_set(table, "hud_background", index_word(kHudBackgroundWords, kHudBackgroundWordCount, d->hud_background));
  settings_set_int(table, "smooth_motion", d->smooth_motion);
  settings_set_int(table, "smooth_fades", d->smooth_fades);
  settings_set_int(table, "visual_equipment", d->visual_equipment);
  settings_set_int(table, "enemy_hp_bars", d->enemy_hp_bars);
  settings_set_int(table, "reward_popups", d->reward_popups);
  settings_set_int(table, "instant_dialog", d->instant_dialog);
}

// SDL answers an unknown key name with scancode 0, which the lower bound refuses. Escape cannot be
// bound.
bool settings_key_valid(int scancode) { return scancode >= 1 && scancode <= 511 && scancode != kScancodeEscape; }

// The gap leaves out 5 and 6, SDL's guide and start buttons. The -1 that SDL gives for an unknown
// button name is refused too.
bool settings_button_valid(int button) { return (button >= 0 && button <= 4) || (button >= 7 && button <= 25); }

// Validation and filling of one set (the eight keys or the eight buttons).
// Returns 1 when a value was absent, invalid or already taken.
static int settle_set(int32_t* values, const int32_t* defaults, bool (*valid)(int)) {
  int result = 0;
  // On a clash the earlier action wins: with X for both key_up and key_i, index 0 keeps 27 and
  // index 4 becomes -1. A refused entry is already -1 when later ones are compared with it, so it
  // blocks none of them.
  for (int i = 0; i < kBindingActions; ++i) {
    bool taken = false;
    for (int j = 0; j < i; ++j) taken = taken || values[j] == values[i];
    if (values[i] == -1 || !valid(values[i]) || taken) {
      values[i] = -1;
      result = 1;  // absence marks it too
    }
  }
  // Gaps are filled only after all values are checked, so a default cannot push out a valid choice
  // further on. In the example above index 4 wants its default 27, which index 0 holds, so all
  // eight go back to the defaults and the other choices of the set are lost as well.
  for (int i = 0; i < kBindingActions; ++i) {
    if (values[i] != -1) continue;
    bool held = false;
    for (int j = 0; j < kBindingActions; ++j) held = held || (j != i && values[j] == defaults[i]);
    if (held) {
      // The default is someone else's key: only the whole default set is
      // sure to be free of clashes.
      std::memcpy(values, defaults, sizeof(int32_t) * kBindingActions);
      break;
    }
    values[i] = defaults[i];
  }
  return result;
}

int settings_read_bindings() {
  const SettingsTable* table = settings_loaded_table();
  InputBindings read{};
  for (int i = 0; i < kBindingActions; ++i) {
    const char* key = settings_find(table, kBindingKeyNames[i], nullptr);
    // -1 marks an absent key for settle_set, which then fills it.
    read.keys[i] = key != nullptr ? static_cast<int32_t>(SDL_GetScancodeFromName(key)) : -1;
    const char* button = settings_find(table, kBindingButtonNames[i], nullptr);
    read.buttons[i] = button != nullptr ? static_cast<int32_t>(SDL_GetGamepadButtonFromString(button)) : -1;
  }
  // Keys and buttons are settled apart, so a clash among the keys leaves the buttons alone.
  int result = settle_set(read.keys, kDefaultBindings.keys, settings_key_valid);
  result |= settle_set(read.buttons, kDefaultBindings.buttons, settings_button_valid);
  g_bindings = read;
  // The repaired names replace the refused text in the table, so the caller's rewrite stores them.
  if (result) settings_write_bindings(settings_loaded_table(), &g_bindings);
  return result;
}

void settings_write_bindings(SettingsTable* table, const InputBindings* bindings) {
  for (int i = 0; i < kBindingActions; ++i) {
    settings_set(table, kBindingKeyNames[i], SDL_GetScancodeName(static_cast<SDL_Scancode>(bindings->keys[i])));
    const char* name = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(bindings->buttons[i]));
    // SDL gives null for a button it does not know, and settings_set takes the length of its
    // value, so null must not reach it.
    settings_set(table, kBindingButtonNames[i], name != nullptr ? name : "");
  }
}

// Returns 1 only for an absent key, which is added with its fallback. A present value out of range
// is clamped in *out, while its text in the table stays as it was.
static int read_number(const char* key, int fallback, int max, int* out) {
  SettingsTable* table = settings_loaded_table();
  *out = settings_get_int(key, fallback, 0, max);
  if (settings_find(table, key, nullptr) != nullptr) return 0;
  settings_set_int(table, key, *out);
  return 1;
}

int settings_read_volume(const char* key, int* out) { return read_number(key, 100, 100, out); }

int settings_read_audio(VolumeSettings* out) {
  int result = 0;
  int value = 0;
  // The right side of |= runs whatever result already holds, so all missing keys are added in one
  // pass; a chain of || would stop at the first.
  result |= settings_read_volume("volume_master", &value);
  out->master = value;
  result |= settings_read_volume("volume_music", &value);
  out->cd_music = value;
  result |= settings_read_volume("volume_chip_music", &value);
  out->chip_music = value;
  result |= settings_read_volume("volume_effects", &value);
  out->effects = value;
  result |= settings_read_volume("volume_voices", &value);
  out->voices = value;
  result |= read_number("chip_filter", 1, 1, &value);
  out->chip_filter = value;
  return result;
}

// The clamp keeps the fraction in 0..1 even for volumes that did not come through
// settings_read_volume.
static float volume_fraction(int32_t volume) {
  int32_t clamped = volume < 0 ? 0 : volume > 100 ? 100 : volume;
  return static_cast<float>(clamped) / 100.0f;
}

// Each gain is the channel's fraction times a fixed full level times the master fraction. With
// master 50 and cd_music 80 the CD gain is 0.8 * 0.5 * 0.5 = 0.2; master 0 silences all four.
void settings_mix_from_volumes(const VolumeSettings* volumes, MixSettings* mix) {
  float m = volume_fraction(volumes->master);
  mix->custom_volumes = 1;
  mix->chip_music_gain = volume_fraction(volumes->chip_music) * 0.678f * m;
  mix->effects_gain = volume_fraction(volumes->effects) * 0.678f * m;
  mix->voices_gain = volume_fraction(volumes->voices) * 0.68376005f * m;
  mix->cd_music_gain = volume_fraction(volumes->cd_music) * 0.5f * m;
  mix->chip_filter = static_cast<uint32_t>(volumes->chip_filter);
}
