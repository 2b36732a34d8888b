/*
 * Turns the argument vector into a StartupOptions record by looking each word up in a table of
 * rules. The caller fills in the defaults first; the parser then runs the matching rule's setter,
 * which stores a number, a flag or a pointer into the argument vector, and steps over the
 * arguments it used. Numbers go through options_number, so they end up within int32. The window
 * size is stored as given, and options_check_window_size has to be called separately to enforce
 * its limits.
 */
#include "frontend/options.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

using OptionSetter = void (*)(StartupOptions* o, char** args);

// The setter receives a pointer to the word after the option and may read exactly `arguments`
// words from it; options_parse has checked that they exist.
struct OptionRule {
  const char* word;
  int arguments;
  OptionSetter set;
};

// In the order the words are compared; the first match wins.
const OptionRule kOptionRules[kOptionCount] = {
    {"--frames", 1, [](StartupOptions* o, char** a) { o->frames_limit = options_number(a[0]); }},
    {"--turbo", 0, [](StartupOptions* o, char**) { o->turbo = 1; }},
    {"--motion-cpu", 0, [](StartupOptions* o, char**) { o->motion_cpu = 1; }},
    {"--interpret", 0, [](StartupOptions* o, char**) { o->interpret_only = 1; }},
    {"--lockstep", 0, [](StartupOptions* o, char**) { o->lockstep = 1; }},
    {"--coverage", 1, [](StartupOptions* o, char** a) { o->coverage_folder = a[0]; }},
    {"--bios", 1, [](StartupOptions* o, char** a) { o->bios_path = a[0]; }},
    {"--record", 1, [](StartupOptions* o, char** a) { o->record_folder = a[0]; }},
    {"--input", 1, [](StartupOptions* o, char** a) { o->input_script = a[0]; }},
    {"--save", 1, [](StartupOptions* o, char** a) { o->save_path = a[0]; }},
    {"--vrr", 0, [](StartupOptions* o, char**) { o->vrr = 1; }},
    {"--frame-timing", 0, [](StartupOptions* o, char**) { o->frame_timing = 1; }},
    {"--screen-dump", 3,
     [](StartupOptions* o, char** a) {
       o->screen_dump_first = options_number(a[0]);
       o->screen_dump_count = options_number(a[1]);
       o->screen_dump_folder = a[2];
     }},
    {"--window-size", 2,
     [](StartupOptions* o, char** a) {
       o->window_width = options_number(a[0]);
       o->window_height = options_number(a[1]);
     }},
    {"--mf-mix", 0, [](StartupOptions* o, char**) { o->mf_mix = 1; }},
    {"--stall-window", 1,
     [](StartupOptions* o, char** a) {
       // Both stall options write the same two fields, so whichever comes later on the command
       // line decides duration and target.
       o->stall_ms = options_stall_ms(a[0]);
       o->stall_device = 0;
     }},
    {"--stall-device", 1,
     [](StartupOptions* o, char** a) {
       o->stall_ms = options_stall_ms(a[0]);
       o->stall_device = 1;
     }},
    {"--audio-hiccup", 1, [](StartupOptions* o, char** a) { o->audio_hiccup_ms = options_number(a[0]); }},
    {"--mark-test", 1, [](StartupOptions* o, char** a) { o->mark_test_frame = options_number(a[0]); }},
    {"--walk-rhythm", 2,
     [](StartupOptions* o, char** a) {
       o->walk_rhythm_first = options_number(a[0]);
       o->walk_rhythm_last = options_number(a[1]);
     }},
    {"--config", 1, [](StartupOptions* o, char** a) { o->config_path = a[0]; }},
    {"--prep-inline", 0, [](StartupOptions* o, char**) { o->prep_inline = 1; }},
    {"--prep-hashes", 1, [](StartupOptions* o, char** a) { o->prep_hashes_path = a[0]; }},
    {"--menu-test", 1, [](StartupOptions* o, char** a) { o->menu_test_frame = options_number(a[0]); }},
    {"--intro-to-menu", 0, [](StartupOptions* o, char**) { o->intro_to_menu = 1; }},
    {"--launcher", 0, [](StartupOptions* o, char**) { o->launcher = 1; }},
    {"--launcher-test", 1,
     [](StartupOptions* o, char** a) {
       // The test folder alone is enough: it also forces the launcher on.
       o->launcher = 1;
       o->launcher_test_folder = a[0];
     }},
    {"--launcher-wav", 1, [](StartupOptions* o, char** a) { o->launcher_wav_folder = a[0]; }},
    {"--audio-wav", 1, [](StartupOptions* o, char** a) { o->audio_wav_path = a[0]; }},
    {"--skip-at", 1, [](StartupOptions* o, char** a) { options_frame_list(&o->skip_at, a[0]); }},
    {"--menu-press", 1, [](StartupOptions* o, char** a) { options_frame_list(&o->menu_press, a[0]); }},
};

}  // namespace

void options_defaults(StartupOptions* options) {
  // Zero bytes leave the paths null and both frame lists empty. Four fields then get -1, because 0
  // would not mean unset for them.
  std::memset(options, 0, sizeof(*options));
  options->frames_limit = -1;
  options->mark_test_frame = -1;
  options->menu_test_frame = -1;
  options->launcher = -1;
}

int32_t options_number(const char* word) {
  // strtol stops at its own limits instead of wrapping, so the clamps work whether long has 32 or
  // 64 bits. "12ab" gives 12.
  long value = std::strtol(word, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// For example, -5 becomes 0 and 90000 becomes 60000.
int32_t options_stall_ms(const char* word) {
  int32_t ms = options_number(word);
  return ms < 0 ? 0 : ms > kOptionsStallMaxMs ? kOptionsStallMaxMs : ms;
}

int options_check_window_size(StartupOptions* options) {
  const int32_t w = options->window_width, h = options->window_height;
  // Without both values greater than 0 there is no override to check.
  if (w <= 0 || h <= 0) return 0;
  // One side out of range drops both: 300 x 240 fails on its width, and the height goes with it.
  if (w >= kOptionsWindowMinWidth && h >= kOptionsWindowMinHeight && w <= kOptionsWindowMax && h <= kOptionsWindowMax) {
    return 0;
  }
  options->window_width = 0;
  options->window_height = 0;
  return 1;
}

void options_frame_list(FrameList* list, const char* word) {
  const char* at = word;
  // "10,,30" gives 10, 0, 30: at the second comma strtol converts nothing, but the comma makes it
  // an empty entry. "5x" keeps the 5 and stops at the x, and a trailing comma adds nothing.
  while (*at != '\0' && list->count < kFrameListCapacity) {
    char* end = nullptr;
    long value = std::strtol(at, &end, 10);
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    // Neither a number nor an empty entry: the rest is not a list.
    if (end == at && *end != ',') break;
    list->frames[list->count++] = static_cast<int32_t>(value);
    at = end;
    if (*at == ',') ++at;
  }
}

void options_parse(StartupOptions* options, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const OptionRule* rule = nullptr;
    for (const OptionRule& r : kOptionRules) {
      // An option too close to the end does not match: with argc = 3, "--screen-dump" at index 1
      // would need index 4. It then becomes the game path, and the word after it is looked up on
      // its own.
      if (std::strcmp(argv[i], r.word) == 0 && i + r.arguments < argc) {
        rule = &r;
        break;
      }
    }
    if (rule == nullptr) {
      options->game_path = argv[i];
      continue;
    }
    // For an option without arguments at the very end this points at the vector's closing null,
    // which such setters do not read.
    rule->set(options, argv + i + 1);
    i += rule->arguments;
  }
}
