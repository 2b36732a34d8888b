// The one WAV writer: 44,100 Hz stereo 16-bit PCM, for the --audio-wav capture
// and the launcher's export.
#pragma once
#include <cstdint>

constexpr int kWavHeaderBytes = 44;

// Fills the 44-byte header for n stereo frames.
void wav_make_header(uint8_t header[kWavHeaderBytes], uint32_t frames);

// Writes the header and n stereo frames (left, right) through a temporary
// file and a rename. 0 when everything was written; -1 otherwise, with the
// old file (if any) kept and no partial file left.
int wav_write_file(const char* path, const int16_t* frames, uint32_t n);
