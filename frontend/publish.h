// The hand-over of finished frames from the game thread to the window and
// prep threads: the newest frame under frame_mutex, and the counters and
// semaphores through which the window thread clocks the game.
#pragma once
#include <atomic>
#include <cstdint>

#include "console/vce.h"
#include "game/fade_channel_state.h"
#include "game/fade_snapshot.h"
#include "game/game_window_snapshot.h"
#include "game/object_frame_state.h"
#include "game/reward_event.h"
#include "game/window_split.h"
#include "picture/frame_snapshot.h"
#include "game/hud_capture.h"
#include "picture/motion_window_grid.h"

struct SDL_AudioStream;
struct SDL_Mutex;
struct SDL_Semaphore;
struct Console;
struct VdcFrameLog;

struct FrameHandshake {
  SDL_AudioStream* sound_stream;  // null under --turbo or without a device
  std::atomic<int32_t> window_paces;
  SDL_Semaphore* pacing_semaphore;  // window -> game: run one frame
  std::atomic<int32_t> taken;       // signals the game thread accepted
  std::atomic<int32_t> done;        // set to taken after each frame has run
  int32_t published;                // under frame_mutex: taken at the last publish
  int32_t pace_log;
  std::atomic<int32_t> speed_ratio_ppm;
  SDL_Semaphore* frame_ready_semaphore;  // game or prep -> window
  SDL_Mutex* frame_mutex;
};

// The newest finished frame; every field only under frame_mutex.
struct PublishedFrame {
  uint32_t pixels[kFramePixelCapacity];  // width x height, rows packed
  int32_t width;
  int32_t height;
  int32_t clocks_per_pixel;
  HudCapture hud;
  int32_t hud_counter_gap;
  int32_t counter;  // frames published since start-up; the first is 1
  FrameSnapshot snapshot;  // filled only while frame capture is on
  // Accumulates over publishes until the preparation takes it.
  int32_t reward_count;
  RewardEvent rewards[kRewardEventMax];
  FadeSnapshot fade;
  int32_t program_kind;
  uint16_t index_image[kFramePixelCapacity];
};

// What the game-knowledge steps of a publication leave for the frame record,
// written before the lock by the game thread only. Without the trackers they
// keep their empty states: no object state, no windows, no split. The fade
// snapshot is taken at every publication, and the snapshot palette's
// smoothing keeps its states here, on the game thread.
struct PublishStaging {
  ObjectFrameState objects;
  GameWindowSnapshot windows;
  WindowSplit split;
  WindowCellGrid grid;  // the torn count's window cells
  FadeSnapshot fade;
  FadeChannelState fade_states[kFadeColours][kFadeChannels];
};

// The empty states.
void publish_staging_clear(PublishStaging* staging);

// The publication's statistics, kept by the game thread and read after it
// was joined.
struct PublishStats {
  int32_t torn_frames;  // frames published with torn pixels inside the game's windows
  int32_t rewards_dropped;  // reward events lost because the frame's list was full
};

// What one publication reads and writes. The game thread owns the console;
// everything else here is shared as the fields above say.
struct PublishContext {
  Console* console;
  FrameHandshake* handshake;
  PublishedFrame* frame;
  SDL_Semaphore* prep_semaphore;  // null without a prep thread
  VdcFrameLog* frame_log;         // the front end's log of the main console, or null
  int32_t frame_capture_on;       // frame_capture_on as the game thread read it for this frame
  PublishStaging* staging;        // null: the empty states
  PublishStats* stats;            // null: not counted
  int32_t hook_installed;         // the game-knowledge hook runs (never under lockstep)
  int32_t smooth_fades = 0;       // smooth_fades_flag as the game thread read it for this frame
};

// Publication's torn-pixel step: with the log complete, the window cell
// grid for the last shown line's map size (no grid when it marks nothing or
// no line is shown) and the torn pixels inside the windows. 0 otherwise.
int32_t publish_torn_window_pixels(const VdcFrameLog* log, const GameWindowSnapshot* windows, WindowCellGrid* grid);

// The screen kind handed on with each frame: 2 for program 1, 1 for programs 8 and 48, else 0.
int32_t publish_program_kind(int32_t game_program_id);

// Signals sem only when its count is 0, so a slow consumer sees one wake-up
// and never a backlog.
void publish_signal_once(SDL_Semaphore* sem);

// Smooth fades over a captured frame: one frame of the states over the
// snapshot's palette with the fade snapshot. With smooth fades on, the
// smoothed colours replace the snapshot's ARGB palette, and the first of
// the hero's reference colours (sprite palette 13, colours 1-15) with each
// channel value sets that value's level to its smoothed level.
void publish_smooth_snapshot_palette(FrameSnapshot* snapshot, FadeChannelState (*states)[kFadeChannels],
                                     const FadeSnapshot* fade, bool smooth_fades);

// The reward events the hook collected since the last publication, appended
// to the published list while it holds fewer than 8; the rest only count as
// dropped. Called with frame_mutex held.
void publish_rewards(PublishedFrame* f, PublishStats* stats);

// Copies the console's finished frame into the published frame under
// frame_mutex and wakes the consumers. A frame without a picture (width or
// height below 1) publishes nothing.
void game_thread_publish(PublishContext* context);
