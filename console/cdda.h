// The CD audio player: plays a range of 2,352-byte audio sectors of the disc
// one stereo sample per 44,100 Hz output sample (588 samples a sector, 75
// sectors a second, so no resampling), after the drive's seek delay and
// pre-roll, with the interface's fade and the hooks' cut flag. A second
// reader with its own sector buffer keeps the music going while the console
// is paused (cdda_fill_frame).
#pragma once
#include <cstdint>
#include <type_traits>

struct CdUnit;

constexpr uint32_t kCddaSectorBytes = 2352;
constexpr uint32_t kCddaSectorSamples = 588;  // stereo samples per audio sector
constexpr uint32_t kCddaFrameBufferValues = 2048;
// One chunk that the front end queues while its menu pauses the game.
constexpr int kSoundFrameFrames = 737;
constexpr int kSoundFrameBytes = kSoundFrameFrames * 2 * 2;  // 2,948

// CddaPlayer.state
constexpr uint32_t kCddaPlaying = 0;
constexpr uint32_t kCddaIdle = 1;
constexpr uint32_t kCddaPaused = 2;
constexpr uint32_t kCddaStopped = 3;

// CddaPlayer.end_mode
constexpr uint32_t kCddaEndStop = 0;
constexpr uint32_t kCddaEndRepeat = 1;
constexpr uint32_t kCddaEndStatus = 2;  // stop and complete the drive's AUDIO PLAY

struct CddaPlayer {
  CdUnit* unit;
  uint32_t state;         // kCddaPlaying .. kCddaStopped
  uint32_t start;         // first LBA of the range
  uint32_t end;           // last LBA of the range
  uint32_t current;       // LBA being played
  uint32_t reported;      // LBA READ SUBCODE Q reports while a start delay runs
  uint32_t sample_index;  // stereo sample within current, 0-587
  uint32_t end_mode;      // kCddaEndStop, kCddaEndRepeat, kCddaEndStatus
  int32_t start_delay;    // master clocks of seek before playing
  int32_t preroll;        // master clocks of silence after the seek
  int16_t left;           // latest output sample after the fade (what $1805 latches)
  int16_t right;
  uint8_t sector[kCddaSectorBytes];
  uint32_t loaded_sector;
  uint32_t loaded;
  uint32_t audio_valid;  // 0 after a failed read: the sector plays silence
  int16_t frame_buffer[kCddaFrameBufferValues];  // left, right interleaved
  uint32_t frame_count;                          // 16-bit values in frame_buffer
  uint32_t cut;
  uint32_t cut_enabled;
  uint64_t read_ahead;  // samples the output runs ahead of the play position
  uint8_t ahead_sector[kCddaSectorBytes];
  uint32_t ahead_loaded_sector;
  uint32_t ahead_loaded;
};

static_assert(std::is_trivially_copyable_v<CddaPlayer>, "copied whole with the console");

// The paused-console chunk cdda_fill_frame fills: 737 stereo frames.
extern int16_t cdda_frame_buffer[kSoundFrameFrames * 2];

// cdda_advance_delays while a delay runs; out of line.
void cdda_advance_running_delays(CddaPlayer* player, uint32_t clocks);
// The player's share of cdunit_clock_callback: runs the seek delay, then the
// pre-roll. With neither running (the common case) it does nothing, inline.
inline bool cdda_delays_idle(const CddaPlayer* player) { return player->start_delay <= 0 && player->preroll <= 0; }
inline void cdda_advance_delays(CddaPlayer* player, uint32_t clocks) {
  if (cdda_delays_idle(player)) return;
  cdda_advance_running_delays(player, clocks);
}
// The player's share of cdunit_sample_callback, once per 44,100 Hz output sample.
void cdda_output_sample(CddaPlayer* player);
// Makes the next sample while playing and moves the position on.
void cdda_next_sample(CddaPlayer* player);
// The sample offset samples after the play position, through the second
// sector buffer, without the fade; (0, 0) when there is none.
void cdda_read_sample(CddaPlayer* player, uint64_t offset, int16_t* left, int16_t* right);
// Fills cdda_frame_buffer with the next 737 stereo samples (console paused).
void cdda_fill_frame(CddaPlayer* player);
// The same into a caller's buffer of kSoundFrameFrames * 2 values.
void cdda_fill_frame_into(CddaPlayer* player, int16_t* out);
