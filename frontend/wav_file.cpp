// WAV files, header written byte by byte in little-endian order so the file
// is the same on any host.
#include "frontend/wav_file.h"

#include <bit>
#include <cstring>

#include "frontend/file_replace.h"

namespace {

void put_u16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

void put_u32(uint8_t* p, uint32_t v) {
  put_u16(p, v & 0xFFFF);
  put_u16(p + 2, v >> 16);
}

}  // namespace

void wav_make_header(uint8_t h[kWavHeaderBytes], uint32_t frames) {
  const uint32_t data = frames * 4;
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);  // PCM
  put_u16(h + 22, 2);
  put_u32(h + 24, 44100);
  put_u32(h + 28, 176400);
  put_u16(h + 32, 4);
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data);
}

int wav_write_file(const char* path, const int16_t* frames, uint32_t n) {
  uint8_t header[kWavHeaderBytes];
  wav_make_header(header, n);
  FileReplace replace;
  if (file_replace_open(&replace, path) != 0) return -1;
  file_replace_write(&replace, header, sizeof header);
  // Frames are written as little-endian pairs; on a little-endian host the
  // buffer already is that.
  static_assert(std::endian::native == std::endian::little, "WAV frames are written as they lie in memory");
  if (n != 0) file_replace_write(&replace, frames, (size_t)n * 4);
  return file_replace_commit(&replace);
}
