// Helpers for the line output tests: hand-made tiles and sprite cells laid out
// as the VDC reads them, a video rig with a frame log, whole frames run the
// way the console runs them (hand-over at the start, publish at the end), a
// consumer that takes a frame as the picture pipeline's capture does, and the
// frame written as a BMP when a test fails.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/console_step.h"
#include "console/vdc_frame_log.h"
#include "tests/console/vdc_rig_test.h"

// colour(pixel 0-7, row 0-7) -> 0-15. Writes the 16 words of tile `tile`.
template <typename F>
inline void put_tile(VdcState& vdc, int tile, F colour) {
  for (int r = 0; r < 8; ++r) {
    uint16_t p[4] = {0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
      const int c = colour(i, r);
      for (int b = 0; b < 4; ++b) p[b] |= static_cast<uint16_t>(((c >> b) & 1) << (7 - i));
    }
    vdc.vram[tile * 16 + r] = static_cast<uint16_t>(p[0] | p[1] << 8);
    vdc.vram[tile * 16 + 8 + r] = static_cast<uint16_t>(p[2] | p[3] << 8);
  }
}

// colour(x 0-15, y 0-15) -> 0-15 into the 64-word cell at word address `cell`.
template <typename F>
inline void put_cell(VdcState& vdc, uint16_t cell, F colour) {
  for (int y = 0; y < 16; ++y) {
    for (int b = 0; b < 4; ++b) {
      uint16_t w = 0;
      for (int x = 0; x < 16; ++x) w |= static_cast<uint16_t>(((colour(x, y) >> b) & 1) << (15 - x));
      vdc.vram[static_cast<uint16_t>(cell + 16 * b + y)] = w;
    }
  }
}

inline void put_sprite(VdcState& vdc, int i, uint16_t y, uint16_t x, uint16_t pattern, uint16_t attributes) {
  vdc.sat[i * 4 + 0] = y;
  vdc.sat[i * 4 + 1] = x;
  vdc.sat[i * 4 + 2] = pattern;
  vdc.sat[i * 4 + 3] = attributes;
}

// Consoles free their log's spare with the log (the VDC never frees it).
struct FrameLogDeleter {
  void operator()(VdcFrameLog* log) const {
    if (!log) return;
    std::free(log->spare);
    std::free(log);
  }
};
using FrameLogPtr = std::unique_ptr<VdcFrameLog, FrameLogDeleter>;
inline FrameLogPtr new_frame_log() {
  VdcFrameLog* log = static_cast<VdcFrameLog*>(std::calloc(1, sizeof(VdcFrameLog)));
  log->last_line = -1;
  return FrameLogPtr(log);
}

// What the picture pipeline's capture takes of a frame.
struct CapturedFrame {
  bool complete = false;
  std::vector<LineState> lines;
  std::vector<uint16_t> vram, sat;
  std::vector<WriteLogEntry> writes;
};

inline CapturedFrame capture_frame(VdcFrameLog* log) {
  CapturedFrame f;
  if (log->last_line >= 0 && log->overflow == 0) {
    f.complete = true;
    f.lines.assign(log->lines, log->lines + kFrameLogRows);
    f.vram.assign(log->vram_copy, log->vram_copy + kVramWords);
    f.sat.assign(log->sat_copy, log->sat_copy + kSatWords);
    f.writes.assign(log->writes, log->writes + log->write_count);
  }
  log->last_line = -1;
  return f;
}

// A video rig set up as games set the display (256 x 240), palette entry i =
// colour i so that BMP artefacts tell the codes apart, and an optional log.
struct PictureRig : VideoRig {
  FrameLogPtr log;
  explicit PictureRig(bool with_log = true) {
    typical_timing();
    for (int i = 0; i < 512; ++i) vce().palette[i] = static_cast<uint16_t>(i);
    if (with_log) {
      log = new_frame_log();
      vdc().frame_log = log.get();
    }
  }
  // One frame as the console's frame loop runs it: the log hand-over first,
  // then the video up to the end of line 255 (where the log is published).
  void run_frame() {
    vdc_frame_log_begin_frame(&console->vdc);
    while (!run(kLineClocks - vce().line_clock)) {
    }
  }
  // Frames until the vertical registers set after reset (MWR, VDS...) hold.
  void settle() {
    run_frame();
    run_frame();
  }
  // The frame row of display line 0 in the last recorded frame, -1 none.
  int first_display_row() const {
    for (int r = 0; r < kFrameLogRows; ++r) {
      if (log->lines[r].shown && log->lines[r].display_line == 0) return r;
    }
    return -1;
  }
  // The code stored for frame pixel (column, row) of the last finished frame.
  uint16_t code(int column, int row) { return vce().previous_index_frame[row * vce().width + column]; }
};

// Writes the last finished frame of `vce` as a 24-bit BMP under the build's
// artefact folder; returns the path.
inline std::string write_frame_bmp(const VceState& vce, const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(QUILLRUN_PROGRAM_DIR).parent_path() / "artefacts";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string path = (dir / (name + ".bmp")).string();
  const int w = vce.width > 0 && vce.width <= kFrameMaxWidth ? vce.width : 0;
  const int h = vce.height > 0 && vce.height <= kFrameMaxHeight ? vce.height : 0;
  const int stride = (w * 3 + 3) & ~3;
  const uint32_t image = static_cast<uint32_t>(stride * h);
  uint8_t header[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(2, 54 + image);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  header[26] = 1;
  header[28] = 24;
  put32(34, image);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return path + " (not written)";
  std::fwrite(header, 1, sizeof header, f);
  std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
  for (int y = h - 1; y >= 0; --y) {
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

// At the end of a picture test: the frame as an artefact when it failed.
inline void keep_frame_on_failure(const VceState& vce, const std::string& name) {
  if (::testing::Test::HasFailure()) ADD_FAILURE() << "picture written to " << write_frame_bmp(vce, name);
}

// The checkerboard map of the background tests: BAT entry (row, column) is
// tile A (palette 1) or tile B (palette 2) alternately; tile A's colours run
// 1-8 along a row and shift with the row, tile B's include colour 0.
constexpr int kCheckerTileA = 0x300;
constexpr int kCheckerTileB = 0x301;
inline int checker_colour_a(int i, int r) { return ((i + r) & 7) + 1; }
inline int checker_colour_b(int i, int r) { return (i + 2 * r) & 15; }

inline void put_checkerboard(VdcState& vdc, int map_w, int map_h) {
  for (int r = 0; r < map_h; ++r) {
    for (int c = 0; c < map_w; ++c) {
      vdc.vram[r * map_w + c] =
          static_cast<uint16_t>(((r + c) & 1) ? (0x2000 | kCheckerTileB) : (0x1000 | kCheckerTileA));
    }
  }
  put_tile(vdc, kCheckerTileA, checker_colour_a);
  put_tile(vdc, kCheckerTileB, checker_colour_b);
}

// The line buffer code at map pixel (bx, by), palette | colour.
inline uint16_t checker_code(int bx, int by) {
  const bool b = (((bx >> 3) + (by >> 3)) & 1) != 0;
  const int colour = b ? checker_colour_b(bx & 7, by & 7) : checker_colour_a(bx & 7, by & 7);
  return static_cast<uint16_t>((b ? 0x20 : 0x10) | colour);
}
