// Small hand-made VRAM and SAT fixtures for the line output tests, a consumer
// that takes a frame from the log as the picture pipeline's capture does, and
// a BMP writer so that a failing picture can be looked at.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/vdc_frame_log.h"
#include "tests/console/vdc_rig_test.h"

// Writes tile `tile` with colour(row, col) (0-15) for its 8 x 8 pixels.
template <typename F>
void fixture_tile(VdcState& vdc, uint32_t tile, F colour) {
  for (int r = 0; r < 8; ++r) {
    uint16_t lo = 0, hi = 0;
    for (int c = 0; c < 8; ++c) {
      const int v = colour(r, c) & 15;
      const int bit = 7 - c;
      lo |= static_cast<uint16_t>((v & 1) << bit | ((v >> 1) & 1) << (bit + 8));
      hi |= static_cast<uint16_t>(((v >> 2) & 1) << bit | ((v >> 3) & 1) << (bit + 8));
    }
    vdc.vram[(tile * 16 + r) & 0x7FFF] = lo;
    vdc.vram[(tile * 16 + r + 8) & 0x7FFF] = hi;
  }
}

// Writes a sprite pattern of width x height pixels starting at word `base`,
// colour(row, col) per pixel: 16 x 16 cells of 64 words, the right cell 64
// words on, each 16-row band 128 words on.
template <typename F>
void fixture_sprite_pattern(VdcState& vdc, uint32_t base, int width, int height, F colour) {
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const int v = colour(r, c) & 15;
      const uint32_t row_word = base + (c >> 4) * 64 + (r >> 4) * 128 + (r & 15);
      const uint16_t bit = static_cast<uint16_t>(1u << (15 - (c & 15)));
      for (int p = 0; p < 4; ++p) {
        uint16_t& w = vdc.vram[(row_word + p * 16) & 0x7FFF];
        w = static_cast<uint16_t>(((v >> p) & 1) ? (w | bit) : (w & ~bit));
      }
    }
  }
}

// SAT entry i: screen position (x, y) as the VDC sees it (X - 32, Y - 64).
inline void fixture_sprite(VdcState& vdc, int i, int screen_x, int screen_y, uint16_t pattern, uint16_t attributes) {
  vdc.sat[i * 4 + 0] = static_cast<uint16_t>((screen_y + 64) & 0x3FF);
  vdc.sat[i * 4 + 1] = static_cast<uint16_t>((screen_x + 32) & 0x3FF);
  vdc.sat[i * 4 + 2] = pattern;
  vdc.sat[i * 4 + 3] = attributes;
}

constexpr uint16_t kSpriteFront = 0x0080;
constexpr uint16_t kSpriteWide = 0x0100;
constexpr uint16_t kSpriteHflip = 0x0800;
constexpr uint16_t kSpriteVflip = 0x8000;
inline uint16_t sprite_height_bits(int h) { return static_cast<uint16_t>((h == 16 ? 0 : h == 32 ? 1 : 2) << 12); }

// What the picture pipeline's capture takes from the main log: a complete
// frame, or nothing when the frame has no rows or its writes overflowed.
struct FrameCapture {
  bool complete = false;
  std::vector<LineState> lines;
  std::vector<uint16_t> vram;
  std::vector<uint16_t> sat;
  std::vector<WriteLogEntry> writes;
};

inline FrameCapture capture_frame(VdcFrameLog* log) {
  FrameCapture cap;
  if (log->last_line >= 0 && log->overflow == 0) {
    cap.complete = true;
    cap.lines.assign(log->lines, log->lines + kFrameLogRows);
    cap.vram.assign(log->vram_copy, log->vram_copy + kVramWords);
    cap.sat.assign(log->sat_copy, log->sat_copy + kSatWords);
    cap.writes.assign(log->writes, log->writes + log->write_count);
  }
  log->last_line = -1;  // consumed
  return cap;
}

// A rig with a frame log installed, as the front end does after the reset.
struct LoggedRig {
  VideoRig rig;
  VdcFrameLog* log = vdc_frame_log_create();
  LoggedRig() { rig.vdc().frame_log = log; }
  ~LoggedRig() { vdc_frame_log_destroy(log); }
  LoggedRig(const LoggedRig&) = delete;
  LoggedRig& operator=(const LoggedRig&) = delete;
  VdcState& vdc() { return rig.vdc(); }
  VceState& vce() { return rig.vce(); }
  // One frame as the frame loop runs it: the hand-over at its start, then
  // the video up to the clock in which line 255 ends.
  void run_frame() {
    vdc_frame_log_begin_frame(&rig.vdc());
    while (!rig.run(1)) {
    }
  }
  // A CPU VRAM write through the ports, carried to completion.
  void cpu_write(uint16_t address, uint16_t value) {
    rig.set_reg(kVdcMawr, address);
    rig.set_reg(kVdcVwr, value);
    vdc_drain_access(&rig.vdc());
  }
};

// The last finished frame as a 24-bit BMP under vdc_lines_artefacts/ in the
// working directory; returns the path.
inline std::string write_frame_bmp(const VceState& vce, const std::string& name) {
  const int w = vce.width, h = vce.height;
  std::filesystem::create_directories("vdc_lines_artefacts");
  const std::string path = "vdc_lines_artefacts/" + name + ".bmp";
  if (w <= 0 || h <= 0 || w > kFrameMaxWidth || h > kFrameMaxHeight) return path;
  const int stride = (w * 3 + 3) & ~3;
  const uint32_t data = static_cast<uint32_t>(stride * h);
  uint8_t header[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(2, 54 + data);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(-h));  // top-down rows
  header[26] = 1;
  header[28] = 24;
  put32(34, data);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return path;
  std::fwrite(header, 1, sizeof header, f);
  std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t argb = vce.argb_frame[y * w + x];
      row[x * 3 + 0] = static_cast<uint8_t>(argb);
      row[x * 3 + 1] = static_cast<uint8_t>(argb >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(argb >> 16);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
  return path;
}

// A palette where every index used in the tests has its own visible colour.
inline void fixture_palette(VceState& vce) {
  for (int i = 0; i < 512; ++i) vce.palette[i] = static_cast<uint16_t>((i * 0x9D + (i >> 4) * 0x49) & 0x1FF);
  vce.palette[0] = 0;
  vce.palette[0x100] = 0x1FF;
}

// Compares the finished frame's palette indices with expected(x, y); on a
// mismatch the picture is written out and the first differences reported.
template <typename F>
void expect_frame(const VceState& vce, const std::string& name, F expected) {
  ASSERT_EQ(vce.width, 256);
  ASSERT_EQ(vce.height, 242);
  int bad = 0;
  for (int y = 0; y < vce.height; ++y) {
    for (int x = 0; x < vce.width; ++x) {
      const uint16_t want = expected(x, y);
      const uint16_t got = vce.previous_index_frame[y * vce.width + x];
      if (got != want && ++bad <= 5) ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << got
                                                 << ", expected " << want;
    }
  }
  if (bad) ADD_FAILURE() << name << ": " << bad << " pixels differ; picture in " << write_frame_bmp(vce, name);
}
