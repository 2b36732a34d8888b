// The launcher's synthesizer: a 32-note arpeggio with a bass note every
// eight, decaying triangle voices, and the clip mixer. The precision of each
// step (single or double) is fixed, so every build renders the same bits.
#include "frontend/launcher_audio.h"

#include <cmath>
#include <cstdlib>

namespace {

// The loop is exactly 32 notes of 0.24 s. A melody note lasts 2.2 spacings, so neighbours overlap;
// a bass note lasts 7, so it ends before the next one, 8 spacings on.
constexpr double kLoop = 7.68;
constexpr double kNoteSpacing = 0.24;
constexpr double kMelodyLength = 0.528;
constexpr float kMelodyAmplitude = 0.07f;
constexpr double kBassLength = 1.68;
constexpr float kBassAmplitude = 0.05f;
constexpr int kNotes[32] = {57, 64, 69, 72, 76, 72, 69, 64, 53, 60, 65, 69, 72, 69, 65, 60,
                            55, 62, 67, 71, 74, 71, 67, 62, 52, 59, 64, 68, 71, 68, 64, 59};

// Equal-tempered pitch in Hz with note 69 at 440; twelve notes lower halves it, so 57 gives 220.
double pitch(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Pitches of the melody and bass notes, worked out once.
struct PitchTable {
  double melody[32];
  double bass[32];
  PitchTable() {
    for (int k = 0; k < 32; k++) {
      melody[k] = pitch(kNotes[k]);
      bass[k] = pitch(kNotes[k] - 12);
    }
  }
};
const PitchTable kPitches;

}  // namespace

// Frees whatever the clip pointers hold, so they must be null or heap blocks before the first
// call.
void launcher_audio_reset(LauncherAudio* a, float music_gain, float effects_gain) {
  for (int i = 0; i < kLauncherClips; i++) {
    free(a->clips[i]);
    a->clips[i] = nullptr;
    a->clip_frames[i] = 0;
  }
  a->counter = 0;
  a->music_gain = music_gain;
  a->effects_gain = effects_gain;
  a->fade = 0;
  a->fade_out = 0;
  a->current = -1;
  a->position = 0;
}

void launcher_audio_play(LauncherAudio* a, int slot) {
  if (slot < 0 || slot >= kLauncherClips) return;
  a->current = slot;
  a->position = 0;
}

// Takes ownership of the clip, even for a bad slot, so it must come from malloc. A slot being
// played is stopped first, or the mixer would read freed samples.
void launcher_audio_install(LauncherAudio* a, int slot, int16_t* clip, int32_t frames) {
  if (slot < 0 || slot >= kLauncherClips) {
    free(clip);
    return;
  }
  if (a->current == slot) a->current = -1;
  free(a->clips[slot]);
  a->clips[slot] = clip;
  a->clip_frames[slot] = frames;
}

// The triangle runs from -1 at phase 0 to 1 at 0.5 and back. The envelope falls exponentially from
// a to 0.0005 at the end, so the cut-off is barely audible; a must be above zero.
float launcher_synth_voice(double t, double f, double length, float a) {
  if (t < 0 || t >= length) return 0.0f;
  double p = t * f;
  double x = p - std::floor(p);
  double v = x < 0.5 ? 4.0 * x - 1.0 : 3.0 - 4.0 * x;
  float e = std::pow(0.0005f / a, (float)(t / length));
  return (float)(e * (v * a));
}

void launcher_render_audio(LauncherAudio* a, int16_t* out, int frames) {
  for (int i = 0; i < frames; i++) {
    if (a->fade_out == 0) {
      // Fading in takes one second, fading out two thirds of one. The level is kept in the record,
      // so it carries on across calls.
      a->fade = std::fmin(a->fade + 1.0f / 44100.0f, 1.0f);
    } else {
      a->fade = a->fade > 1.5f / 44100.0f ? a->fade - 1.5f / 44100.0f : 0.0f;
    }
    float m = 0.0f;
    if (a->music_gain > 0 && a->fade > 0) {
      double t = (int32_t)a->counter / 44100.0;
      double g = std::fmod(t, kLoop);
      float sum = 0.0f;
      // The second pass adds the tail of the previous round: 0.1 s into a repeat, h is 7.78 and
      // note 31, begun at 7.44, still sounds. The first round has no predecessor and skips it.
      for (int loop = 0; loop < 2; loop++) {
        if (loop == 1 && t < kLoop) break;
        double h = loop == 0 ? g : g + kLoop;
        // Only notes started within the last 1.68 s can still sound.
        int first = (int)std::floor((h - kBassLength) / kNoteSpacing);
        if (first < 0) first = 0;
        for (int k = first; k < 32; k++) {
          double d = h - kNoteSpacing * k;
          if (d < 0) break;
          // Rounding down can make first one note too early; that note is dropped here.
          if (d >= kBassLength) continue;
          sum += launcher_synth_voice(d, kPitches.melody[k], kMelodyLength, kMelodyAmplitude);
          if (k % 8 == 0) sum += launcher_synth_voice(d, kPitches.bass[k], kBassLength, kBassAmplitude);
        }
      }
      m = sum * 32767.0f * a->music_gain * a->fade;
    }
    // Advances even while the music is silent, so the tune's position follows elapsed frames.
    a->counter++;
    float left = m, right = m;
    if (a->current >= 0 && a->current < kLauncherClips && a->clips[a->current]) {
      const int16_t* clip = a->clips[a->current];
      left = m + clip[2 * a->position] * a->effects_gain;
      right = m + clip[2 * a->position + 1] * a->effects_gain;
      a->position++;
      if (a->position >= a->clip_frames[a->current]) a->current = -1;
    } else {
      // A request for an empty slot is dropped, so a clip installed there later does not start by
      // itself.
      a->current = -1;
    }
    auto to_i16 = [](float v) {
      // Music plus clip can exceed 16 bits, and converting an out-of-range float is undefined, so
      // the sum is clamped first.
      if (v < -32768.0f) v = -32768.0f;
      if (v > 32767.0f) v = 32767.0f;
      return (int16_t)v;
    };
    out[2 * i] = to_i16(left);
    out[2 * i + 1] = to_i16(right);
  }
}
