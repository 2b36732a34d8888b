// Composed layout images for the border crop's tests: an output image with
// pixel access, its hash, and a PNG copy for a reviewer (build/layout_images).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console_setup.h"
#include "picture/layout.h"
#include "tests/support/png_file.h"

struct LayoutImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The layout composed from source (source_width console pixels wide, at ss)
// at os into an image filled beforehand with a colour no step writes.
inline LayoutImage layout_image_compose(const ViewLayout& l, const uint32_t* source, int source_width, int ss,
                                        int os) {
  LayoutImage im;
  im.width = l.out_width * os;
  im.height = l.out_height * os;
  im.pixels.assign(static_cast<size_t>(im.width) * im.height, 0x12345678u);
  layout_compose(source, source_width, ss, &l, im.pixels.data(), os);
  return im;
}

// Rows first_row.. of im, to its end.
inline LayoutImage layout_image_rows(const LayoutImage& im, int first_row) {
  LayoutImage part;
  part.width = im.width;
  part.height = im.height - first_row;
  part.pixels.assign(im.pixels.begin() + static_cast<size_t>(first_row) * im.width, im.pixels.end());
  return part;
}

inline uint32_t layout_image_hash(const LayoutImage& im) {
  return crc32(reinterpret_cast<const uint8_t*>(im.pixels.data()), im.pixels.size() * 4);
}

inline void layout_image_keep_png(const std::string& name, const LayoutImage& im) {
  const std::string folder = std::string(QUILLRUN_BINARY_DIR) + "/layout_images";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(png_write_argb(folder + "/" + name + ".png", im.pixels.data(), im.width, im.height));
}
