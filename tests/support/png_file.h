// A test-only PNG writer for pictures a reviewer looks at: 8-bit RGB with
// stored (uncompressed) deflate blocks, so it needs no compression library.
#pragma once
#include <cstdint>
#include <string>

// Writes 0xAARRGGBB pixels (rows of `width`, alpha ignored). false when the
// file cannot be written.
bool png_write_argb(const std::string& path, const uint32_t* pixels, int width, int height);
