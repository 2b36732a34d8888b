// The VDC's per-frame record for the picture pipeline: per-row state, VRAM and
// SAT as they stood at the first displayed row, and every later write.
#pragma once
#include <cstdint>
#include <type_traits>

constexpr int kFrameLogRows = 242;
constexpr int kWriteLogCapacity = 16384;

struct LineState {
  uint8_t shown;
  uint8_t control;
  int16_t start;
  uint16_t width;
  uint16_t bg_x;
  uint16_t bg_y;
  uint16_t mwr;
  uint16_t display_line;
};

struct WriteLogEntry {
  uint16_t address;  // VRAM word address, or $8000 + n for SAT word n
  uint16_t value;
  uint16_t line;
};

struct VdcFrameLog {
  LineState lines[kFrameLogRows];
  int32_t last_line;
  uint16_t vram_copy[32768];
  uint16_t sat_copy[256];
  WriteLogEntry writes[kWriteLogCapacity];
  int32_t write_count;
  int32_t overflow;
  int32_t published;
  VdcFrameLog* spare;
};

static_assert(std::is_trivially_copyable_v<VdcFrameLog>, "the spare is copied over the log whole");
