/*
 * Turns a read-only MenuState into pixels in two passes: builder functions fill MenuPanel records
 * with text, colours and a cursor index, then menu_draw_panel paints those records into the
 * caller's canvas. menu_draw picks the chain of panels from the current page, builds the whole
 * chain first and paints it in order, so a later panel covers an earlier one. A builder has to
 * call begin before it adds items, because the panels start as uninitialised stack memory. Item
 * order must match the cursor values in MenuState, since a cursor is a plain index into the items.
 * Nothing here is kept from one frame to the next.
 */
#include "frontend/menu_draw.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

#include "frontend/menu.h"
#include "frontend/menufont.h"
#include "frontend/settings_values.h"

namespace {

constexpr int kGlyph = 8;
// Three panels then fit exactly: two steps of 40 plus a page panel of 232 make 312.
constexpr int kPanelStepWide = 40;      // the overlap step on a canvas of 312 pixels or more
constexpr int kNarrowCanvas = 232;      // a page panel's width: no overlap at or below
constexpr int kPanelsHeight = 144;      // the height the panels are centred for
constexpr int kItemsTop = 24;
constexpr int kTitleRow = 8;
constexpr int kRuleRow = 19;
constexpr int kRuleInset = 5;
constexpr int kLabelInset = 24;
constexpr int kCursorInset = 8;
// Height of a separated panel before its items are added: title area, the extra row for the rule,
// a blank row, the footer and a bottom margin.
constexpr int kBaseHeight = 56;
constexpr int kSeparatedRule = 3;

const char* const kFilterWords[2] = {"Sharp", "Smooth"};
const char* const kBrightnessWords[2] = {"Normal", "Bright"};
// Index 0 has to stay the off state, because add_word greys the first word for this list and for
// kRewardNames.
const char* const kCrtNames[8] = {"Off",  "Scanlines", "Lines+mask", "Slot mask",
                                  "Shadow mask", "Glow", "Glow+mask", "Glow+slot"};
const char* const kAspectNames[3] = {"TV", "Square", "Stretch"};
const char* const kCropNames[6] = {"Off", "Original", "Full", "Compact", "Wide", "Fill"};
const char* const kHudNames[15] = {"Black", "Charcoal", "Slate", "Midnight", "Navy",    "Indigo", "Plum",  "Wine",
                                   "Oxblood", "Leather", "Walnut", "Petrol", "Deepsea", "Pine",   "Shadow"};
const char* const kRewardNames[3] = {"Off", "Large", "Small"};
// Also used in the "Swapped with" title: the longest name gives 26 characters, which fits both the
// title buffer and the 29 columns of the panel.
const char* const kActionNames[kBindingActions] = {"Up",          "Down",     "Left",    "Right",
                                                   "Confirm/Magic", "Cancel/Item", "Commands", "Start"};
// Indexed by SDL_GamepadButton, so the order must follow SDL's enum. The "?" holds the place of
// the guide button.
const char* const kButtonNames[21] = {"A",        "B",        "X",        "Y",        "View",     "?",       "Menu",
                                      "L stick",  "R stick",  "LB",       "RB",       "Pad Up",   "Pad Down", "Pad Left",
                                      "Pad Right", "Share",   "Paddle 1", "Paddle 2", "Paddle 3", "Paddle 4", "Touchpad"};

int text_width(const char* text) { return static_cast<int>(std::strlen(text)) * kGlyph; }

// Every write goes through here: a canvas narrower or shorter than a panel
// (a cropped view, a small window) is never written past its edges.
void put(MenuCanvas* c, int x, int y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= c->width || y >= c->height) return;
  // The index is widened before the multiplication so a large canvas can't overflow int. Rows are
  // stride pixels apart, which may be more than width.
  c->pixels[static_cast<size_t>(y) * c->stride + x] = colour;
}

// Clips its corners once and then writes the rows directly. A rectangle wholly outside the canvas
// ends up with a start beyond its end, so the loops don't run.
void fill(MenuCanvas* c, int x0, int y0, int x1, int y1, uint32_t colour) {  // inclusive
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 >= c->width) x1 = c->width - 1;
  if (y1 >= c->height) y1 = c->height - 1;
  for (int y = y0; y <= y1; ++y) {
    uint32_t* row = c->pixels + static_cast<size_t>(y) * c->stride;
    for (int x = x0; x <= x1; ++x) row[x] = colour;
  }
}

// Only set bits are painted, so the background shows through the rest of the cell. The highest bit
// is the leftmost pixel: a row of 0x20 paints just x + 2.
void draw_rows(MenuCanvas* c, int x, int y, const uint8_t rows[8], uint32_t colour) {
  for (int r = 0; r < 8; ++r) {
    for (int b = 0; b < 8; ++b) {
      if (rows[r] & (0x80 >> b)) put(c, x + b, y + r, colour);
    }
  }
}

// Returns null once the panel holds kMenuPanelItems items, and the item is dropped; a caller that
// changes the returned item must test for that. Texts too long for their buffers are cut, and a
// null value is stored as an empty one.
MenuItem* add_item(MenuPanel* panel, const char* label, const char* value, uint32_t value_colour) {
  if (panel->count >= kMenuPanelItems) return nullptr;
  MenuItem* item = &panel->items[panel->count++];
  std::snprintf(item->label, sizeof item->label, "%s", label);
  std::snprintf(item->value, sizeof item->value, "%s", value != nullptr ? value : "");
  item->label_colour = kMenuWhite;
  item->value_colour = value_colour;
  item->note = 0;
  return item;
}

// A note takes an item index like any other row, so builders that use one must shift their cursor
// past it.
void add_note(MenuPanel* panel, const char* text) {
  MenuItem* item = add_item(panel, text, nullptr, kMenuDarkGrey);
  if (item == nullptr) return;
  item->label_colour = kMenuDarkGrey;
  item->note = 1;
}

// A value from a list of words; an index outside it shows the first word.
void add_word(MenuPanel* panel, const char* label, const char* const* words, int count, int index,
              bool first_means_off = false) {
  // The grey colour follows the corrected index, so an effect number of 9 in a list of 8 shows a
  // grey "Off" just as 0 does.
  const int at = index >= 0 && index < count ? index : 0;
  add_item(panel, label, words[at], first_means_off && at == 0 ? kMenuGrey : kMenuYellow);
}

// The format must consume exactly one int. With "%d%%", a value of 80 becomes "80%".
void add_number(MenuPanel* panel, const char* label, const char* format, int value) {
  char text[kMenuValueSize];
  std::snprintf(text, sizeof text, format, value);
  add_item(panel, label, text, kMenuYellow);
}

// Clears the whole panel, including the count, cursor and footer, so these may only be set
// afterwards. The title must not point into the panel itself, as it is read after the clearing.
void begin(MenuPanel* panel, const char* title, int columns, bool separated) {
  std::memset(panel, 0, sizeof *panel);
  std::snprintf(panel->title, sizeof panel->title, "%s", title);
  panel->columns = columns;
  panel->separated_last = separated ? 1 : 0;
}

// The panel keeps only this pointer, which stays valid because both hints are string literals.
const char* select_footer(const MenuState* menu) {
  return menu->last_input_controller ? "A:SELECT B:BACK" : "ENTER:SELECT ESC:BACK";
}

// Display mode rows show the pending values, which wait for Apply; the two smoothing rows show the
// values in force.
void build_video(const MenuState* menu, MenuPanel* panel) {
  const DisplaySettings& p = menu->pending;
  const DisplaySettings& a = menu->applied;
  menu_add_toggle_item(panel, "Fullscreen", p.fullscreen);
  char text[kMenuValueSize];
  // Only a pair of zeros means the desktop size; a single zero would be printed as a number.
  if (p.width == 0 && p.height == 0) {
    std::snprintf(text, sizeof text, "Desktop");
  } else {
    std::snprintf(text, sizeof text, "%dx%d", p.width, p.height);
  }
  add_item(panel, "Resolution", text, kMenuYellow);
  if (p.refresh_rate == 0) {
    add_item(panel, "Refresh rate", "Auto", kMenuYellow);
  } else {
    add_number(panel, "Refresh rate", "%d Hz", p.refresh_rate);
  }
  menu_add_toggle_item(panel, "V-Sync", p.vsync);
  add_number(panel, "Window size", "%dx", p.window_scale);
  MenuItem* apply = add_item(panel, "Apply", nullptr, kMenuYellow);
  // Nothing to apply: the label is dimmed.
  if (apply != nullptr && !menu_video_differs(&p, &a)) apply->label_colour = kMenuDarkGrey;
  menu_add_toggle_item(panel, "Smooth motion", a.smooth_motion);
  menu_add_toggle_item(panel, "Smooth fades", a.smooth_fades);
  // The note is added even when the info line is empty, so the items are always numbered the same:
  // the note is 8 and Back is 9, which a page_cursor of 8 has to reach.
  add_note(panel, menu->info_line);
  add_item(panel, "Back", nullptr, kMenuYellow);
  // The note takes an item slot: on Back the cursor is one item lower.
  panel->cursor = menu->page_cursor >= 8 ? menu->page_cursor + 1 : menu->page_cursor;
}

// There is no note on this page, so page_cursor is the item index unchanged, from 0 for the first
// row to 8 for Back.
void build_image(const MenuState* menu, MenuPanel* panel) {
  const DisplaySettings& a = menu->applied;
  menu_add_toggle_item(panel, "Integer scale", a.integer_scale);
  add_word(panel, "Filter", kFilterWords, 2, a.filter);
  add_word(panel, "CRT effect", kCrtNames, 8, a.crt, true);
  add_word(panel, "CRT brightness", kBrightnessWords, 2, a.crt_brightness);
  add_word(panel, "Pixel aspect", kAspectNames, 3, a.aspect);
  add_word(panel, "Crop border", kCropNames, 6, a.crop);
  add_word(panel, "HUD background", kHudNames, 15, a.hud_background);
  menu_add_toggle_item(panel, "Visual equipment", a.visual_equipment);
  add_item(panel, "Back", nullptr, kMenuYellow);
}

void build_audio(const MenuState* menu, MenuPanel* panel) {
  const VolumeSettings& v = menu->volumes;
  add_number(panel, "CD music", "%d%%", v.cd_music);
  add_number(panel, "Chip music", "%d%%", v.chip_music);
  add_number(panel, "Effects", "%d%%", v.effects);
  add_number(panel, "Voices", "%d%%", v.voices);
  add_number(panel, "Master", "%d%%", v.master);
  menu_add_toggle_item(panel, "Chip filter", v.chip_filter);
  add_item(panel, "Back", nullptr, kMenuYellow);
}

// The first two switches are fields of MenuState itself; the other three belong to the applied
// display settings.
void build_gameplay(const MenuState* menu, MenuPanel* panel) {
  menu_add_toggle_item(panel, "Skip intro", menu->intro_to_menu);
  menu_add_toggle_item(panel, "Pause in background", menu->pause_in_background);
  menu_add_toggle_item(panel, "Enemy HP bars", menu->applied.enemy_hp_bars);
  add_word(panel, "Reward popups", kRewardNames, 3, menu->applied.reward_popups, true);
  menu_add_toggle_item(panel, "Instant dialog", menu->applied.instant_dialog);
  add_item(panel, "Back", nullptr, kMenuYellow);
}

void build_controls(MenuPanel* panel) {
  add_item(panel, "Keyboard", nullptr, kMenuYellow);
  add_item(panel, "Controller", nullptr, kMenuYellow);
  add_item(panel, "Back", nullptr, kMenuYellow);
}

}  // namespace

void menu_draw_text(MenuCanvas* canvas, int x, int y, const char* text, uint32_t colour) {
  for (const char* c = text; *c != '\0'; ++c, x += kGlyph) {
    uint8_t rows[8];
    // The cast keeps bytes above 127 from turning negative where char is signed. The lookup folds
    // a to z into capitals, so mixed-case labels appear in upper case.
    if (menufont_find_glyph(static_cast<unsigned char>(*c), rows)) draw_rows(canvas, x, y, rows, colour);
  }
}

void menu_draw_cursor(MenuCanvas* canvas, int x, int y) {
  uint8_t rows[8];
  // Until a game font is loaded the lookup fills rows with zeros, which would draw an invisible
  // cursor; the copy replaces them.
  if (!menufont_cursor_rows(rows)) std::memcpy(rows, kMenuCursorGlyph, sizeof rows);
  draw_rows(canvas, x, y, rows, kMenuWhite);
}

void menu_add_toggle_item(MenuPanel* panel, const char* label, int on) {
  add_item(panel, label, on ? "On" : "Off", on ? kMenuYellow : kMenuGrey);
}

void menu_key_name(int scancode, char out[kMenuNameMax + 1]) {
  const char* name = nullptr;
  // These keys get short names of their own because several of SDL's are longer than the limit:
  // "Keypad Enter" would be cut to "Keypad Ent".
  switch (scancode) {
    case SDL_SCANCODE_RETURN: name = "Enter"; break;
    case SDL_SCANCODE_BACKSPACE: name = "Backspace"; break;
    case SDL_SCANCODE_KP_ENTER: name = "Pad Enter"; break;
    case SDL_SCANCODE_LCTRL: name = "L Ctrl"; break;
    case SDL_SCANCODE_RCTRL: name = "R Ctrl"; break;
    case SDL_SCANCODE_LSHIFT: name = "L Shift"; break;
    case SDL_SCANCODE_RSHIFT: name = "R Shift"; break;
    case SDL_SCANCODE_LALT: name = "L Alt"; break;
    case SDL_SCANCODE_RALT: name = "R Alt"; break;
    default:
      // The range is tested before the cast, so a corrupt or unbound code never reaches SDL as an
      // enum value.
      name = scancode >= 0 && scancode < SDL_SCANCODE_COUNT ? SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode))
                                                             : nullptr;
      break;
  }
  // SDL returns an empty string for a scancode without a name, so both that and a code out of
  // range end as "?".
  if (name == nullptr || name[0] == '\0') name = "?";
  std::snprintf(out, kMenuNameMax + 1, "%s", name);
}

void menu_button_name(int button, char out[kMenuNameMax + 1]) {
  // The range test also catches SDL's invalid button, -1, before it can index the table.
  const char* name = button >= 0 && button < 21 && button != SDL_GAMEPAD_BUTTON_GUIDE ? kButtonNames[button] : "?";
  std::snprintf(out, kMenuNameMax + 1, "%s", name);
}

void menu_build_main_panel(const MenuState* menu, MenuPanel* panel) {
  begin(panel, "OPTIONS", kMenuMainColumns, true);
  // The order must match main_cursor, 0 for Resume to 6 for Quit game.
  for (const char* label : {"Resume", "Video", "Image", "Audio", "Controls", "Gameplay", "Quit game"}) {
    add_item(panel, label, nullptr, kMenuYellow);
  }
  panel->cursor = menu->main_cursor;
  panel->footer = select_footer(menu);
}

void menu_build_settings_panel(const MenuState* menu, MenuPage page, MenuPanel* panel) {
  const char* title = page == kMenuVideo      ? "VIDEO"
                      : page == kMenuImage    ? "IMAGE"
                      : page == kMenuAudio    ? "AUDIO"
                      : page == kMenuGameplay ? "GAMEPLAY"
                                              : "CONTROLS";
  begin(panel, title, kMenuPageColumns, true);
  // Set before the page is built, because build_video replaces it with an index that allows for
  // its note.
  panel->cursor = menu->page_cursor;
  switch (page) {
    case kMenuVideo:
      build_video(menu, panel);
      break;
    case kMenuImage:
      build_image(menu, panel);
      break;
    case kMenuAudio:
      build_audio(menu, panel);
      break;
    case kMenuGameplay:
      build_gameplay(menu, panel);
      break;
    // Any page without a case of its own is built as CONTROLS, in line with the title chosen
    // above.
    default:
      build_controls(panel);
      break;
  }
  panel->footer = select_footer(menu);
}

void menu_build_bindings_panel(const MenuState* menu, MenuPanel* panel) {
  const bool keyboard = menu->page == kMenuKeyboard;
  char title[kMenuTextSize];
  // The result of the last capture takes precedence over the prompt, and the prompt over the page
  // name. If the swapped action is out of range, the title falls through to the later choices
  // instead of indexing the names.
  if (menu->binding_status == kBindingStatusSwapped && menu->swapped_with >= 0 &&
      menu->swapped_with < kBindingActions) {
    std::snprintf(title, sizeof title, "Swapped with %s", kActionNames[menu->swapped_with]);
  } else if (menu->binding_status == kBindingStatusRefused) {
    std::snprintf(title, sizeof title, "Not allowed");
  } else if (menu->waiting) {
    std::snprintf(title, sizeof title, keyboard ? "Press a key" : "Press a button");
  } else {
    std::snprintf(title, sizeof title, keyboard ? "KEYBOARD" : "CONTROLLER");
  }
  begin(panel, title, kMenuPageColumns, true);
  // Rows follow the action numbers, so page_cursor equals the action for these rows; the next
  // index is Defaults or Layout, and the last is Back.
  for (int a = 0; a < kBindingActions; ++a) {
    char name[kMenuNameMax + 1];
    if (keyboard) {
      menu_key_name(menu->bindings.keys[a], name);
    } else {
      menu_button_name(menu->bindings.buttons[a], name);
    }
    add_item(panel, kActionNames[a], name, kMenuYellow);
  }
  if (keyboard) {
    add_item(panel, "Defaults", nullptr, kMenuYellow);
  } else {
    const int32_t* b = menu->bindings.buttons;
    const size_t size = sizeof(int32_t) * kBindingActions;
    // A layout is recognised by comparing the whole button array, so a single changed button makes
    // it "Custom".
    const char* layout = std::memcmp(b, kMenuModernButtons, size) == 0     ? "Modern"
                         : std::memcmp(b, kMenuOriginalButtons, size) == 0 ? "Original"
                                                                           : "Custom";
    add_item(panel, "Layout", layout, kMenuYellow);
  }
  add_item(panel, "Back", nullptr, kMenuYellow);
  panel->cursor = menu->page_cursor;
  const bool controller = menu->last_input_controller != 0;
  // The hint follows the device last used, not the page: waiting for a key on the keyboard page
  // can still show the controller's cancel hint.
  if (menu->waiting) {
    panel->footer = controller ? "MENU:CANCEL" : "ESC:CANCEL";
  } else {
    panel->footer = controller ? "A:CHANGE B:BACK" : "ENTER:CHANGE ESC:BACK";
  }
}

void menu_build_dialog_panel(const MenuState* menu, int keep, MenuPanel* panel) {
  if (keep) {
    begin(panel, "KEEP THESE SETTINGS?", kMenuMainColumns, false);
    // Whole seconds left, rounded up; never below 0.
    const int32_t ms = menu->keep_remaining_ms;
    char note[kMenuTextSize];
    // 10000 ms gives 10999 / 1000 = 10, and 1 ms still gives 1, so 0 appears only when the time is
    // up.
    std::snprintf(note, sizeof note, "Reverting in %d s", ms > 0 ? (ms + 999) / 1000 : 0);
    add_note(panel, note);
    add_item(panel, "Yes", nullptr, kMenuYellow);
    add_item(panel, "No", nullptr, kMenuYellow);
    // The note is item 0, so Yes is 1 and No is 2. Any keep_cursor other than 1 points at No.
    panel->cursor = menu->keep_cursor == 1 ? 1 : 2;
  } else {
    begin(panel, "QUIT THE GAME?", kMenuMainColumns, false);
    add_note(panel, "Are you sure?");
    add_item(panel, "No", nullptr, kMenuYellow);
    add_item(panel, "Yes", nullptr, kMenuYellow);
    // The answers stand in the opposite order here, No at 1 and Yes at 2, so the mapping is
    // reversed as well; again anything but 1 means No.
    panel->cursor = menu->quit_cursor == 1 ? 2 : 1;
  }
  panel->footer = select_footer(menu);
}

void menu_draw_panel(MenuCanvas* canvas, int x, int y, const MenuPanel* panel, int draw_cursor, int draw_footer) {
  const int w = panel->columns * kGlyph;
  // A panel that would run off the right edge is moved left until it fits. If it is wider than the
  // canvas it starts at 0 and its right side is clipped.
  if (x + w > canvas->width) x = canvas->width - w;
  if (x < 0) x = 0;
  // The seven items of the main panel give 56 + 56 = 112 pixels. Without a separated last item the
  // rule's row is not needed, so 8 pixels are taken off.
  const int h = kBaseHeight + kGlyph * panel->count - (panel->separated_last ? 0 : kGlyph);
  // The black box reaches one pixel beyond the white frame on all sides, which sets the frame off
  // from a panel underneath.
  fill(canvas, x, y, x + w - 1, y + h - 1, kMenuBlack);
  fill(canvas, x + 1, y + 1, x + w - 2, y + 1, kMenuWhite);
  fill(canvas, x + 1, y + h - 2, x + w - 2, y + h - 2, kMenuWhite);
  fill(canvas, x + 1, y + 1, x + 1, y + h - 2, kMenuWhite);
  fill(canvas, x + w - 2, y + 1, x + w - 2, y + h - 2, kMenuWhite);
  menu_draw_text(canvas, x + (w - text_width(panel->title)) / 2, y + kTitleRow, panel->title, kMenuWhite);
  fill(canvas, x + kRuleInset, y + kRuleRow, x + w - 1 - kRuleInset, y + kRuleRow, kMenuWhite);
  int row = y + kItemsTop;
  for (int i = 0; i < panel->count; ++i, row += kGlyph) {
    const MenuItem& item = panel->items[i];
    // The last item moves down one row and the rule goes into the gap. In the main panel the gap
    // begins at 24 + 6 * 8 = 72, so the rule is at 75 and "Quit game" at 80.
    if (panel->separated_last && i == panel->count - 1) {
      fill(canvas, x + kRuleInset, row + kSeparatedRule, x + w - 1 - kRuleInset, row + kSeparatedRule, kMenuWhite);
      row += kGlyph;
    }
    if (item.note) {
      menu_draw_text(canvas, x + (w - text_width(item.label)) / 2, row, item.label, kMenuDarkGrey);
      // The loop header still advances the row, so the next item is drawn below the note.
      continue;
    }
    menu_draw_text(canvas, x + kLabelInset, row, item.label, item.label_colour);
    if (item.value[0] != '\0') {
      // Values are right-aligned with one empty cell before the panel's edge: "On" in a 232 pixel
      // panel starts at 232 - 8 - 16 = 208.
      menu_draw_text(canvas, x + w - kGlyph - text_width(item.value), row, item.value, item.value_colour);
    }
    if (draw_cursor && i == panel->cursor) menu_draw_cursor(canvas, x + kCursorInset, row);
  }
  if (draw_footer && panel->footer != nullptr) {
    // The loop has left row just below the last item, so this leaves one blank row above the hint.
    // It relies on the same row count as the height calculation.
    menu_draw_text(canvas, x + (w - text_width(panel->footer)) / 2, row + kGlyph, panel->footer, kMenuDarkGrey);
  }
}

void menu_draw(const MenuState* menu, uint32_t* pixels, int width, int height, int stride, int cursor_phase) {
  if (!menu->open || pixels == nullptr || width <= 0 || height <= 0) return;
  MenuCanvas canvas{pixels, width, height, stride};
  int d = 0;
  if (width >= 312) {
    d = kPanelStepWide;
  } else if (width > kNarrowCanvas) {
    // Dividing by 16 before multiplying by 8 halves the spare width and rounds it down to whole
    // glyph cells: a width of 256 leaves 24 spare and gives a step of 8.
    d = (width - kNarrowCanvas) / 16 * 8;
  }
  // Room is reserved for three panels even when fewer are open, so the main panel doesn't move as
  // pages open and close. A height of 240 puts the top at 96 / 16 * 8 = 48.
  int x = (width - 2 * d - kNarrowCanvas) / 16 * 8;
  int y = (height - kPanelsHeight) / 16 * 8;
  if (x < 0) x = 0;
  if (y < 0) y = 0;

  // Three are enough: the longest chains are main, settings page and keep dialog, or main,
  // CONTROLS and a binding page.
  MenuPanel panels[3];
  int count = 0;
  menu_build_main_panel(menu, &panels[count++]);
  if (menu->page == kMenuMain) {
    if (menu->quit_dialog_open) menu_build_dialog_panel(menu, 0, &panels[count++]);
  } else if (menu->page == kMenuKeyboard || menu->page == kMenuController) {
    // On a binding page page_cursor belongs to that page, so the CONTROLS panel behind it is built
    // from a copy whose cursor marks the entry that was opened.
    MenuState controls = *menu;
    controls.page_cursor = menu->page == kMenuKeyboard ? 0 : 1;
    menu_build_settings_panel(&controls, kMenuControls, &panels[count++]);
    menu_build_bindings_panel(menu, &panels[count++]);
  } else {
    menu_build_settings_panel(menu, menu->page, &panels[count++]);
    if (menu->keep_open) menu_build_dialog_panel(menu, 1, &panels[count++]);
  }
  for (int i = 0; i < count; ++i) {
    const bool newest = i == count - 1;
    // Only the newest panel's cursor can blink. Those behind it stay lit to show the path taken,
    // and while a binding is captured the newest one stays lit too.
    const bool cursor = !newest || cursor_phase == 1 || menu->waiting;
    menu_draw_panel(&canvas, x + i * d, y, &panels[i], cursor ? 1 : 0, newest ? 1 : 0);
  }
}
