// The enemy HP bars and reward popups drawn over the playfield: the small
// images they are made of, the sprite measure that places them, and the
// blend that puts them on a picture at any integer scale. The per-frame
// update that decides what is shown is enh_update (picture/enh_update.h).
#pragma once
#include <cstdint>

#include "game/enhancement_state.h"
#include "game/overlay_image.h"
#include "game/popup_slot.h"

constexpr uint32_t kEnhWhite = 0xFFFFFFFFu;
constexpr uint32_t kEnhGold = 0xFFFFB600u;     // popup gold text, the bar's fill
constexpr uint32_t kEnhBarRest = 0xFFB62400u;  // the bar's missing part
constexpr uint32_t kEnhOutline = 0xFF000000u;
constexpr int32_t kPopupLife = 75;      // frames a popup lives
constexpr int32_t kHpBarShown = 180;    // frames a bar stays after the last hit
constexpr int32_t kHpBarWidth = 20;
constexpr int32_t kHpBarHeight = 2;
constexpr int32_t kPopupLarge = 1;
constexpr int32_t kPopupSmall = 2;
// Kind masks of enh_blend_overlays: bit k for overlay kind k.
constexpr uint32_t kOverlayMaskBars = 1u << kOverlayHpBar;
constexpr uint32_t kOverlayMaskPopups = 1u << kOverlayPopup;
constexpr uint32_t kOverlayMaskAll = kOverlayMaskBars | kOverlayMaskPopups;

// Where the large popup text finds its 8 x 8 glyphs (the menu font's, set
// by the front end): 1 with the rows (bit 7 leftmost), 0 without a glyph.
// Without a source the large text has no glyphs.
using EnhGlyphFn = int (*)(int character, uint8_t rows[8]);
void enh_set_glyph_source(EnhGlyphFn find);

// The state with everything cleared but popups_squeezed, holding the two
// settings: what the preparation keeps while the enhancements do not run.
void enh_clear(EnhancementState* e, int32_t hp_bars, int32_t popup_mode);

// The popup image of a live popup: one or two lines, "+n EXP" in white and
// "+n GOLD" in gold, large (mode 1) with the 8 x 8 glyphs or small (mode 2)
// on one line with the 3 x 5 font; rising and fading with its age. The
// popup's x and y are console pixels of its anchor.
void enh_build_popup(OverlayImage* image, const PopupSlot* popup, int32_t mode);

// An HP bar of hp out of max_hp (max_hp above 0) at (x, y).
void enh_build_hp_bar(OverlayImage* image, int32_t object, int32_t x, int32_t y, int32_t hp, int32_t max_hp);

// The opaque rows and columns of one SAT entry's sprite, relative to its
// top-left, with the flips applied: 1 when it has an opaque pixel (top and
// left inclusive, bottom and right exclusive), else 0 with the outputs
// untouched. Pattern words past video memory read as 0.
int32_t enh_sprite_extent(const uint16_t* vram, const uint16_t sat_entry[4], int32_t* top, int32_t* bottom,
                          int32_t* left, int32_t* right);

// Text with the 8 x 8 glyphs, 8 pixels apart, outlined in black.
void enh_draw_outlined_text(OverlayImage* image, const char* text, int32_t x, int32_t y, uint32_t colour);
// Text with the 3 x 5 font, 4 pixels apart, outlined in black; a character
// without a glyph leaves a gap. Returns the width, 4 x length - 1 (0 when empty).
int32_t enh_draw_small_text(OverlayImage* image, const char* text, int32_t x, int32_t y, uint32_t colour);

// Blends the overlays whose kind is in kind_mask onto image at scale, each
// at scale x its position (pos_x/pos_y per overlay, or its own x and y when
// null) plus the origin, inside the playfield (console x 24..312, y 27..155
// at that scale plus the origin) and clip {x0, y0, x1, y1} (exclusive ends).
// Popups shrink to 3/4 while popups_squeezed is set at a scale that is a
// multiple of 4. A scale below 1 draws nothing.
void enh_blend_overlays(const EnhancementState* e, const double* pos_x, const double* pos_y, uint32_t* image,
                        int32_t stride, int32_t scale, int32_t origin_x, int32_t origin_y, const int32_t clip[4],
                        uint32_t kind_mask);
