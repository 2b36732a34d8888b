// The game window tracker: the game's text windows followed from their open
// to their close through hooks on its window routines, handed to the picture
// pipeline once per published frame as a GameWindowSnapshot; and the raster
// split the game sets for a text window, as a WindowSplit. Game thread only.
#pragma once
#include <cstdint>

#include "game/game_data.h"
#include "game/game_window_record.h"
#include "game/game_window_snapshot.h"
#include "game/object_frame_state.h"
#include "game/window_box.h"
#include "game/window_split.h"

struct Console;

struct GameWindowTracker {
  int32_t count;  // open records, the newest last
  GameWindowRecord open[kGameWindowMax];
  int32_t first_open_count;  // the game's window count ($203E) at the first open
  int32_t previous_count;    // the previous publication's records
  GameWindowRecord previous[kGameWindowMax];
  int32_t closed_count;  // closed since the previous publication
  GameWindowRecord closed[kGameWindowMax];
  int32_t grid_off;
  int32_t box_count;  // the previous publication's boxes
  WindowBox boxes[kGameWindowMax];
  int32_t sprites_valid;  // the previous publication's sprite data
  uint8_t sprite_in_window[kWindowSpriteCount];
  uint16_t sat[kWindowSpriteCount][4];
  int32_t enabled;  // set at start-up (never under --lockstep): publication runs its steps
};

extern GameWindowTracker game_window_tracker;
// The split seen since the last publication; started is set by a split
// start and cleared with the record.
extern WindowSplit window_split;
extern int32_t window_split_started;

// Start-up: the tracker cleared and enabled, the split empty.
void gamewin_start();
// Under --lockstep: the tracker cleared and not enabled, the split empty.
void gamewin_stay_off();

// Takes window tracking's table from data (null or incomplete: no hook acts).
void gamewin_install(const GameData* data);

// True when the installed table makes the hooks act.
bool gamewin_hooks_on();

// The PCs the hooks act at: the window routine's six, grid-off's four, the
// split's three.
constexpr uint16_t kGameWindowPcs[] = {0x6031, 0x6037, 0x6040, 0x604D, 0x6057, 0x605D, 0x7AAB,
                                       0x7AFC, 0x7AE1, 0x7B32, 0x4AD8, 0x4AE1, 0x4B05};
inline bool gamewin_watches(uint16_t pc) {
  return (pc >= 0x6031 && pc <= 0x605D) || pc == 0x7AAB || pc == 0x7AFC || pc == 0x7AE1 || pc == 0x7B32;
}
inline bool window_split_watches(uint16_t pc) { return pc == 0x4AD8 || pc == 0x4AE1 || pc == 0x4B05; }

// The window hooks: grid-off with bank $82 in MPR3, the window routine's six
// PCs with bank $81 in MPR3. Phase 0.
void gamewin_track_code(Console* console);
// The raster split's start, update and end, with bank $80 in MPR2. Phase 0.
void hook_window_split(Console* console);

// Publication: the open records brought up to date from the scroll and the
// row being drawn, and checked against the game's own list.
void gamewin_update_at_publish(const Console* console);
// Publication: the lists into out, the boxes of the open windows on the
// drawn object snapshot, and which object sprites lie inside them.
void gamewin_snapshot(const ObjectFrameState* objects, GameWindowSnapshot* out);
// Marks the SAT entries written by present objects that are not window
// sprites (flags bit 5 clear); returns how many.
int32_t gamewin_mark_object_sprites(const ObjectSnapshot* snapshot, uint8_t marks[kObjectCount]);

// Publication: copies the split into out and empties the record.
void window_split_take(WindowSplit* out);
