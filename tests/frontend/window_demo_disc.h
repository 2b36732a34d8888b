// The demo program as a bootable disc, for runs of the whole front end.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/boot_disc.h"

// Runs without --turbo open a sound device: the dummy one, which plays in
// real time like a device and leaves nothing behind (ctest's environment list
// loses its second entry, so it is set here too).
inline void window_dummy_audio() { setenv("SDL_AUDIO_DRIVER", "dummy", 0); }

inline bool window_demo_disc(DiscFixture* disc) {
  window_dummy_audio();
  std::vector<uint8_t> image;
  if (!boot_disc_program("demo", &image)) return false;
  BootDiscOptions options;
  options.name = "demo";
  return boot_disc_write(image, options, disc);
}

// The frame numbers and hashes of a --prep-hashes file.
inline std::map<long, std::string> window_hash_lines(const std::string& text) {
  std::map<long, std::string> lines;
  std::istringstream in(text);
  long frame = 0;
  std::string hash;
  while (in >> frame >> hash) lines[frame] = hash;
  return lines;
}

inline std::string window_read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline int window_count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
