// stb_image compiled for JPEG only, without its file functions, with a cap on
// the picture size so that a hostile header cannot ask for gigabytes.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "launch/jpeg_decode.h"

namespace {

// The decoder builds each Huffman table into a fixed array of 257 entries and
// trusts the counts in the file: a table whose counts add up to more than 256
// would be written past that array. Every table of the file is checked before
// the decoder sees it (the tables can also come between the scans of a
// progressive file, so the whole file is walked).
bool huffman_tables_fit(const unsigned char* b, int size) {
  if (size < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
  int at = 2;
  while (at + 4 <= size) {
    if (b[at] != 0xFF) {
      at++;  // entropy-coded data of a scan
      continue;
    }
    int marker = b[at + 1];
    if (marker == 0xFF) {
      at++;  // fill byte
      continue;
    }
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;  // a stuffed byte or a restart marker inside scan data
      continue;
    }
    if (marker == 0xD9) return true;  // end of image
    int length = b[at + 2] << 8 | b[at + 3];
    if (length < 2 || at + 2 + length > size) return false;
    if (marker == 0xC4) {
      int p = at + 4, end = at + 2 + length;
      while (p < end) {
        if (p + 17 > end) return false;
        int total = 0;
        for (int i = 0; i < 16; i++) total += b[p + 1 + i];
        if (total > 256) return false;
        p += 17 + total;
        if (p > end) return false;
      }
    }
    at += 2 + length;
  }
  return true;
}

}  // namespace

unsigned char* jpeg_decode_rgb(const unsigned char* bytes, int size, int* width, int* height) {
  if (!bytes || size <= 0) return nullptr;
  if (!huffman_tables_fit(bytes, size)) return nullptr;
  int channels = 0;
  return stbi_load_from_memory(bytes, size, width, height, &channels, 3);
}

void jpeg_free(unsigned char* pixels) { stbi_image_free(pixels); }
