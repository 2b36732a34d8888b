// The second half of each window pass: which console frame the next image
// shows, when the game thread is told to run the next one, and taking the
// display-ready frame (from the prep thread's slot or prepared here).
#pragma once
#include <cstdint>

struct FrontendState;
struct WindowLoop;

// The hand-over rule: signal only when every earlier signal was taken, the
// newest published frame is the one on screen, nothing is outstanding, and
// the last signalled frame has run (or at least been published).
bool frame_signal_due(int32_t signals, int32_t taken, int32_t done, int32_t published, int64_t shown,
                      int64_t counter, uint32_t semaphore_value);

// Steps 19 to 23 of a pass with a game: wait for the frame, choose, take,
// signal, and prepare inline. Leaves the slot to draw in loop->draw_slot
// (-1 none) and whether it is new in loop->new_frame.
void frame_choice_pass(FrontendState* state, WindowLoop* loop);
