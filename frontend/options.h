// The command line: 31 options and one game path. Every path reaches us as
// UTF-8 (SDL builds the argument vector), and the words stay owned by the
// argument vector, which lives as long as the process.
#pragma once
#include <cstdint>

constexpr int kFrameListCapacity = 8;
constexpr int kOptionCount = 31;

struct FrameList {
  int32_t frames[kFrameListCapacity];
  int32_t count;  // shared by every use of the option
};

struct StartupOptions {
  const char* game_path;  // the last word that is no option (or lacks its arguments)
  int32_t frames_limit;   // -1: off
  int32_t turbo;
  int32_t motion_cpu;
  int32_t interpret_only;
  int32_t lockstep;
  const char* coverage_folder;
  const char* bios_path;
  const char* record_folder;
  const char* input_script;
  const char* save_path;
  int32_t vrr;
  int32_t frame_timing;
  int32_t screen_dump_first;
  int32_t screen_dump_count;
  const char* screen_dump_folder;
  int32_t window_width;
  int32_t window_height;
  int32_t mf_mix;
  int32_t stall_ms;
  int32_t stall_device;
  int32_t audio_hiccup_ms;
  int32_t mark_test_frame;  // -1: off
  int32_t walk_rhythm_first;
  int32_t walk_rhythm_last;
  const char* config_path;
  int32_t prep_inline;
  const char* prep_hashes_path;
  int32_t menu_test_frame;  // -1: off
  int32_t intro_to_menu;
  int32_t launcher;  // -1: automatic, 1: forced on
  const char* launcher_test_folder;
  const char* launcher_wav_folder;
  const char* audio_wav_path;
  FrameList skip_at;
  FrameList menu_press;
};

// The defaults of a run with no options.
void options_defaults(StartupOptions* options);

// Reads the words after the program name (argv[1..argc-1]) into options,
// which must hold the defaults (or an earlier parse, whose frame lists go on
// filling). An option word matches only with all its arguments after it;
// anything else becomes the game path.
void options_parse(StartupOptions* options, int argc, char** argv);

// A base-10 number from the word's leading digits; 0 when it has none.
// Values beyond int32 are clamped rather than wrapped.
int32_t options_number(const char* word);

// The test stalls (--stall-window, --stall-device) last at most a minute: a
// longer one would only freeze the window.
constexpr int32_t kOptionsStallMaxMs = 60000;

// A stall's milliseconds: options_number kept within 0..kOptionsStallMaxMs.
int32_t options_stall_ms(const char* word);

// The --window-size override is taken only within the sizes the resolution
// setting accepts.
constexpr int32_t kOptionsWindowMinWidth = 320;
constexpr int32_t kOptionsWindowMinHeight = 240;
constexpr int32_t kOptionsWindowMax = 16384;

// Drops a --window-size override (both values 0 again) that asks for a
// positive size outside those limits. 1 when it was dropped, else 0.
int options_check_window_size(StartupOptions* options);

// Appends "F1,F2,..." to list until it holds kFrameListCapacity entries; an
// empty entry reads as 0.
void options_frame_list(FrameList* list, const char* word);
