// The second half of each window pass: which console frame the next image
// shows, when the game thread is told to run the next one, and taking the
// display-ready frame (from the prep thread's slot or prepared here).
#pragma once
#include <cstdint>

struct FrontendState;
struct WindowLoop;

// The clock's view of one pass, as the window loop keeps it. Until the
// display pacing lands this is a fixed plan: one image per console frame at
// the display's refresh under V-Sync.
struct FixedClock {
  double image_period;       // ns
  uint64_t last_deadline;    // 0: the next image starts fresh
  uint64_t planned_present;  // when the present call is issued
  double game_position;      // console frames the shown images have reached
  double margin;             // ns, expected drawing time
  int32_t not_ready;
  int32_t jumps;
};

struct FrameChoice {
  int64_t needed;     // the newest console frame the next image shows
  int64_t candidate;  // the frame to show
  double fraction;    // interpolation fraction 0..1
  const char* event;  // "frame not ready", "jump" or null
};

// The game position less a millionth, rounded up: 5.3 needs frame 6, and
// exactly 6 still needs frame 6.
int64_t frame_needed(double game_position);

// The clock adjustment once it is known which frame is available (shown is
// -1 when nothing is on screen): pulls the game position to what can be
// shown, counting frames not ready and jumps.
FrameChoice frame_choose(double* game_position, int32_t* not_ready, int32_t* jumps, int64_t shown, int64_t available,
                         int running);

// The hand-over rule: signal only when every earlier signal was taken, the
// newest published frame is the one on screen, nothing is outstanding, and
// the last signalled frame has run (or at least been published).
bool frame_signal_due(int32_t signals, int32_t taken, int32_t done, int32_t published, int64_t shown,
                      int64_t counter, uint32_t semaphore_value);

// The fixed plan's step for a pass at now: the deadline one period on, the
// present one period before it, and one frame of game time per period.
void fixed_clock_advance(FixedClock* clock, uint64_t now);

// Steps 19 to 23 of a pass with a game: wait for the frame, choose, take,
// signal, and prepare inline. Leaves the slot to draw in loop->draw_slot
// (-1 none) and whether it is new in loop->new_frame.
void frame_choice_pass(FrontendState* state, WindowLoop* loop);
