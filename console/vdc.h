// The video display controller: VRAM, sprite table, registers, the CPU's VRAM
// access path, the two DMA channels, display timing and the IRQ1 causes.
// The line output (background and sprites) and the frame log are in
// vdc_lines.cpp; their entry points are declared here with the record.
#pragma once
#include <cstdint>
#include <type_traits>

struct VceState;
struct Console;
struct VdcFrameLog;

// Pixel codes handed to the VCE: bits 0-8 a palette index, or one of these.
constexpr uint16_t kBorderPixel = 0x100;
constexpr uint16_t kBlackPixel = 0x800;

constexpr int kVdcRegisterCount = 20;
constexpr int kVramWords = 0x8000;
constexpr int kSatWords = 256;
constexpr int kLineBufferSize = 1024;
constexpr int kLineSpriteCapacity = 16;

// Register numbers.
constexpr int kVdcMawr = 0;
constexpr int kVdcMarr = 1;
constexpr int kVdcVwr = 2;
constexpr int kVdcCr = 5;
constexpr int kVdcRcr = 6;
constexpr int kVdcBxr = 7;
constexpr int kVdcByr = 8;
constexpr int kVdcMwr = 9;
constexpr int kVdcHsr = 10;
constexpr int kVdcHdr = 11;
constexpr int kVdcVsr = 12;
constexpr int kVdcVdr = 13;
constexpr int kVdcVcr = 14;
constexpr int kVdcDcr = 15;
constexpr int kVdcSour = 16;
constexpr int kVdcDesr = 17;
constexpr int kVdcLenr = 18;
constexpr int kVdcSatb = 19;

// Status bits.
constexpr uint16_t kVdcStatusCollision = 0x01;
constexpr uint16_t kVdcStatusOverflow = 0x02;
constexpr uint16_t kVdcStatusRaster = 0x04;
constexpr uint16_t kVdcStatusSatDma = 0x08;
constexpr uint16_t kVdcStatusVramDma = 0x10;
constexpr uint16_t kVdcStatusVblank = 0x20;
constexpr uint16_t kVdcStatusBusy = 0x40;

// Vertical phases (VdcState.vertical_phase).
constexpr int kVdcVds = 0;
constexpr int kVdcVdisplay = 1;
constexpr int kVdcVcrPhase = 2;
constexpr int kVdcVsw = 3;
// Horizontal phases (VdcState.horizontal_phase).
constexpr int kVdcHds = 0;
constexpr int kVdcHdisplay = 1;
constexpr int kVdcHde = 2;
constexpr int kVdcHsw = 3;
// Line events (VdcState.line_event).
constexpr int kVdcEventNone = 0;
constexpr int kVdcEventLatchY = 1;
constexpr int kVdcEventLatchX = 2;
constexpr int kVdcEventBlanking = 3;
constexpr int kVdcEventEndLine = 4;

constexpr int kSatDmaDots = 1024;
// A drain or port 2 wait gives up after this many 3-clock steps.
constexpr int kVdcDrainLimit = 1000001;

// One sprite (or one half of a wide sprite) chosen for the next line, with its
// row's plane words already fetched.
struct LineSprite {
  int32_t sat_index;
  uint16_t x;
  uint16_t attributes;
  uint8_t palette;
  uint16_t planes[4];
};

// Flags are signed 32-bit 0 or 1.
struct VdcState {
  uint16_t vram[kVramWords];
  uint16_t sat[kSatWords];
  uint16_t regs[kVdcRegisterCount];
  uint16_t address_register;
  uint16_t status;
  uint16_t read_latch;
  uint16_t bus_latch;
  int32_t pending_read;
  int32_t pending_write;
  int32_t access_delay;
  int32_t access_carry;
  int32_t window_start;
  int32_t window_end;
  int32_t line_start_position;
  int32_t sat_dma_request;
  uint16_t sat_dma_remaining;
  uint32_t sat_dma_count;
  uint16_t sat_dma_source;
  int32_t vram_dma_remaining;
  uint16_t dma_source;
  uint16_t dma_destination;
  int32_t line_dots;
  int32_t raster_line;
  int32_t bg_y;
  int32_t bg_y_counter;
  int32_t byr_written;
  int32_t bxr_early;
  int32_t byr_low_position;
  int32_t y_step_pending;
  int32_t display_started;
  int32_t y_latch_position;
  int32_t x_latch_position;
  int32_t display_line;
  uint16_t bg_x;
  uint16_t hds, hdw, hde, hsw;
  uint16_t vds, vdw, vcr, vsw;
  uint16_t mwr_latched;
  uint16_t cr_latched;
  int32_t vertical_phase;
  int32_t horizontal_phase;
  int32_t line_event;
  int32_t vertical_count;
  int32_t horizontal_count;
  int32_t event_countdown;
  int32_t vblank_done;
  int32_t line_active;
  int32_t burst;
  uint16_t line_buffer[kLineBufferSize];
  uint16_t sprite_buffer[kLineBufferSize];
  int32_t output_index;
  int32_t sprite_count;
  int32_t overflow_pending;
  LineSprite line_sprites[kLineSpriteCapacity];
  VceState* vce;
  Console* console;
  VdcFrameLog* frame_log;
};

static_assert(std::is_standard_layout_v<VdcState> && std::is_trivially_copyable_v<VdcState>,
              "consoles are copied whole");

// ---- Registers, timing, DMA and interrupts (vdc.cpp) ----

// Clears the block and sets the power-on values, pointing it at the console's
// VCE (required: the VDC reads its dot clock and line position) and the
// console (may be null for a VDC driven on its own; then no IRQ1 is raised and
// a drain steps the access directly). frame_log is left null.
void vdc_reset(VdcState* vdc, VceState* vce, Console* console);

// Port = address & 3: 0 address register, 1 unused, 2 data low, 3 data high.
void vdc_write(VdcState* vdc, uint32_t port, uint8_t value);
uint8_t vdc_read(VdcState* vdc, uint32_t port);

// Moves a pending CPU VRAM read or write on by `clocks` master clocks in
// 3-clock slots.
void vdc_access_step(VdcState* vdc, int32_t clocks);
// Runs the console in 3-clock steps until no CPU access is pending.
void vdc_drain_access(VdcState* vdc);
bool vdc_slot_open(const VdcState* vdc);

void vdc_start_line(VdcState* vdc);
void vdc_end_line(VdcState* vdc);
void vdc_line_event(VdcState* vdc);
// The dot step: DMA, counters, phases and events, then the dot's pixel code.
uint16_t vdc_next_pixel(VdcState* vdc);
// Dots that can pass before the VDC needs a dot step of its own. Inline: it
// runs before every run of dots and at every video event.
inline int32_t vdc_bulk_dots(const VdcState* vdc) {
  if (vdc->sat_dma_remaining > 0 || vdc->vram_dma_remaining > 0) return 0;
  int32_t k = vdc->horizontal_count - 1;
  if (vdc->event_countdown > 0 && vdc->event_countdown - 1 < k) k = vdc->event_countdown - 1;
  return k > 0 ? k : 0;
}

// Sets status bits and raises IRQ1 (the caller has checked the enable).
void vdc_raise_status(VdcState* vdc, uint16_t bits);

// The VCE's line-end bookkeeping for the VDC, run by vce_run at every line end
// (with the VCE's new line not yet counted).
void vdc_vce_line_end(VdcState* vdc, int32_t lines_263);
// The VDC's vertical sync, forced by the VCE at its line 258 (259).
void vdc_force_vsync(VdcState* vdc);

// ---- Line output and frame log (vdc_lines.cpp) ----

// Up to n dots in one go into out; returns how many (0 when no run is open).
// A run's codes are all kBlackPixel or none is; the others are at most $1FF.
int32_t vdc_fetch_pixels(VdcState* vdc, int32_t n, uint16_t* out);
// The code of the current dot (the dot step's output rule).
uint16_t vdc_output_pixel(VdcState* vdc);
void vdc_eval_sprites(VdcState* vdc);
void vdc_record_line(VdcState* vdc);
void vdc_fetch_background(VdcState* vdc, int32_t w);
void vdc_fetch_sprite_line(VdcState* vdc, int32_t w);
void vdc_log_write(VdcState* vdc, uint16_t address, uint16_t value);
// Frame end hand-over: the main log is published and its spare emptied.
void vdc_frame_log_publish(VdcState* vdc);
