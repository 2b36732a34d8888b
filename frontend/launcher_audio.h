// The launcher's sound: a synthesized looping tune with a fade in and out,
// and up to three recorded effect clips, one playing at a time. The options
// menu keeps a second one only for its clips.
#pragma once
#include <cstdint>

constexpr int kLauncherClips = 3;
constexpr int kLauncherRate = 44100;

struct LauncherAudio {
  uint32_t counter;  // stereo frames rendered; the tune's clock
  float music_gain;
  float effects_gain;
  float fade;       // 0..1
  int32_t fade_out; // non-zero while the music fades out
  int16_t* clips[kLauncherClips];  // interleaved stereo, left first; null when absent
  int32_t clip_frames[kLauncherClips];
  int32_t current;   // the playing clip, -1 for none
  int32_t position;  // the next frame of the current clip
};

// Clip slots: the row change, the start and the refusal effects.
constexpr int kClipMove = 0;
constexpr int kClipConfirm = 1;
constexpr int kClipRefused = 2;

// Frees the clips and sets the record to its start: counter 0, the given
// gains, fade 0, no fade-out, no clip playing.
void launcher_audio_reset(LauncherAudio* audio, float music_gain, float effects_gain);

// Starts clip slot from its first frame (a playing clip is cut).
void launcher_audio_play(LauncherAudio* audio, int slot);

// Installs a clip (taking ownership) into slot, freeing the old one; a clip
// playing in that slot is stopped first.
void launcher_audio_install(LauncherAudio* audio, int slot, int16_t* clip, int32_t frames);

// One voice's value t seconds after its start.
float launcher_synth_voice(double t, double frequency, double length, float amplitude);

// Renders frames stereo frames of the tune plus the current clip into out.
void launcher_render_audio(LauncherAudio* audio, int16_t* out, int frames);
