// The display, binding and volume groups of the settings file: each reader
// fills its record from the loaded table with defaults first, repairs the
// keys it owns, and returns 1 when the file should be rewritten.
#pragma once
#include "console/mix_settings.h"
#include "frontend/display_settings.h"
#include "frontend/input_bindings.h"
#include "frontend/settings.h"
#include "frontend/volume_settings.h"

constexpr int kCrtWordCount = 8;
constexpr int kAspectWordCount = 3;
constexpr int kCropWordCount = 6;
constexpr int kHudBackgroundWordCount = 15;
extern const char* const kCrtWords[kCrtWordCount];
extern const char* const kAspectWords[kAspectWordCount];
extern const char* const kCropWords[kCropWordCount];
extern const char* const kHudBackgroundWords[kHudBackgroundWordCount];

constexpr int kScancodeEscape = 41;
extern const char* const kBindingKeyNames[kBindingActions];     // key_up ... key_run
extern const char* const kBindingButtonNames[kBindingActions];  // pad_up ... pad_run
extern const InputBindings kDefaultBindings;

// The settings file's own defaults (these differ from start-up's: a file
// that lacks "fullscreen" means fullscreen 1).
DisplaySettings settings_display_defaults();

// Display keys from the loaded table; 1 when one of the 17 required keys was
// absent (the table then holds all 18 display keys normalised), else 0.
int settings_read_display(DisplaySettings* out);

// Sets the 18 display keys in table, in the file's order, as words and numbers.
void settings_write_display(SettingsTable* table, const DisplaySettings* display);

// The sixteen binding keys from the loaded table into the shared bindings; 1
// when anything was missing or invalid (all sixteen keys are then rewritten).
int settings_read_bindings();

// The bindings that input reading, the options menu and the launcher share.
InputBindings* settings_bindings();

// Scancode 1..511 other than Escape; button 0..4 or 7..25 (not guide, start).
bool settings_key_valid(int scancode);
bool settings_button_valid(int button);

// Sets key_* and pad_* of the eight actions in table, in the order key_up,
// pad_up, key_down, ... pad_run.
void settings_write_bindings(SettingsTable* table, const InputBindings* bindings);

// One volume key (default 100, 0..100); 1 when it was absent (it is added).
int settings_read_volume(const char* key, int* out);

// The five volumes and chip_filter; 1 when one was absent.
int settings_read_audio(VolumeSettings* out);

// The console's mix gains from the volumes: each clamped to 0..100, master
// scaling the four sources; chip_filter copied as it is; cdda_cut untouched.
void settings_mix_from_volumes(const VolumeSettings* volumes, MixSettings* mix);
