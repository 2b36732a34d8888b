// The video colour encoder: palette, dot clock, line and frame timing, and the
// frame pictures. It drives the VDC dot by dot (or in runs of dots) and runs
// the VDC's line-end bookkeeping.
#pragma once
#include <array>
#include <cstdint>
#include <type_traits>

struct VdcState;

constexpr int kFrameMaxWidth = 512;
// Visible rows of a frame (VCE lines 14-255); the same count as kFrameLines.
constexpr int kFrameMaxHeight = 242;
constexpr int kFramePixelCapacity = kFrameMaxWidth * kFrameMaxHeight;  // 123,904
constexpr int kVceLastVisibleLine = 255;

// Largest run of dots the encoder asks the VDC for at once.
constexpr int kVceMaxBatch = 512;

struct VceState {
  uint8_t control;
  uint16_t colour_address;
  uint16_t palette[512];
  int32_t dot_clock;
  int32_t clocks_per_pixel;
  int32_t lines_263;
  int32_t line_clock;
  int32_t line;
  int32_t pixel;
  int32_t visible;
  int32_t window_start;
  int32_t window_end;
  // The palette colour of each stored dot (kBlackPixel for black). Written
  // when the palette changes and at the frame end rather than with each dot
  // (a dot's colour is the palette's at its time, and the palette changes
  // only through the ports): complete up to colour_filled, the whole frame
  // once it ends.
  uint16_t colour_frame[kFramePixelCapacity];
  int32_t frame_pixels;
  int32_t colour_filled;
  uint16_t index_frame[kFramePixelCapacity];
  uint16_t previous_index_frame[kFramePixelCapacity];
  uint32_t argb_frame[kFramePixelCapacity];
  int32_t width;
  int32_t height;
  uint64_t frames;
};

// One row of the dot clock table, indexed by VceState.dot_clock (0-3).
struct VceLineTiming {
  int32_t clocks_per_pixel;
  int32_t dots_per_line;
  int32_t window_start;
  int32_t window_end;
};
extern const VceLineTiming vce_line_timing[4];

// 0xAARRGGBB of every 9-bit colour (bits 0-2 blue, 3-5 red, 6-8 green); each
// 3-bit channel c becomes c * 255 / 7. Built at compile time, so it is shared
// by every console without any locking.
extern const std::array<uint32_t, 512> vce_colour_cache;
constexpr uint32_t vce_colour_to_argb(uint32_t colour) {
  return 0xFF000000u | (((colour >> 3) & 7) * 255 / 7) << 16 | (((colour >> 6) & 7) * 255 / 7) << 8 |
         ((colour & 7) * 255 / 7);
}

// Power-on state (control 0, dot clock 0, palette cleared, ARGB and previous
// index pictures cleared; the colour and index pictures are left alone).
void vce_reset(VceState* vce);

// Runs the encoder for `clocks` master clocks, pulling pixels from the VDC and
// running its line events. Returns 1 when line 255 finished within the call.
int vce_run(VceState* vce, VdcState* vdc, int64_t clocks);
// vce_run with a smaller largest batch (1 forces the single-dot path). The
// result must not depend on the batch size.
int vce_run_batched(VceState* vce, VdcState* vdc, int64_t clocks, int32_t max_batch);

void vce_finish_frame(VceState* vce);

// Registers at I/O page $0400-$07FF; offset is the address (only its low
// three bits count).
void vce_port_write(VceState* vce, uint32_t offset, uint8_t value);
uint8_t vce_port_read(VceState* vce, uint32_t offset);

static_assert(std::is_standard_layout_v<VceState> && std::is_trivially_copyable_v<VceState>,
              "consoles are copied whole");
