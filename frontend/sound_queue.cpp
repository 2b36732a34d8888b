/*
 * Feeds each frame's sound to an SDL stream and holds the queue near a target level by playing
 * slightly faster or slower. sound_queue_frame is the centre: it measures the queue, counts and
 * logs an empty or overfull one, adds the samples, copies them to the optional capture and sets
 * the new playback rate. The event text has its own spin lock, so one thread can add words while
 * another copies them; the capture has no lock and relies on its callers not overlapping.
 */
#include "frontend/sound_queue.h"
#include "frontend/wav_file.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace {

// The correction at a distance of one whole target: an empty queue plays at 0.995, one at twice
// the target at 1.005.
constexpr float kRateNudge = 0.005f;
// Lies outside the two limits below on purpose of draining: sound_rate_ratio returns it before
// they are applied.
constexpr float kRateFast = 1.015f;
constexpr float kRateLow = 0.995f;
constexpr float kRateHigh = 1.005f;
// With the offset below, the pauses begin at frames 150, 450, 750 and so on.
constexpr uint32_t kHiccupEvery = 300;
constexpr uint32_t kHiccupAt = 150;

const uint8_t kSilenceFrame[kSoundFrameBytes] = {};

// Spins instead of sleeping, which suits the short text copies done under it. It is not recursive:
// a thread that takes it twice waits forever.
void lock_events(PacingEvents* events) {
  while (events->lock.test_and_set(std::memory_order_acquire)) {
  }
}
void unlock_events(PacingEvents* events) { events->lock.clear(std::memory_order_release); }

}  // namespace

// Appends " name@frame" to the text. With 6 bytes of room, " abc@12" needs 7 characters plus the
// terminator, so the old end is restored and the word dropped.
void pacing_events_add(PacingEvents* events, const char* name, long frame) {
  lock_events(events);
  if (events->length < kPacingEventsLimit) {
    int room = kPacingEventsSize - events->length;
    int n = std::snprintf(events->text + events->length, static_cast<size_t>(room), " %s@%ld", name, frame);
    // A word that does not fit whole is not kept in part.
    if (n > 0 && n < room) {
      events->length += n;
    } else {
      events->text[events->length] = '\0';
    }
  }
  unlock_events(events);
}

// The text stays below kPacingEventsSize, so an out buffer of that size holds it with its
// terminator. Copying does not empty the list.
void pacing_events_copy(PacingEvents* events, char* out) {
  lock_events(events);
  std::memcpy(out, events->text, static_cast<size_t>(events->length));
  out[events->length] = '\0';
  unlock_events(events);
}

// A ratio above 1 drains the queue faster. At 1,002,000 ppm and a queue of 1.5 targets, the result
// is 1.002 * 1.0025 = 1.004505. A speed of 0 or less counts as normal speed.
float sound_rate_ratio(int32_t queued, int32_t speed_ratio_ppm) {
  const float base = speed_ratio_ppm > 0 ? static_cast<float>(speed_ratio_ppm) / 1000000.0f : 1.0f;
  if (queued > kQueueFastBytes) return kRateFast * base;
  const float target = static_cast<float>(kQueueTargetBytes);
  float r = base * (1.0f + kRateNudge * (static_cast<float>(queued) - target) / target);
  // The limits scale with base, so the correction stays within half a percent of the chosen speed,
  // not of 1.0.
  const float low = kRateLow * base;
  const float high = kRateHigh * base;
  if (r < low) r = low;
  if (r > high) r = high;
  return r;
}

void sound_queue_put_silence(SDL_AudioStream* stream, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) SDL_PutAudioStreamData(stream, kSilenceFrame, kSoundFrameBytes);
}

// The silence gives the emptied queue a cushion, so the device does not run dry before the next
// samples arrive.
void sound_queue_restart(SDL_AudioStream* stream) {
  SDL_ClearAudioStream(stream);
  sound_queue_put_silence(stream, kSilenceFrames);
}

// Overwrites the samples pointer, so an earlier capture must be freed first.
int sound_capture_start(AudioCapture* capture) {
  capture->count = 0;
  capture->stopped = 0;
  // Untouched pages of a large allocation are never made resident, so the
  // full reservation costs only what is captured.
  capture->samples = static_cast<int16_t*>(std::malloc(static_cast<size_t>(kCaptureMaxFrames) * 4));
  capture->capacity = capture->samples != nullptr ? kCaptureMaxFrames : 0;
  // The full reservation was refused: begin small and let sound_capture_append grow the buffer.
  if (capture->samples == nullptr) {
    capture->samples = static_cast<int16_t*>(std::malloc(static_cast<size_t>(kCaptureFirstFrames) * 4));
    capture->capacity = capture->samples != nullptr ? kCaptureFirstFrames : 0;
  }
  return capture->samples != nullptr ? 0 : -1;
}

void sound_capture_free(AudioCapture* capture) {
  std::free(capture->samples);
  capture->samples = nullptr;
  capture->count = capture->capacity = 0;
}

int sound_capture_append(AudioCapture* capture, const int16_t* samples, int32_t stereo_frames) {
  if (capture->stopped) return -1;
  if (stereo_frames <= 0) return 0;
  // The sum is made in 64 bits so that it cannot overflow before the comparison. A block that
  // would pass the maximum is left out whole, and the call still returns 0.
  if (static_cast<int64_t>(capture->count) + stereo_frames > kCaptureMaxFrames) return 0;
  if (capture->count + stereo_frames > capture->capacity) {
    int64_t grown = capture->capacity > 0 ? static_cast<int64_t>(capture->capacity) * 2 : kCaptureFirstFrames;
    if (grown > kCaptureMaxFrames) grown = kCaptureMaxFrames;
    // The result goes to a separate pointer: when realloc fails, the old block remains valid and
    // what was captured so far can still be written.
    void* bigger = std::realloc(capture->samples, static_cast<size_t>(grown) * 4);
    if (bigger == nullptr) {
      // Skipping frames would leave a shifted recording with silent gaps:
      // end it here and say so once.
      capture->stopped = 1;
      std::printf("--audio-wav: no memory to go on after %ld samples; the capture ends there.\n",
                  static_cast<long>(capture->count));
      return -1;
    }
    capture->samples = static_cast<int16_t*>(bigger);
    capture->capacity = static_cast<int32_t>(grown);
  }
  // A stereo frame is two 16-bit values, 4 bytes: with count at 1000, copying starts at value
  // 2000.
  std::memcpy(capture->samples + static_cast<size_t>(capture->count) * 2, samples,
              static_cast<size_t>(stereo_frames) * 4);
  capture->count += stereo_frames;
  return 0;
}

// sample_count counts single 16-bit values, not stereo frames: 1470 of them are 2940 bytes for SDL
// and 735 frames for the capture.
void sound_queue_frame(SoundQueue* queue, SDL_AudioStream* stream, const int16_t* samples, int32_t sample_count,
                       int32_t frame_counter, int32_t speed_ratio_ppm) {
  if (stream == nullptr || sample_count <= 0) return;
  // --audio-hiccup: the device stops now and then, as a busy system's does.
  if (queue->hiccup_ms > 0) {
    const uint64_t now = SDL_GetTicksNS();
    if (!queue->hiccup_running && static_cast<uint32_t>(frame_counter) % kHiccupEvery == kHiccupAt) {
      SDL_PauseAudioStreamDevice(stream);
      queue->hiccup_running = 1;
      queue->hiccup_start_ns = now;
    } else if (queue->hiccup_running &&
               now - queue->hiccup_start_ns >= static_cast<uint64_t>(queue->hiccup_ms) * 1000000u) {
      SDL_ResumeAudioStreamDevice(stream);
      queue->hiccup_running = 0;
    }
  }
  // Measured before this frame is added. SDL returns -1 on failure, which counts as neither empty
  // nor full.
  const int32_t queued = SDL_GetAudioStreamQueued(stream);
  const double seconds = frame_counter / kLogFramesPerSecond;
  // The first frames are exempt, as the queue may still be filling then.
  if (queued == 0 && frame_counter > 4) {
    ++queue->stats.queue_empty;
    pacing_events_add(&queue->events, "vazia", frame_counter);
    if (queue->audio_log) std::printf("[%.1f s] sound: queue empty\n", seconds);
  } else if (queued > kQueueFullBytes) {
    ++queue->stats.queue_full;
    pacing_events_add(&queue->events, "cheia", frame_counter);
    if (queue->audio_log) std::printf("[%.1f s] sound: queue full, discarded\n", seconds);
    sound_queue_restart(stream);
  }
  SDL_PutAudioStreamData(stream, samples, sample_count * 2);
  AudioCapture* capture = &queue->capture;
  // The first frame to arrive after menu_opened was set marks the close, at the count before its
  // own samples are appended.
  if (capture->menu_opened >= 0 && capture->menu_closed < 0) capture->menu_closed = capture->count;
  if (queue->capture_on) sound_capture_append(capture, samples, sample_count / 2);
  // The level before this frame's data, also after a discard.
  SDL_SetAudioStreamFrequencyRatio(stream, sound_rate_ratio(queued, speed_ratio_ppm));
}

int sound_capture_write_wav(const AudioCapture* capture, const char* path) {
  return wav_write_file(path, capture->samples, static_cast<uint32_t>(capture->count));
}
