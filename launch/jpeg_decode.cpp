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

unsigned char* jpeg_decode_rgb(const unsigned char* bytes, int size, int* width, int* height) {
  if (!bytes || size <= 0) return nullptr;
  int channels = 0;
  return stbi_load_from_memory(bytes, size, width, height, &channels, 3);
}

void jpeg_free(unsigned char* pixels) { stbi_image_free(pixels); }
