// The options menu drawn in software into an ARGB canvas: each open level is
// a panel (a black box with a white frame, a centred title, a rule, rows of
// labels and values, an arrow cursor, a grey hint line), built afresh from
// the MenuState on the stack and drawn side by side, the newest on top.
#pragma once
#include <cstdint>

#include "frontend/menu_state.h"

struct MenuCanvas {
  uint32_t* pixels;  // 0xAARRGGBB
  int32_t width;
  int32_t height;
  int32_t stride;  // in pixels
};

constexpr int kMenuTextSize = 32;
constexpr int kMenuValueSize = 24;  // up to 23 characters
constexpr int kMenuPanelItems = 12;
constexpr int kMenuPageColumns = 29;
constexpr int kMenuMainColumns = 23;
constexpr int kMenuNameMax = 10;  // key and button names are cut to this

constexpr uint32_t kMenuBlack = 0xFF000000;
constexpr uint32_t kMenuWhite = 0xFFFFFFFF;
constexpr uint32_t kMenuYellow = 0xFFFFDB6D;
constexpr uint32_t kMenuGrey = 0xFFB6B6B6;
constexpr uint32_t kMenuDarkGrey = 0xFF929292;

// An arrow pointing right, rows top to bottom, bit 7 leftmost.
constexpr uint8_t kMenuCursorGlyph[8] = {0x20, 0x30, 0x38, 0x3C, 0x38, 0x30, 0x20, 0x00};

struct MenuItem {
  char label[kMenuTextSize];  // a note's text too
  char value[kMenuValueSize];  // empty: none
  uint32_t label_colour;
  uint32_t value_colour;
  int32_t note;  // a centred grey line without value and cursor
};

struct MenuPanel {
  char title[kMenuTextSize];
  MenuItem items[kMenuPanelItems];
  int32_t count;
  int32_t separated_last;  // the last item stands apart below a rule
  int32_t cursor;          // item index
  int32_t columns;         // width in character columns
  const char* footer;      // null: none
};

// Draws every open panel; nothing while the menu is closed. The caller clears
// the canvas. cursor_phase 1 shows the newest panel's cursor, 0 hides it.
void menu_draw(const MenuState* menu, uint32_t* pixels, int width, int height, int stride, int cursor_phase);

void menu_draw_panel(MenuCanvas* canvas, int x, int y, const MenuPanel* panel, int draw_cursor, int draw_footer);

// 8x8 glyphs, 8 pixels a character; a character without a glyph leaves its
// cell empty. Pixels outside the canvas are skipped.
void menu_draw_text(MenuCanvas* canvas, int x, int y, const char* text, uint32_t colour);

// The cursor in white: the game font's tile 39 once a game font is loaded,
// else the built-in arrow.
void menu_draw_cursor(MenuCanvas* canvas, int x, int y);

// Appends an item: "On" in yellow or "Off" in grey, the label in white.
void menu_add_toggle_item(MenuPanel* panel, const char* label, int on);

void menu_build_main_panel(const MenuState* menu, MenuPanel* panel);
// VIDEO, IMAGE, AUDIO, GAMEPLAY or CONTROLS.
void menu_build_settings_panel(const MenuState* menu, MenuPage page, MenuPanel* panel);
// KEYBOARD or CONTROLLER.
void menu_build_bindings_panel(const MenuState* menu, MenuPanel* panel);
// keep 1: the keep dialog, else the quit dialog.
void menu_build_dialog_panel(const MenuState* menu, int keep, MenuPanel* panel);

// The display name of a key or gamepad button, at most 10 characters.
void menu_key_name(int scancode, char out[kMenuNameMax + 1]);
void menu_button_name(int button, char out[kMenuNameMax + 1]);
