/*
 * Follows the game's text windows by watching the guest program counter reach known addresses.
 * Each matching hook opens, advances or closes a record in game_window_tracker, which
 * gamewin_update_at_publish then corrects from work RAM. gamewin_snapshot copies the records out
 * and turns them into the next publication's previous ones, so the correction has to run before it
 * to count in the same frame. The raster split is recorded apart from this, in window_split, from
 * its start hook until window_split_take empties it.
 */
#include "game/game_window_tracker.h"

#include <cstring>

#include "console/console.h"
#include "game/game_ram.h"
#include "game/hook_dispatch.h"

GameWindowTracker game_window_tracker;
WindowSplit window_split = kWindowSplitEmpty;
// Set by the split's start hook; until then update and end hooks are ignored.
int32_t window_split_started = 0;

namespace {

// Work RAM the window routines keep (bank $F8).
constexpr uint16_t kRamWindowCount = 0x203E;   // the game's count of windows
// The second of these bytes, y, shares its address with the row being drawn, so it can be read as
// y only where the game has the parameters in place.
constexpr uint16_t kRamWindowParams = 0x203F;  // x, y, width, height, attribute
constexpr uint16_t kRamWindowRow = 0x2040;     // also the row being drawn
constexpr uint16_t kRamScrollX = 0x2C37;       // word
constexpr uint16_t kRamScrollY = 0x2C39;       // byte
constexpr uint16_t kRamListLength = 0x33C6;    // the game's list: its byte length, then 5-byte entries
constexpr uint16_t kRamList = 0x33C7;
// The split's values.
constexpr uint16_t kRamSplitScroll = 0x2C2F;  // word
constexpr uint16_t kRamSplitByte = 0x2C31;
constexpr uint16_t kRamSplitFlags = 0x2082;  // bit 6: the update's scroll is 0
constexpr uint16_t kRamHudScrollX = 0x220E;  // words, at the end
constexpr uint16_t kRamHudScrollY = 0x2212;
constexpr uint16_t kRamCrLow = 0x20F3;

// The first two are compared with MPR 3, which maps $6000-$7FFF, and kBankSplit with MPR 2, which
// maps $4000-$5FFF.
constexpr uint8_t kBankWindows = 0x81;
constexpr uint8_t kBankGridOff = 0x82;
constexpr uint8_t kBankSplit = 0x80;
constexpr int32_t kRasterOffset = 14;  // VCE line of raster line 0
constexpr int32_t kRasterLines = 242;

// Entries of the installed tables, one per hooked action. They may be dereferenced only while
// hooks_on is true.
struct WindowHooks {
  const GuestHook* grid_off;
  const GuestHook* grid_off_long;
  const GuestHook* open;
  const GuestHook* opening_step;
  const GuestHook* opened;
  const GuestHook* close_start;
  const GuestHook* closing_step;
  const GuestHook* closed;
  const GuestHook* split_end;
  const GuestHook* split_start;
  const GuestHook* split_update;
};

WindowHooks hooks;
bool hooks_on = false;


// The raster line for the records: 0 outside the picture's lines.
uint8_t record_line(const Console* c) {
  const int32_t line = c->vce.line - kRasterOffset;
  return line >= 0 && line < kRasterLines ? static_cast<uint8_t>(line) : 0;
}
// The raster line for the split: -1 outside the picture's lines.
int16_t split_line(const Console* c) {
  const int32_t line = c->vce.line - kRasterOffset;
  return line >= 0 && line < kRasterLines ? static_cast<int16_t>(line) : -1;
}

// Places the window in the map from the current scroll: x 60 with a scroll of 40 pixels gives (60
// + 5) & 63 = 1.
void set_cells(GameWindowRecord* r, const Console* c) {
  r->cell_x = static_cast<uint8_t>((r->x + game_ram_word(c, kRamScrollX) / 8) & 63);
  r->cell_y = static_cast<uint8_t>((r->y + game_ram_byte(c, kRamScrollY) / 8) & 31);
}

bool same_parameters(const GameWindowRecord& r, const uint8_t p[5]) {
  return r.x == p[0] && r.y == p[1] && r.width == p[2] && r.height == p[3] && r.attribute == p[4];
}

GameWindowRecord* newest(GameWindowTracker* t) { return t->count > 0 ? &t->open[t->count - 1] : nullptr; }

// The newest record in the given state, or null.
GameWindowRecord* newest_in(GameWindowTracker* t, uint8_t state) {
  // Records are kept oldest first, so the search runs from the end.
  for (int32_t i = t->count - 1; i >= 0; --i) {
    if (t->open[i].state == state) return &t->open[i];
  }
  return nullptr;
}

void window_open(GameWindowTracker* t, const Console* c) {
  // The game's count at the first open is the baseline; gamewin_update_at_publish compares only
  // what was added to it.
  if (t->count == 0) t->first_open_count = game_ram_byte(c, kRamWindowCount);
  // With five records already held, a further window is not followed.
  if (t->count >= kGameWindowMax) return;
  GameWindowRecord& r = t->open[t->count++];
  std::memset(&r, 0, sizeof r);
  r.x = game_ram_byte(c, kRamWindowParams);
  r.y = game_ram_byte(c, kRamWindowParams + 1);
  r.width = game_ram_byte(c, kRamWindowParams + 2);
  r.height = game_ram_byte(c, kRamWindowParams + 3);
  r.attribute = game_ram_byte(c, kRamWindowParams + 4);
  set_cells(&r, c);
  r.state = kWindowOpening;
  // No row is visible yet; an opening step, the opened hook or the publish update widens the
  // range.
  r.top = r.bottom = r.y;
  r.change_line = r.edge_line = record_line(c);
}

void window_close_start(GameWindowTracker* t, const Console* c) {
  uint8_t p[5];
  for (int k = 0; k < 5; ++k) p[k] = game_ram_byte(c, static_cast<uint16_t>(kRamWindowParams + k));
  for (int32_t i = t->count - 1; i >= 0; --i) {
    GameWindowRecord& r = t->open[i];
    // Only a fully open window can start to close. Of two with equal parameters the newest is
    // taken, and without a match nothing changes.
    if (r.state == kWindowOpen && same_parameters(r, p)) {
      r.state = kWindowClosing;
      // Until a closing step runs, the publish update moves the top edge from the row byte.
      r.moved = 0;
      r.edge_line = record_line(c);
      return;
    }
  }
}

void window_closed(GameWindowTracker* t, const Console* c) {
  GameWindowRecord* r = newest_in(t, kWindowClosing);
  if (r == nullptr) return;
  // When the closed list is full only the copy is dropped; the record still leaves the open list.
  if (t->closed_count < kGameWindowMax) {
    GameWindowRecord& copy = t->closed[t->closed_count++];
    copy = *r;
    // If no closing step ran, the rows vanish at this very line, so it becomes the change line.
    if (!copy.moved) copy.change_line = record_line(c);
  }
  const int32_t at = static_cast<int32_t>(r - t->open);
  // Shifting instead of swapping keeps the opening order, which the check against the game's list
  // relies on.
  for (int32_t i = at; i + 1 < t->count; ++i) t->open[i] = t->open[i + 1];
  --t->count;
}

// Applies one matched hook to the records. Opening actions touch only the newest record and
// closing ones only the newest closing record; a step that finds no record in the right state does
// nothing.
void window_action(GameWindowTracker* t, const Console* c, int32_t action) {
  GameWindowRecord* r;
  switch (action) {
    case kWindowHookOpen:
      window_open(t, c);
      break;
    case kWindowHookOpeningStep:
      r = newest(t);
      if (r != nullptr && r->state == kWindowOpening) {
        // One step shows the full height at once, and moved stops the publish update from
        // replacing it with the row byte.
        r->bottom = static_cast<uint8_t>(r->y + r->height);
        r->moved = 1;
        r->change_line = record_line(c);
      }
      break;
    case kWindowHookOpened:
      r = newest(t);
      if (r != nullptr && r->state == kWindowOpening) {
        r->top = r->y;
        r->bottom = static_cast<uint8_t>(r->y + r->height);
        r->state = kWindowOpen;
      }
      break;
    case kWindowHookCloseStart:
      window_close_start(t, c);
      break;
    case kWindowHookClosingStep:
      r = newest_in(t, kWindowClosing);
      if (r != nullptr) {
        // One closing step empties the whole range.
        r->top = r->bottom;
        r->moved = 1;
        r->change_line = record_line(c);
      }
      break;
    case kWindowHookClosed:
      window_closed(t, c);
      break;
    default:
      break;
  }
}

// A box in camera-relative pixels wraps into -256..255 in x and -128..127 in y.
int32_t wrap(int32_t v, int32_t period) {
  // The double modulo makes negative values positive first. With period 512, 500 becomes -12 and
  // -300 becomes 212.
  const int32_t m = ((v % period) + period) % period;
  return m >= period / 2 ? m - period : m;
}

// The whole rectangle must lie inside; touching an edge still counts, as x1 and y1 are exclusive.
bool box_holds(const WindowBox& b, int32_t x, int32_t y, int32_t w, int32_t h) {
  return x >= b.x0 && y >= b.y0 && x + w <= b.x1 && y + h <= b.y1;
}

}  // namespace

// Must run before tracking begins: it forgets all windows, publications and any split in progress.
// Only here does enabled become 1.
void gamewin_start() {
  std::memset(&game_window_tracker, 0, sizeof game_window_tracker);
  game_window_tracker.enabled = 1;
  window_split = kWindowSplitEmpty;
  window_split_started = 0;
}

void gamewin_stay_off() {
  std::memset(&game_window_tracker, 0, sizeof game_window_tracker);
  window_split = kWindowSplitEmpty;
  window_split_started = 0;
}

void gamewin_install(const GameData* data) {
  WindowHooks h{};
  h.grid_off = hook_family_entry(data, kFeatureWindowTracking, kWindowHookGridOff);
  h.grid_off_long = hook_family_entry(data, kFeatureWindowTracking, kWindowHookGridOffLong);
  h.open = hook_family_entry(data, kFeatureWindowTracking, kWindowHookOpen);
  h.opening_step = hook_family_entry(data, kFeatureWindowTracking, kWindowHookOpeningStep);
  h.opened = hook_family_entry(data, kFeatureWindowTracking, kWindowHookOpened);
  h.close_start = hook_family_entry(data, kFeatureWindowTracking, kWindowHookCloseStart);
  h.closing_step = hook_family_entry(data, kFeatureWindowTracking, kWindowHookClosingStep);
  h.closed = hook_family_entry(data, kFeatureWindowTracking, kWindowHookClosed);
  h.split_end = hook_family_entry(data, kFeatureWindowTracking, kWindowHookSplitEnd);
  h.split_start = hook_family_entry(data, kFeatureWindowTracking, kWindowHookSplitStart);
  h.split_update = hook_family_entry(data, kFeatureWindowTracking, kWindowHookSplitUpdate);
  // hook_family_entry answers for a complete family only: one entry stands for all.
  hooks_on = h.open != nullptr;
  // An incomplete family leaves the pointers null and hooks_on false, so both hook functions
  // return before using them.
  hooks = hooks_on ? h : WindowHooks{};
}

bool gamewin_hooks_on() { return hooks_on; }

void gamewin_track_code(Console* console) {
  if (!hooks_on) return;
  const uint16_t pc = console->cpu.pc;
  const uint8_t mpr3 = console->cpu.mpr[3];
  GameWindowTracker* t = &game_window_tracker;
  if (mpr3 == kBankGridOff) {
    // Two addresses share one entry, so pc is compared with literals and the entry serves only for
    // the signature.
    if (pc == 0x7AAB || pc == 0x7AFC) {
      if (hook_signature_matches(console, hooks.grid_off)) t->grid_off = 1;
    } else if (pc == 0x7AE1 || pc == 0x7B32) {
      if (hook_signature_matches(console, hooks.grid_off_long)) t->grid_off = 1;
    }
    return;
  }
  // Cheap rejection before the table is built. A window hook whose pc lies outside $6031-$605D
  // would never fire.
  if (mpr3 != kBankWindows || pc < 0x6031 || pc > 0x605D) return;
  const GuestHook* table[] = {hooks.open,        hooks.opening_step, hooks.opened,
                              hooks.close_start, hooks.closing_step, hooks.closed};
  for (const GuestHook* hook : table) {
    if (hook->pc == pc) {
      if (hook_signature_matches(console, hook)) window_action(t, console, hook->action);
      return;
    }
  }
}

// Records one raster split in the order start, update, end, each stage reading its values from
// work RAM as its address is reached. The update may be missing or repeat, the last one winning.
void hook_window_split(Console* console) {
  if (!hooks_on || console->cpu.mpr[2] != kBankSplit) return;
  const uint16_t pc = console->cpu.pc;
  WindowSplit& s = window_split;
  if (pc == hooks.split_start->pc) {
    if (!hook_signature_matches(console, hooks.split_start)) return;
    // A new start discards whatever an earlier, untaken split left behind.
    s = kWindowSplitEmpty;
    s.start_scroll = game_ram_word(console, kRamSplitScroll);
    s.start_byte = game_ram_byte(console, kRamSplitByte);
    s.start_line = split_line(console);
    window_split_started = 1;
  } else if (pc == hooks.split_update->pc) {
    if (!window_split_started || !hook_signature_matches(console, hooks.split_update)) return;
    s.updated = 1;
    s.update_scroll = (game_ram_byte(console, kRamSplitFlags) & 0x40) ? 0 : game_ram_word(console, kRamSplitScroll);
    s.update_line = split_line(console);
  } else if (pc == hooks.split_end->pc) {
    // Once an end has a raster line, later ends are refused. An end outside the picture stores -1
    // and can still be replaced.
    if (!window_split_started || s.end_line != -1 || !hook_signature_matches(console, hooks.split_end)) return;
    s.end_word_a = game_ram_word(console, kRamHudScrollX);
    s.end_word_b = game_ram_word(console, kRamHudScrollY);
    s.end_byte = game_ram_byte(console, kRamCrLow);
    s.end_line = split_line(console);
    // Set only at the end hook, so a split that never got that far keeps the empty split's kind.
    s.kind = 1;
  }
}

void window_split_take(WindowSplit* out) {
  *out = window_split;
  // Clearing the started flag too means that an update or end after this waits for a fresh start.
  window_split = kWindowSplitEmpty;
  window_split_started = 0;
}

// Brings the records in line with work RAM: recomputes cells from the current scroll, moves edges
// of windows whose step hook has not run, then checks the list against the game's own.
void gamewin_update_at_publish(const Console* console) {
  GameWindowTracker* t = &game_window_tracker;
  const uint8_t row = game_ram_byte(console, kRamWindowRow);
  for (int32_t i = 0; i < t->count; ++i) {
    GameWindowRecord& r = t->open[i];
    set_cells(&r, console);
    if (r.moved) continue;
    // The upper bound is inclusive because bottom is exclusive: row y + height means that every
    // row is drawn.
    const bool in_window = r.y <= row && row <= r.y + r.height;
    uint8_t* edge = r.state == kWindowOpening ? &r.bottom : r.state == kWindowClosing ? &r.top : nullptr;
    if (edge == nullptr) continue;
    // With y 5, height 6 and row 8, an opening window shows rows 5 to 7 and a closing one rows 8
    // to 10. A row outside the window means no progress yet: an opening window is empty, a closing
    // one whole.
    const uint8_t now = in_window ? row : r.y;
    // 0 would read as no change, so 1 marks a move whose line is unknown.
    if (now != *edge && r.change_line == 0) r.change_line = 1;
    *edge = now;
  }
  if (t->count == 0) return;
  // The list against the game's own: the count of windows fully open, and
  // every record's five bytes in the game's list, in order.
  int32_t open = 0;
  for (int32_t i = 0; i < t->count; ++i) open += t->open[i].state == kWindowOpen;
  const int32_t game_count = game_ram_byte(console, kRamWindowCount);
  // With a baseline of 1 and two windows fully open, the game must count 3.
  bool consistent = open == game_count - t->first_open_count;
  const int32_t length = game_ram_byte(console, kRamListLength);
  int32_t from = 0;
  for (int32_t i = 0; i < t->count && consistent; ++i) {
    const GameWindowRecord& r = t->open[i];
    bool found = false;
    for (int32_t at = from; at + 5 <= length; ++at) {
      uint8_t p[5];
      for (int k = 0; k < 5; ++k) p[k] = game_ram_byte(console, static_cast<uint16_t>(kRamList + at + k));
      if (same_parameters(r, p)) {
        found = true;
        // Searching on from behind the match enforces the order and makes two equal windows need
        // two entries.
        from = at + 5;
        break;
      }
    }
    consistent = found;
  }
  // A mismatch alone is tolerated. Records are dropped only when the game's count is also back at
  // the baseline, and they do not enter the closed list.
  if (!consistent && game_count == t->first_open_count) t->count = 0;
}

int32_t gamewin_mark_object_sprites(const ObjectSnapshot* s, uint8_t marks[kObjectCount]) {
  int32_t count = 0;
  for (int32_t i = 0; i < kObjectCount; ++i) {
    const uint8_t o = s->sat_object[i];
    // The object index is range-checked before it indexes present and flags. An entry is marked if
    // its object is present with flag bit 0x20 clear.
    marks[i] = i < s->sat_used && o < kObjectCount && s->present[o] && !(s->flags[o] & 0x20);
    count += marks[i];
  }
  return count;
}

// Fills one publication and advances the tracker to the next, so it changes state and must be
// called once per publication. A second call would report the current windows as previous ones and
// lose the closed list.
void gamewin_snapshot(const ObjectFrameState* objects, GameWindowSnapshot* out) {
  GameWindowTracker* t = &game_window_tracker;
  std::memset(out, 0, sizeof *out);
  out->count = t->count;
  std::memcpy(out->windows, t->open, sizeof out->windows);
  out->previous_count = t->previous_count;
  std::memcpy(out->previous, t->previous, sizeof out->previous);
  out->closed_count = t->closed_count;
  std::memcpy(out->closed, t->closed, sizeof out->closed);
  for (int32_t i = 0; i < t->count; ++i) out->no_attribute |= t->open[i].attribute == 0;
  out->grid_off = t->grid_off;
  t->previous_count = t->count;
  // Copied before the lines below are cleared, so the previous records keep their change lines.
  std::memcpy(t->previous, t->open, sizeof t->previous);
  t->closed_count = 0;
  t->grid_off = 0;
  // Each publication reports only the changes made since the one before.
  for (int32_t i = 0; i < t->count; ++i) t->open[i].change_line = t->open[i].edge_line = 0;

  // The stored sprite state goes out here, before the end of the function overwrites it.
  out->previous_sat_valid = t->sprites_valid;
  std::memcpy(out->previous_sprite_in_window, t->sprite_in_window, sizeof out->previous_sprite_in_window);
  std::memcpy(out->previous_sat, t->sat, sizeof out->previous_sat);

  // Without usable object state, sat_valid stays 0 from the memset, and the next publication finds
  // neither previous sprites nor previous boxes.
  if (objects == nullptr || (objects->mode != kObjectStateDisplayed && objects->mode != kObjectStateNewer)) {
    t->sprites_valid = 0;
    t->box_count = 0;
    return;
  }
  const ObjectSnapshot& drawn = objects->snapshot;
  out->sat_valid = 1;
  std::memcpy(out->sat, drawn.sat, sizeof out->sat);
  // This publication's boxes, then the previous publication's.
  WindowBox boxes[2 * kGameWindowMax] = {};
  int32_t n = 0;
  for (int32_t i = 0; i < out->count; ++i) {
    const GameWindowRecord& r = out->windows[i];
    if (r.top >= r.bottom) continue;
    WindowBox& b = boxes[n++];
    b.x0 = wrap(8 * r.cell_x - objects->camera_x, 512);
    // cell_y belongs to row y, so the visible top is shifted by top - y: cell_y 12, y 4, top 5 and
    // camera 8 give 8 * 13 - 8 = 96.
    b.y0 = wrap(8 * (r.cell_y - r.y + r.top) - objects->camera_y, 256);
    // Taken from the wrapped x0, so a box near the right edge keeps its width instead of folding
    // over.
    b.x1 = b.x0 + 8 * r.width;
    b.y1 = b.y0 + 8 * (r.bottom - r.top);
  }
  // Only this publication's boxes are stored below; otherwise older ones would be carried on from
  // frame to frame.
  const int32_t own = n;
  for (int32_t i = 0; i < t->box_count && i < kGameWindowMax; ++i) boxes[n++] = t->boxes[i];

  uint8_t marks[kObjectCount];
  if (gamewin_mark_object_sprites(&drawn, marks) > 0) {
    for (int32_t j = 0; j < kObjectCount; ++j) {
      if (!marks[j]) continue;
      const uint16_t* e = drawn.sat[j];
      const int32_t x = (e[1] & 0x3FF) - 32;
      const int32_t y = (e[0] & 0x3FF) - 88;
      const int32_t w = (e[3] & 0x0100) ? 32 : 16;
      // Bits 12 and 13 choose the height: 0 is 16, 1 is 32, and both 2 and 3 are 64.
      const int32_t h = ((e[3] >> 12) & 3) == 0 ? 16 : ((e[3] >> 12) & 3) == 1 ? 32 : 64;
      for (int32_t k = 0; k < n; ++k) {
        // A box of either publication is enough, so a sprite still counts when its window has just
        // closed or moved.
        if (box_holds(boxes[k], x, y, w, h)) {
          out->sprite_in_window[j] = 1;
          break;
        }
      }
    }
  }
  t->box_count = own;
  // This publication's boxes come first in the array; box_count keeps whatever follows them from
  // being used.
  std::memcpy(t->boxes, boxes, sizeof t->boxes);
  t->sprites_valid = 1;
  std::memcpy(t->sprite_in_window, out->sprite_in_window, sizeof t->sprite_in_window);
  std::memcpy(t->sat, out->sat, sizeof t->sat);
}
