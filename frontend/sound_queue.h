// The game's sound on its way to the speakers: one push-model SDL audio
// stream fed a console frame at a time, its playback ratio nudged so that the
// queue stays near four frames, and the --audio-wav capture beside it.
#pragma once
#include <atomic>
#include <cstdint>

#include "console/cdda.h"  // kSoundFrameBytes: one console frame of sound

struct SDL_AudioStream;

constexpr int32_t kSoundRate = 44100;
constexpr int32_t kSilenceFrames = 4;
constexpr int32_t kQueueTargetBytes = 11792;  // 4 frames
constexpr int32_t kQueueFastBytes = 23584;    // 8 frames
constexpr int32_t kQueueWaitBytes = 38324;    // 13 frames
constexpr int32_t kQueueFullBytes = 44220;    // 15 frames
constexpr int kPacingEventsSize = 1200;
constexpr int kPacingEventsLimit = 1168;  // no event is started at or past this length
constexpr int32_t kCaptureMaxFrames = 26460000;  // 10 minutes of stereo frames
constexpr int32_t kCaptureFirstFrames = 2646000;
// Seconds in log lines, counted from frames at the console's own rate.
constexpr double kLogFramesPerSecond = 59.82;

// A trail of " name@frame" words for the diagnostics; appended from the game
// and window threads.
struct PacingEvents {
  std::atomic_flag lock = ATOMIC_FLAG_INIT;
  int32_t length;
  char text[kPacingEventsSize];
};

struct SoundStats {
  int32_t queue_empty;
  int32_t queue_full;
  int32_t waited;
  int32_t window_stalls;
};

// Stereo frames of everything queued, for --audio-wav. The whole ten minutes
// are reserved at start-up (pages that are never touched cost nothing), so a
// frame never waits for a large copy.
struct AudioCapture {
  int16_t* samples;  // 2 per stereo frame
  int32_t count;     // stereo frames captured
  int32_t capacity;  // stereo frames
  int32_t menu_opened;  // -1 until the options menu's feed sets it
  int32_t menu_closed;  // -1 until set
  int32_t stopped;      // a growth failed: capture ended there, said once
};

struct SoundQueue {
  SoundStats stats;
  PacingEvents events;
  AudioCapture capture;
  int32_t capture_on;
  int32_t audio_log;
  int32_t hiccup_ms;  // --audio-hiccup, 0: off
  int32_t hiccup_running;
  uint64_t hiccup_start_ns;
};

// Appends " name@frame" while the trail is shorter than kPacingEventsLimit;
// later events are dropped whole.
void pacing_events_add(PacingEvents* events, const char* name, long frame);
// A copy of the trail (out holds at least kPacingEventsSize bytes).
void pacing_events_copy(PacingEvents* events, char* out);

// The playback ratio for a queue of `queued` bytes read before this frame's
// sound is added: the console's own rate scaled by the display's speed,
// nudged by at most 0.5 % towards four frames, or 1.5 % faster above eight.
float sound_rate_ratio(int32_t queued, int32_t speed_ratio_ppm);

// Puts `frames` console frames of silence into the stream.
void sound_queue_put_silence(SDL_AudioStream* stream, int32_t frames);

// Empties the stream and starts it again on four frames of silence.
void sound_queue_restart(SDL_AudioStream* stream);

// Reserves the capture for ten minutes. 0, or -1 when not even the first
// stretch could be had (capture stays off).
int sound_capture_start(AudioCapture* capture);
void sound_capture_free(AudioCapture* capture);
// Appends stereo frames; returns 0, or -1 once the capture has stopped.
int sound_capture_append(AudioCapture* capture, const int16_t* samples, int32_t stereo_frames);

// Writes the capture as a 44,100 Hz 16-bit stereo WAV file (through a
// temporary file and a rename). 0, or -1 when it could not be written.
int sound_capture_write_wav(const AudioCapture* capture, const char* path);

// One console frame of sound: the hiccup test, the empty and full checks,
// the samples into the stream, the capture and the ratio.
void sound_queue_frame(SoundQueue* queue, SDL_AudioStream* stream, const int16_t* samples, int32_t sample_count,
                       int32_t frame_counter, int32_t speed_ratio_ppm);
