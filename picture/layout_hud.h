// The HUD's elements read from its capture and redrawn: the parse of the
// status bar's first cell row into items, the gauge runs, and the compact
// two-row arrangement drawn below a cropped view. Source pictures are console
// pictures source_width pixels wide at the canvas's source scale; positions
// in them are console pixels.
#pragma once
#include <cstdint>

#include "game/hud_capture.h"
#include "picture/hud_canvas.h"
#include "picture/hud_item.h"
#include "picture/hud_runs.h"

struct ViewLayout;

// The items of cell row 0, at most 6 (items holds 6); 0 without a valid
// capture.
int layout_parse_hud(const HudCapture* hud, HudItem* items);

// The capture's 24-bit value minus the number of the first item with label
// 260 when that number is smaller, else 0 (also without such an item).
int32_t layout_hud_counter_gap(const HudCapture* hud, const HudItem* items, int count);

// The first and last console column holding a non-zero pixel in cell row 0
// over cells first_cell..last_cell; with none, the cells' own first and last
// columns.
void layout_hud_run_extent(const HudCapture* hud, int32_t first_cell, int32_t last_cell, int32_t* first_px,
                           int32_t* last_px);

// Calls back for every framed gauge run of cell rows 1-4 (only with a valid
// capture).
void layout_scan_hud_runs(const HudCapture* hud, HudRunFn callback, void* context);

// A white line on the row just below the run's cells, and the run's inner
// columns set in the keep mask.
void layout_mark_hud_run(const HudRunMarker* marker, int32_t row, int32_t start, int32_t end);
void layout_mark_hud_run_cb(void* marker, int32_t row, int32_t start, int32_t end);

// Keeps the run while fewer than 2 are held.
void layout_collect_hud_run(HudRuns* runs, int32_t row, int32_t start, int32_t end);
void layout_collect_hud_run_cb(void* runs, int32_t row, int32_t start, int32_t end);

// Console rows 179-186 of columns x0..x1 drawn at (dest_x, dest_y): with a
// capture its non-zero pixels, without one the non-black ones, opaque.
// Returns the width, x1 - x0 + 1.
int32_t layout_copy_hud_tiles(const HudCanvas* canvas, const uint32_t* source, int32_t source_width, int32_t x0,
                              int32_t x1, int32_t dest_x, int32_t dest_y);

// A gauge of 8 rows and length columns at (dest_x, dest_y), framed in the
// source gauge's colour: filled from the source gauge stretched (fill < 0)
// or in the capture's two colours split at fill / maximum.
void layout_draw_hud_bar(const HudCanvas* canvas, const uint32_t* source, int32_t source_width,
                         const HudCapture* hud, const HudRun* run, int32_t dest_x, int32_t dest_y, int32_t length,
                         int32_t fill);

// The counter's heading: N, the two label cells at x0..x0 + 15, T, in the
// label's two colours. Returns 31.
int32_t layout_draw_hud_icons(const HudCanvas* canvas, const uint32_t* source, int32_t source_width, int32_t x0,
                              int32_t dest_x, int32_t dest_y);

// Text in the canvas's glyphs, 8 pixels per character, opaque.
void layout_draw_hud_text(const HudCanvas* canvas, const char* text, int32_t x, int32_t y, uint32_t colour);

// The HUD redrawn below a cropped view from the layout's capture; nothing
// without a valid one.
void layout_relayout_hud(const uint32_t* source, int32_t source_width, int32_t source_scale, const ViewLayout* layout,
                         uint32_t* out, int32_t out_scale);

// The Original mode's marks under the HUD's gauge runs, in its 320 x 213
// output.
void layout_mark_original_hud(const ViewLayout* layout, uint32_t* out, int32_t out_scale);
