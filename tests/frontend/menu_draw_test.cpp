// The options menu's panels: the main panel's geometry pixel by pixel, every
// page and dialog as a PNG for a reviewer with a few named pixels, edge rows,
// small canvases that must not be written past, and the game font's glyphs.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console_setup.h"
#include "frontend/menu.h"
#include "frontend/menu_draw.h"
#include "frontend/menufont.h"
#include "frontend/menufont_glyphs.h"
#include "frontend/settings_values.h"
#include "tests/frontend/menufont_fixture.h"
#include "tests/support/png_file.h"

namespace {

constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kGuard = 0x12345678;

struct Canvas {
  int width, height;
  std::vector<uint32_t> pixels;
  Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, kClear) {}
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

DisplayModeList modes() {
  DisplayModeList list{};
  list.desktop = {1920, 1080, 60.0f};
  list.modes[list.count++] = {1920, 1080, 60.0f};
  return list;
}

struct Menu {
  DisplayModeList list = modes();
  MenuState state{};
  Menu() {
    const VolumeSettings volumes{100, 90, 100, 80, 100, 1};
    DisplaySettings display = settings_display_defaults();
    display.fullscreen = 0;
    menu_init(&state, &volumes, 0, 1, &kDefaultBindings, &display, &list);
  }
};

Canvas draw(const MenuState& menu, int w = 384, int h = 216, int phase = 1) {
  Canvas c(w, h);
  menu_draw(&menu, c.pixels.data(), w, h, w, phase);
  return c;
}

// The first lit pixel of a glyph cell, row by row.
bool first_lit(const Canvas& c, int x0, int y0, uint32_t colour, int* fx, int* fy) {
  for (int y = y0; y < y0 + 8; ++y) {
    for (int x = x0; x < x0 + 8; ++x) {
      if (c.at(x, y) == colour) {
        *fx = x;
        *fy = y;
        return true;
      }
    }
  }
  return false;
}

// The glyph's ink at (x, y) in colour, the rest of its cell black.
void expect_glyph(const Canvas& c, int x, int y, char ch, uint32_t colour) {
  uint8_t rows[8];
  menufont_find_glyph(ch, rows);
  for (int r = 0; r < 8; ++r) {
    for (int b = 0; b < 8; ++b) {
      const bool ink = rows[r] & (0x80 >> b);
      ASSERT_EQ(c.at(x + b, y + r), ink ? colour : kMenuBlack) << "'" << ch << "' at " << x + b << "," << y + r;
    }
  }
}

uint32_t hash(const Canvas& c) { return crc32(reinterpret_cast<const uint8_t*>(c.pixels.data()), c.pixels.size() * 4); }

std::string png_folder() {
  const std::string folder = std::string(QUILLRUN_BINARY_DIR) + "/menu_panels";
  std::filesystem::create_directories(folder);
  return folder;
}

class MenuDraw : public testing::Test {
 protected:
  void SetUp() override { menufont_reset_for_test(); }
  void TearDown() override {
    menufont_reset_for_test();
    menufont_set_digest_for_test(0, 0);
  }
};

TEST_F(MenuDraw, MainPanelGeometry) {
  Menu m;
  const Canvas c = draw(m.state);
  // The box (32,32)-(215,143), and nothing outside it.
  EXPECT_EQ(c.at(32, 32), kMenuBlack);
  EXPECT_EQ(c.at(215, 143), kMenuBlack);
  EXPECT_EQ(c.at(31, 32), kClear);
  EXPECT_EQ(c.at(216, 100), kClear);
  EXPECT_EQ(c.at(100, 144), kClear);
  EXPECT_EQ(c.at(100, 31), kClear);
  // The frame on row 33 and column 33 (and their far sides).
  for (int x = 33; x <= 214; ++x) EXPECT_EQ(c.at(x, 33), kMenuWhite) << x;
  for (int y = 33; y <= 142; ++y) EXPECT_EQ(c.at(33, y), kMenuWhite) << y;
  EXPECT_EQ(c.at(214, 100), kMenuWhite);
  EXPECT_EQ(c.at(100, 142), kMenuWhite);
  EXPECT_EQ(c.at(32, 33), kMenuBlack);
  // "OPTIONS" from (96,40), the rule on row 51 over columns 37..210.
  expect_glyph(c, 96, 40, 'O', kMenuWhite);
  expect_glyph(c, 96 + 6 * 8, 40, 'S', kMenuWhite);
  for (int x = 37; x <= 210; ++x) EXPECT_EQ(c.at(x, 51), kMenuWhite) << x;
  EXPECT_EQ(c.at(36, 51), kMenuBlack);
  EXPECT_EQ(c.at(211, 51), kMenuBlack);
  // Items from row 56, eight rows apart, labels at x + 24; "Quit game" apart on
  // row 112 with its rule on row 107.
  expect_glyph(c, 56, 56, 'R', kMenuWhite);
  expect_glyph(c, 56, 64, 'V', kMenuWhite);
  expect_glyph(c, 56, 96, 'G', kMenuWhite);
  expect_glyph(c, 56, 112, 'Q', kMenuWhite);
  for (int x = 37; x <= 210; ++x) EXPECT_EQ(c.at(x, 107), kMenuWhite) << x;
  for (int y = 104; y < 112; ++y) {
    if (y != 107) {
      EXPECT_EQ(c.at(60, y), kMenuBlack) << y;
    }
  }
  // The footer at (40,128) in dark grey.
  expect_glyph(c, 40, 128, 'E', kMenuDarkGrey);
  expect_glyph(c, 40 + 13 * 8, 128, 'E', kMenuDarkGrey);  // "ESC"
  // The cursor: first lit pixel at (42,56) with phase 1, none with phase 0.
  int fx = -1, fy = -1;
  ASSERT_TRUE(first_lit(c, 40, 56, kMenuWhite, &fx, &fy));
  EXPECT_EQ(fx, 42);
  EXPECT_EQ(fy, 56);
  const Canvas hidden = draw(m.state, 384, 216, 0);
  EXPECT_FALSE(first_lit(hidden, 40, 56, kMenuWhite, &fx, &fy));
  // A closed menu draws nothing.
  m.state.open = 0;
  const Canvas closed = draw(m.state);
  EXPECT_EQ(closed.pixels, std::vector<uint32_t>(closed.pixels.size(), kClear));
}

struct Golden {
  const char* name;
  void (*set)(MenuState*);
  int width, height;
  // A named pixel: where, and what it must be.
  int px, py;
  uint32_t colour;
  const char* why;
  // The canvas's CRC-32, taken once its PNG was looked at; a change to the
  // drawing shows here first (look at the new PNG before taking a new value).
  uint32_t hash;
};

void on_page(MenuState* m, MenuPage page, int main_cursor) {
  m->page = page;
  m->main_cursor = main_cursor;
  m->page_cursor = 0;
}

const Golden kGoldens[] = {
    {"main", [](MenuState*) {}, 384, 216, 40 + 8, 128, kMenuDarkGrey, "footer N of ENTER", 0xBFE41672u},
    {"video", [](MenuState* m) { on_page(m, kMenuVideo, 1); }, 384, 216, 72, 32, kMenuBlack,
     "second panel 40 to the right", 0x127740E2u},
    {"image", [](MenuState* m) { on_page(m, kMenuImage, 2); }, 384, 216, 73, 33, kMenuWhite, "second frame", 0xF20F3F22u},
    {"audio", [](MenuState* m) { on_page(m, kMenuAudio, 3); }, 384, 216, 71, 40, kMenuBlack,
     "first panel covered", 0x4FDC8AA3u},
    {"controls", [](MenuState* m) { on_page(m, kMenuControls, 4); }, 384, 216, 73, 40, kMenuWhite,
     "second frame", 0x2223BC25u},
    {"gameplay", [](MenuState* m) { on_page(m, kMenuGameplay, 5); }, 384, 216, 73, 40, kMenuWhite,
     "second frame", 0x2EF77414u},
    {"keyboard",
     [](MenuState* m) {
       on_page(m, kMenuKeyboard, 4);
     },
     384, 216, 113, 40, kMenuWhite, "third frame 80 to the right", 0x70298CAAu},
    {"controller_controller_footer",
     [](MenuState* m) {
       on_page(m, kMenuController, 4);
       m->last_input_controller = 1;
     },
     384, 216, 113, 40, kMenuWhite, "third frame", 0xC8350110u},
    {"keyboard_waiting",
     [](MenuState* m) {
       on_page(m, kMenuKeyboard, 4);
       m->waiting = 1;
     },
     384, 216, 113, 40, kMenuWhite, "third frame", 0x972A6FDCu},
    {"keyboard_refused",
     [](MenuState* m) {
       on_page(m, kMenuKeyboard, 4);
       m->binding_status = kBindingStatusRefused;
     },
     384, 216, 113, 40, kMenuWhite, "third frame", 0xD9A40636u},
    {"keyboard_swapped",
     [](MenuState* m) {
       on_page(m, kMenuKeyboard, 4);
       m->binding_status = kBindingStatusSwapped;
       m->swapped_with = 5;
     },
     384, 216, 113, 40, kMenuWhite, "third frame", 0xFED1D6EDu},
    {"quit_dialog",
     [](MenuState* m) {
       m->main_cursor = 6;
       m->quit_dialog_open = 1;
     },
     384, 216, 73, 40, kMenuWhite, "dialog frame", 0x74D1C132u},
    {"keep_dialog",
     [](MenuState* m) {
       on_page(m, kMenuVideo, 1);
       m->page_cursor = 5;
       m->keep_open = 1;
       m->keep_cursor = 1;
       m->keep_remaining_ms = 10000;
     },
     384, 216, 113, 40, kMenuWhite, "third frame", 0xBD12328Fu},
    {"video_on_a_frame", [](MenuState* m) { on_page(m, kMenuVideo, 1); }, 256, 242, 9, 49, kMenuWhite,
     "second frame 8 to the right", 0x6A67C9FFu},
};

TEST_F(MenuDraw, GoldenPanelsForAReviewer) {
  const std::string folder = png_folder();
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.name);
    Menu m;
    g.set(&m.state);
    std::snprintf(m.state.info_line, sizeof m.state.info_line, "Window 878x726 60 Hz");
    const Canvas c = draw(m.state, g.width, g.height);
    EXPECT_EQ(c.at(g.px, g.py), g.colour) << g.why;
    EXPECT_TRUE(png_write_argb(folder + "/" + g.name + ".png", c.pixels.data(), c.width, c.height));
    EXPECT_EQ(hash(c), g.hash) << std::hex << hash(c);
  }
}

// The title and note rows of the dialogs and the binding page, read back as
// the glyphs they must be.
TEST_F(MenuDraw, TitlesNotesAndValues) {
  MenuPanel panel;
  Menu m;
  m.state.page = kMenuKeyboard;
  m.state.binding_status = kBindingStatusSwapped;
  m.state.swapped_with = 5;
  menu_build_bindings_panel(&m.state, &panel);
  EXPECT_STREQ(panel.title, "Swapped with Cancel/Item");
  EXPECT_STREQ(panel.items[4].value, "X");
  EXPECT_STREQ(panel.items[0].value, "Up");
  EXPECT_STREQ(panel.items[7].value, "Enter");
  EXPECT_STREQ(panel.footer, "ENTER:CHANGE ESC:BACK");
  m.state.binding_status = 0;
  m.state.waiting = 1;
  m.state.page = kMenuController;
  m.state.last_input_controller = 1;
  menu_build_bindings_panel(&m.state, &panel);
  EXPECT_STREQ(panel.title, "Press a button");
  EXPECT_STREQ(panel.items[4].value, "A");
  EXPECT_STREQ(panel.items[8].value, "Modern");
  EXPECT_STREQ(panel.footer, "MENU:CANCEL");
  m.state.bindings.buttons[4] = SDL_GAMEPAD_BUTTON_GUIDE;
  menu_build_bindings_panel(&m.state, &panel);
  EXPECT_STREQ(panel.items[4].value, "?");
  EXPECT_STREQ(panel.items[8].value, "Custom");

  // Key names: the menu's own short names, SDL's cut to ten characters, "?" for none.
  char name[kMenuNameMax + 1];
  menu_key_name(SDL_SCANCODE_APPLICATION, name);  // "Application"
  EXPECT_STREQ(name, "Applicatio");
  menu_key_name(SDL_SCANCODE_RSHIFT, name);
  EXPECT_STREQ(name, "R Shift");
  menu_key_name(0, name);
  EXPECT_STREQ(name, "?");

  // The keep note: 10 s right after Apply, 1 s with 500 ms left, 0 past the end.
  for (const auto& [ms, text] : std::vector<std::pair<int, const char*>>{
           {10000, "Reverting in 10 s"}, {500, "Reverting in 1 s"}, {-20, "Reverting in 0 s"}}) {
    m.state.keep_remaining_ms = ms;
    menu_build_dialog_panel(&m.state, 1, &panel);
    EXPECT_STREQ(panel.items[0].label, text);
    EXPECT_EQ(panel.items[0].note, 1);
  }
  // A value index outside its list shows the first word; Off values are grey.
  m.state.applied.crt = 42;
  menu_build_settings_panel(&m.state, kMenuImage, &panel);
  EXPECT_STREQ(panel.items[2].value, "Off");
  EXPECT_EQ(panel.items[2].value_colour, kMenuGrey);
  EXPECT_STREQ(panel.items[1].value, "Sharp");
  EXPECT_EQ(panel.items[1].value_colour, kMenuYellow);
  // Apply is dimmed with nothing to apply.
  menu_build_settings_panel(&m.state, kMenuVideo, &panel);
  EXPECT_EQ(panel.items[5].label_colour, kMenuDarkGrey);
  m.state.pending.window_scale = m.state.applied.window_scale + 1;
  menu_build_settings_panel(&m.state, kMenuVideo, &panel);
  EXPECT_EQ(panel.items[5].label_colour, kMenuWhite);
}

TEST_F(MenuDraw, VideoBackRowAndAnEmptyInfoLine) {
  Menu m;
  on_page(&m.state, kMenuVideo, 1);
  m.state.page_cursor = 8;  // Back
  m.state.info_line[0] = '\0';
  const Canvas c = draw(m.state);
  // The VIDEO panel at x 72: items from row 56; the note is item 8 (row 120,
  // blank), Back item 9 stands apart at row 136.
  const int x = 72;
  int fx = -1, fy = -1;
  EXPECT_TRUE(first_lit(c, x + 8, 136, kMenuWhite, &fx, &fy));
  EXPECT_FALSE(first_lit(c, x + 8, 120, kMenuWhite, &fx, &fy));
  for (int y = 120; y < 128; ++y) {
    for (int px = x + 2; px < x + 29 * 8 - 2; ++px) ASSERT_EQ(c.at(px, y), kMenuBlack) << px << "," << y;
  }
}

TEST_F(MenuDraw, SmallCanvasesAreNeverWrittenPast) {
  const MenuPage pages[] = {kMenuMain,     kMenuVideo,    kMenuAudio, kMenuControls,
                            kMenuKeyboard, kMenuController, kMenuImage, kMenuGameplay};
  const std::pair<int, int> sizes[] = {{200, 120}, {100, 50}, {8, 8}};
  for (const auto& [w, h] : sizes) {
    for (MenuPage page : pages) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " page " + std::to_string(page));
      Menu m;
      on_page(&m.state, page, 1);
      m.state.keep_open = page == kMenuVideo;
      // The canvas sits inside a larger buffer whose guard must stay.
      const int stride = w + 16;
      std::vector<uint32_t> buffer(static_cast<size_t>(stride) * (h + 16), kGuard);
      uint32_t* origin = buffer.data() + 8 * stride + 8;
      for (int y = 0; y < h; ++y) std::fill(origin + y * stride, origin + y * stride + w, kClear);
      menu_draw(&m.state, origin, w, h, stride, 1);
      int drawn = 0;
      for (int y = -8; y < h + 8; ++y) {
        for (int x = -8; x < w + 8; ++x) {
          const uint32_t p = origin[y * stride + x];
          if (y < 0 || y >= h || x < 0 || x >= w) {
            ASSERT_EQ(p, kGuard) << x << "," << y;
          } else {
            drawn += p != kClear;
          }
        }
      }
      EXPECT_GT(drawn, 0);
    }
  }
}

TEST_F(MenuDraw, GameFontGlyphsAndCursor) {
  const MenuFontBlock block = menufont_fixture_block();
  menufont_set_digest_for_test(crc32(block.data(), block.size()), 1);
  ASSERT_EQ(menufont_accept(block.data()), 1);
  Canvas c(64, 8);
  MenuCanvas canvas{c.pixels.data(), 64, 8, 64};
  menu_draw_text(&canvas, 0, 0, "A9%", kMenuWhite);
  menu_draw_cursor(&canvas, 24, 0);
  auto rows_at = [&](int x0) {
    std::array<uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r) {
      for (int b = 0; b < 8; ++b) {
        if (c.at(x0 + b, r) == kMenuWhite) rows[r] |= static_cast<uint8_t>(0x80 >> b);
      }
    }
    return rows;
  };
  EXPECT_EQ(rows_at(0), menufont_fixture_rows(block, 12));  // "A" is tile 12
  EXPECT_EQ(rows_at(8), menufont_fixture_rows(block, 9));
  std::array<uint8_t, 8> percent{};
  std::memcpy(percent.data(), kPunctuationGlyphs[0].rows, 8);
  EXPECT_EQ(rows_at(16), percent);
  EXPECT_EQ(rows_at(24), menufont_fixture_rows(block, kMenuFontCursorTile));
}

}  // namespace
