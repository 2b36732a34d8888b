// The window thread's loop: SDL events, the test options, focus and display
// changes, the pad, then the frame steps (frame_choice.h) and the drawing of
// one image per pass. Without a game it shows a test pattern.
#pragma once
#include <cstdint>

#include "frontend/display_settings.h"
#include "frontend/frame_choice.h"
#include "frontend/image_output.h"
#include "frontend/input_bindings.h"
#include "frontend/publish.h"
#include "frontend/volume_settings.h"
#include "frontend/pacing.h"
#include "picture/view_layout.h"
#include "picture/view_state.h"

struct FrontendState;

constexpr uint64_t kPumpNoteNs = 50999999;
constexpr uint64_t kStallTestAfterNs = 3000000000ull;
constexpr uint64_t kQuitGraceNs = 2000000000ull;
constexpr uint64_t kNoSignalLogNs = 30000000;
constexpr uint64_t kTestPatternPeriodNs = static_cast<uint64_t>(kPacingFramePeriodNs);
constexpr uint64_t kTestPatternLateNs = 100000000;
constexpr int kTestPatternWidth = 256;
constexpr int kTestPatternHeight = 240;
constexpr int kTimingSkipFrames = 120;
constexpr int kTimingPrintMax = 20;
constexpr int kMsBuckets = 41;
constexpr int kRefreshBuckets = 6;

// --frame-timing's progress between new frames.
struct FrameTiming {
  int64_t new_frames;      // new frames seen, the first 120 only counted
  uint64_t last_new_ns;    // 0 after a fast-forward: the statistics restart
  int32_t presents_since;  // presents since the previous new frame
  int64_t presents;
};

// The settings as they stood when the options menu opened: closing saves
// only when one of them changed.
struct MenuOpenedCopy {
  VolumeSettings volumes;
  int32_t intro_to_menu;
  int32_t pause_in_background;
  InputBindings bindings;
  DisplaySettings display;
};

// What one pass's events asked for.
struct PassEvents {
  int32_t focus_change;  // +1 gained, -1 lost
  int32_t fullscreen_toggle;
  int32_t display_change;
  int32_t open_menu;
  int32_t menu_result;  // the options menu's MenuResult bits of the pass
  int32_t menu_opened;  // the menu was opened in this pass
  int32_t key_event;    // a key went to the open menu in this pass
};

struct WindowLoop {
  int32_t running;
  int64_t shown;  // the published counter of the frame on screen; -1 none
  int32_t signals;
  uint64_t last_signal_ns;
  uint8_t held_mask;
  int32_t focus_pause;
  uint64_t quit_seen_ns;  // 0: game_quit not seen yet
  int64_t passes;
  int32_t menu_test_state;    // 0 waiting, then 1 + the fixed commands fed
  int32_t menu_test_counter;  // passes with the menu open
  MenuOpenedCopy menu_opened_copy;
  int32_t menu_drawn;   // the menu was drawn over the picture in this pass
  int64_t menu_frame;   // the frame under the menu
  uint32_t menu_canvas[kFramePixelCapacity];
  int32_t menu_press_toggle;
  int32_t menu_press_index;
  uint64_t no_game_deadline;
  uint64_t start_ns;
  int32_t mark_test_frame;  // -1 once injected
  int32_t stall_ms;         // 0 once done
  int32_t motion_cpu;       // F6 toggles it
  int32_t title_divergence;
  int32_t gamepad_event;    // a gamepad event was seen in this pass

  // The frame steps.
  uint64_t pass_ns;
  int32_t prep_inline;   // this pass prepares on the window thread
  int32_t draw_slot;     // the slot on screen, -1 none
  int32_t new_frame;     // a newer frame was taken in this pass
  double fraction;       // of the way from the frame before the shown one to it, 0..1
  int32_t frame_width;   // of the image on screen, 0 before the first
  int32_t frame_height;
  int32_t frame_cpp;
  // The image in the assembled-image texture (the slot's, the menu's or the
  // last smooth-motion image): its scale, 0 when the frame texture is drawn
  // uncropped, and its layout.
  int32_t composition_scale;
  ViewLayout layout;
  int32_t crop_scale;      // of the slot's crop composition in the GPU composition texture, 0 none
  ViewLayout crop_layout;  // the layout GPU smooth motion draws with when crop_scale is above 0
  int32_t menu_lines;   // the menu canvas's lines over a layout
  ViewState menu_view;  // the view record the picture under the menu is composed with
  // The window thread's own compositions: the picture under the menu and the
  // CPU smooth-motion image with a layout.
  uint32_t assembled[kUploadWidth * kUploadHeight];
  FrameTiming timing;
  int32_t timing_all;   // VUD_TIMING_ALL
  uint32_t pattern[kTestPatternWidth * kTestPatternHeight];
};

// Runs until the window is closed or the game ends. The shutdown follows.
void window_loop(FrontendState* state);

// The test pattern of pass number pass: eight colour bars and a grey block
// that moves one pixel per pass and wraps after 224.
void window_test_pattern(uint32_t* pixels, int64_t pass);
