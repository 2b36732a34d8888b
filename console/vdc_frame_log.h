// The per-frame VDC log the picture pipeline draws the frame again from: the
// state of every displayed row, VRAM and the SAT as they stood at the frame's
// first recorded row, and every later VRAM or SAT write with the row it came
// before. The front end owns the main log; the VDC fills it (vdc_lines.cpp).
#pragma once
#include <cstdint>
#include <type_traits>

#include "console/vce.h"
#include "console/vdc.h"

constexpr int kFrameLogRows = kFrameMaxHeight;  // 242 stored rows of a frame
constexpr int kWriteLogCapacity = 16384;
// WriteLogEntry.address of SAT word n.
constexpr uint16_t kWriteLogSatBase = 0x8000;

// One recorded row; rows not recorded are all zero.
struct LineState {
  uint8_t shown;          // 1 for a recorded row
  uint8_t control;        // cr_latched & $C0: bit 7 background, bit 6 sprites
  int16_t start;          // frame column of the row's first display pixel (may be negative)
  uint16_t width;         // display width in dots, hdw * 8 + 8
  uint16_t bg_x;
  uint16_t bg_y;
  uint16_t mwr;           // mwr_latched: map size and sprite pattern mode
  uint16_t display_line;
};

struct WriteLogEntry {
  uint16_t address;  // VRAM word address, or $8000 + n for SAT word n
  uint16_t value;
  uint16_t line;     // last_line + 1 at the write: it lands before that row is drawn
};

struct VdcFrameLog {
  LineState lines[kFrameLogRows];
  int32_t last_line;  // last row recorded; -1 nothing recorded (or consumed)
  uint16_t vram_copy[kVramWords];
  uint16_t sat_copy[kSatWords];
  WriteLogEntry writes[kWriteLogCapacity];
  int32_t write_count;
  int32_t overflow;   // 1 when a write found the log full
  int32_t published;  // 1 from the frame end until the next frame starts
  // Takes the rows and writes that come after the frame end while the main
  // log is published; allocated by the VDC on first need.
  VdcFrameLog* spare;
};

static_assert(std::is_standard_layout_v<VdcFrameLog> && std::is_trivially_copyable_v<VdcFrameLog>,
              "the spare is copied over the main log whole");

// An empty log (last_line -1) on the heap, or null when memory is short.
VdcFrameLog* vdc_frame_log_create();
// Frees a log made by vdc_frame_log_create together with its spare.
void vdc_frame_log_destroy(VdcFrameLog* log);

// The frame loop's hand-over before the first step of a frame: an unpublished
// log again, carrying over what the spare recorded after the frame end.
void vdc_frame_log_begin_frame(VdcState* vdc);
