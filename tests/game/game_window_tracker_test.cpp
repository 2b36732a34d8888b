// The game window tracker: its hooks and publication steps on the poke
// harness, the snapshot's boxes and sprites on hand-made states, the raster
// split, and the fixture disc's window opened and closed over its frames.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "frontend/publish.h"
#include "game/game_window_mask.h"
#include "game/game_window_tracker.h"
#include "game/hook_dispatch.h"
#include "game/object_tracker.h"
#include "tests/game/hook_test_fixture.h"
#include "tests/game/publishing_disc_run.h"
#include "tests/support/game_fixture.h"

namespace {

// One record in a few words: parameters, cells, state, rows, moved, lines.
std::string describe(const GameWindowRecord& r) {
  char text[96];
  std::snprintf(text, sizeof text, "[%d,%d %dx%d a%d c%d,%d s%d %d-%d m%d l%d e%d]", r.x, r.y, r.width, r.height,
                r.attribute, r.cell_x, r.cell_y, r.state, r.top, r.bottom, r.moved, r.change_line, r.edge_line);
  return text;
}

// Joins both lists in their stored order, so a comparison also checks which slot a window sits in.
// A tracker holding nothing reads "open closed first 0 grid 0".
std::string describe(const GameWindowTracker& t) {
  std::string out = "open";
  for (int32_t i = 0; i < t.count; ++i) out += " " + describe(t.open[i]);
  out += " closed";
  for (int32_t i = 0; i < t.closed_count; ++i) out += " " + describe(t.closed[i]);
  out += " first " + std::to_string(t.first_open_count) + " grid " + std::to_string(t.grid_off);
  return out;
}

// Drives the tracker through the real dispatcher: each helper places the CPU at one hooked PC with
// the banks the hook table expects, then dispatches once. The tracker is a global, so state from
// one table row would reach the next unless restart() runs between them.
class WindowHooks : public FixtureTablesTest {
 public:
  // restart() loads banks from the fixture's data, so it must not run when the base class failed
  // to prepare that data.
  void SetUp() override {
    FixtureTablesTest::SetUp();
    if (HasFatalFailure()) return;
    restart();
  }
  // The tracker outlives the test object, so it is switched off here to keep later tests in the
  // same process from finding it running.
  void TearDown() override {
    FixtureTablesTest::TearDown();
    gamewin_stay_off();
  }
  // Brings console and tracker back to one known state. The scroll is poked last because clearing
  // the 8 KB of work RAM would wipe it. It explains the cells expected in the tables: $18 is 24
  // pixels or 3 cells, so x 4 lands on cell 7, and $10 is 2 cells, so y 2 lands on cell 4.
  void restart() {
    h_.load_game_banks(fixture_);
    std::memset(h_.console->work_ram, 0, 0x2000);
    h_.console->vce.line = 0;
    gamewin_start();
    // The scroll: 3 cells right, 2 down.
    h_.work_ram(0x2C37, {0x18, 0x00}).work_ram(0x2C39, {0x10});
  }
  // Raster line n (VCE line n + 14).
  void line(int n) { h_.console->vce.line = n + 14; }
  // The five bytes fill $203F to $2043 in the order x, y, width, height, attribute. That puts y at
  // $2040, the same byte the publication test pokes as the row being drawn.
  void params(uint8_t x, uint8_t y, uint8_t w, uint8_t hgt, uint8_t a) { h_.work_ram(0x203F, {x, y, w, hgt, a}); }
  // The window routine's PCs lie between $6000 and $7FFF, which MPR3 maps, so bank $81 there is
  // what identifies the routine. The same PC under another bank is different code.
  void window(uint16_t pc) { h_.at(pc, 0x80, 0x81).dispatch(); }
  void open() { window(0x6031); }
  void opening_step() { window(0x6037); }
  void opened() { window(0x6040); }
  void close_start() { window(0x604D); }
  void closing_step() { window(0x6057); }
  void closed() { window(0x605D); }
  // A window opened all the way, with its parameters at $203F.
  void opened_window(uint8_t x, uint8_t y, uint8_t w, uint8_t hgt, uint8_t a) {
    // The parameters stay in RAM afterwards, so a close_start() that follows without new params()
    // matches this window.
    params(x, y, w, hgt, a);
    open();
    opened();
  }
  // The raster split's three PCs, with bank $80 in MPR2.
  void split_start(uint8_t mpr2 = 0x80) { h_.at(0x4AE1, mpr2).dispatch(); }
  void split_update() { h_.at(0x4B05, 0x80).dispatch(); }
  void split_end() { h_.at(0x4AD8, 0x80).dispatch(); }
};

// Each row runs on a restarted tracker and compares the whole tracker as text, so an unwanted
// change in any printed field or list fails the row too.
TEST_F(WindowHooks, HooksAsATable) {
  struct Row {
    const char* what;
    void (*run)(WindowHooks*);
    const char* expect;
  };
  const Row rows[] = {
      {"an open at line 40 with $203E at 3",
       [](WindowHooks* f) {
         // With no other window open yet, the count at $203E is stored as the first open's count,
         // which is why 3 appears after "first".
         f->h_.work_ram(0x203E, {3});
         f->params(4, 2, 10, 4, 1);
         f->line(40);
         f->open();
       },
       "open [4,2 10x4 a1 c7,4 s1 2-2 m0 l40 e40] closed first 3 grid 0"},
      {"steps of opening at lines 50 and 60, then opened",
       [](WindowHooks* f) {
         // The later step's line replaces the earlier one, so 60 stays and 50 is gone, while the
         // edge line keeps the 40 of the open itself. A step also marks the window moved and gives
         // it all its rows, 2-6.
         f->params(4, 2, 10, 4, 1);
         f->line(40);
         f->open();
         f->line(50);
         f->opening_step();
         f->line(60);
         f->opening_step();
         f->opened();
       },
       "open [4,2 10x4 a1 c7,4 s2 2-6 m1 l60 e40] closed first 0 grid 0"},
      {"a close: its start, a step and the end",
       [](WindowHooks* f) {
         f->opened_window(4, 2, 10, 4, 1);
         f->line(70);
         f->close_start();
         f->line(80);
         f->closing_step();
         f->line(90);
         f->closed();
       },
       "open closed [4,2 10x4 a1 c7,4 s3 6-6 m1 l80 e70] first 0 grid 0"},
      {"a close without a step takes the line of its end",
       [](WindowHooks* f) {
         f->opened_window(4, 2, 10, 4, 1);
         f->line(70);
         f->close_start();
         f->line(300);  // outside the picture: 0
         f->closed();
       },
       "open closed [4,2 10x4 a1 c7,4 s3 2-6 m0 l0 e70] first 0 grid 0"},
      {"a sixth open while five are open is ignored",
       [](WindowHooks* f) {
         // $203E rises with each open, so "first 1" at the end shows that the later opens left the
         // first count alone. The tracker holds five open windows, and the sixth must neither
         // replace one nor write past the list.
         for (uint8_t k = 0; k < 6; ++k) {
           f->h_.work_ram(0x203E, {static_cast<uint8_t>(k + 1)});
           f->params(k, 1, 2, 2, 1);
           f->line(k);
           f->open();
           f->opened();
         }
       },
       "open [0,1 2x2 a1 c3,3 s2 1-3 m0 l0 e0] [1,1 2x2 a1 c4,3 s2 1-3 m0 l1 e1] [2,1 2x2 a1 c5,3 s2 1-3 m0 l2 e2] "
       "[3,1 2x2 a1 c6,3 s2 1-3 m0 l3 e3] [4,1 2x2 a1 c7,3 s2 1-3 m0 l4 e4] closed first 1 grid 0"},
      {"a close start whose parameters match no open window changes nothing",
       [](WindowHooks* f) {
         // Only the attribute differs, 2 against 1, so this shows that it takes part in the match.
         // The step and the end that follow find no closing window and must change nothing either.
         f->opened_window(4, 2, 10, 4, 1);
         f->params(4, 2, 10, 4, 2);
         f->line(70);
         f->close_start();
         f->closing_step();
         f->closed();
       },
       "open [4,2 10x4 a1 c7,4 s2 2-6 m0 l0 e0] closed first 0 grid 0"},
      {"a close start on a window still opening changes nothing",
       [](WindowHooks* f) {
         // The parameters do match here; the state is what stops the close, since only a fully
         // open window can start closing.
         f->params(4, 2, 10, 4, 1);
         f->open();
         f->close_start();
       },
       "open [4,2 10x4 a1 c7,4 s1 2-2 m0 l0 e0] closed first 0 grid 0"},
      {"the newest open window with the parameters closes",
       [](WindowHooks* f) {
         f->opened_window(1, 1, 2, 2, 1);
         f->opened_window(5, 5, 2, 2, 1);
         f->opened_window(1, 1, 2, 2, 1);
         f->line(9);
         f->close_start();
       },
       "open [1,1 2x2 a1 c4,3 s2 1-3 m0 l0 e0] [5,5 2x2 a1 c8,7 s2 5-7 m0 l0 e0] "
       "[1,1 2x2 a1 c4,3 s3 1-3 m0 l0 e9] closed first 0 grid 0"},
      {"closing the first of two moves the second down",
       [](WindowHooks* f) {
         // The parameters are set back to the first window's because the second open overwrote
         // them. Removing slot 0 must keep the remaining windows in order without a gap.
         f->opened_window(1, 1, 2, 2, 1);
         f->opened_window(5, 5, 2, 2, 1);
         f->params(1, 1, 2, 2, 1);
         f->close_start();
         f->closed();
       },
       "open [5,5 2x2 a1 c8,7 s2 5-7 m0 l0 e0] closed [1,1 2x2 a1 c4,3 s3 1-3 m0 l0 e0] first 0 grid 0"},
      {"steps with bank $82 in MPR3 are not the window routine's",
       [](WindowHooks* f) {
         f->params(4, 2, 10, 4, 1);
         f->h_.at(0x6031, 0x80, 0x82).dispatch();
       },
       "open closed first 0 grid 0"},
      {"grid-off at each of its four PCs",
       [](WindowHooks* f) {
         // The tracker is started anew for each PC, otherwise the flag left by the first would
         // hide a failure of the others. The row's expected text can only show the last PC, so
         // each one is checked inside the loop.
         const uint16_t pcs[] = {0x7AAB, 0x7AFC, 0x7AE1, 0x7B32};
         for (uint16_t pc : pcs) {
           gamewin_start();
           f->h_.at(pc, 0x80, 0x82).dispatch();
           if (!game_window_tracker.grid_off) ADD_FAILURE() << std::hex << pc;
         }
       },
       "open closed first 0 grid 1"},
      {"no grid-off with bank $81 in MPR3 or at another PC",
       [](WindowHooks* f) {
         f->h_.at(0x7AAB, 0x80, 0x81).dispatch();
         f->h_.at(0x7AAC, 0x80, 0x82).dispatch();
       },
       "open closed first 0 grid 0"},
  };
  for (const Row& r : rows) {
    restart();
    r.run(this);
    EXPECT_EQ(describe(game_window_tracker), r.expect) << r.what;
  }
}

// Publication fills in progress for which no step was hooked. While an unmoved window opens, the
// row at $2040 becomes its bottom; while it closes, the row becomes its top. A row outside the
// window is ignored, and a change line still at 0 becomes 1, while one already recorded, such as
// 33, is kept. For y 2 and height 4, row 6 is the last bottom accepted and row 7 is not.
TEST_F(WindowHooks, UpdateAtPublishAsATable) {
  struct Row {
    const char* what;
    uint8_t state;
    uint8_t moved;
    uint8_t change_line;
    uint8_t row;  // $2040
    const char* expect;
  };
  // The window: 4, 2, 10 x 4, attribute 1, rows 2-2 (opening) or 2-6. The
  // game's count is not the first open's, so the list is never emptied here.
  const Row rows[] = {
      {"opening, drawn to row 4", kWindowOpening, 0, 0, 4, "[4,2 10x4 a1 c11,2 s1 2-4 m0 l1 e0]"},
      {"opening, a row below the window", kWindowOpening, 0, 0, 7, "[4,2 10x4 a1 c11,2 s1 2-2 m0 l0 e0]"},
      {"opening, the row after its last", kWindowOpening, 0, 0, 6, "[4,2 10x4 a1 c11,2 s1 2-6 m0 l1 e0]"},
      {"opening, a line kept", kWindowOpening, 0, 33, 4, "[4,2 10x4 a1 c11,2 s1 2-4 m0 l33 e0]"},
      {"opening but moved", kWindowOpening, 1, 0, 4, "[4,2 10x4 a1 c11,2 s1 2-6 m1 l0 e0]"},
      {"closing, drawn to row 3", kWindowClosing, 0, 0, 3, "[4,2 10x4 a1 c11,2 s3 3-6 m0 l1 e0]"},
      {"closing, a row above the window", kWindowClosing, 0, 0, 1, "[4,2 10x4 a1 c11,2 s3 2-6 m0 l0 e0]"},
      {"open: only the cells follow", kWindowOpen, 0, 0, 3, "[4,2 10x4 a1 c11,2 s2 2-6 m0 l0 e0]"},
  };
  for (const Row& r : rows) {
    restart();
    GameWindowTracker& t = game_window_tracker;
    t.count = 1;
    t.first_open_count = 2;
    // An unmoved opening window starts with the empty range 2-2, so any growth must come from the
    // publication. The other cases start with all their rows.
    t.open[0] = GameWindowRecord{4, 2, 10, 4, 1, 0, 0, r.state, 2,
                                 static_cast<uint8_t>(r.state == kWindowOpening && !r.moved ? 2 : 6), r.moved,
                                 r.change_line, 0};
    // A new scroll: $023F is 71 cells, so x 4 wraps to cell 11; $07 is none.
    h_.work_ram(0x2C37, {0x3F, 0x02}).work_ram(0x2C39, {0x07});
    h_.work_ram(0x2040, {r.row}).work_ram(0x203E, {9});
    gamewin_update_at_publish(h_.console);
    ASSERT_EQ(t.count, 1) << r.what;
    EXPECT_EQ(describe(t.open[0]), r.expect) << r.what;
  }
}

// The check against the game's own count and list, on two windows; the
// first open saw $203E at 2.
TEST_F(WindowHooks, ConsistencyCheckAsATable) {
  // The list is emptied only when two things hold together: $203E is back at the first open's
  // count, and the game's data disagrees with the tracker. With any other count a disagreement is
  // tolerated. An open window adds one to the expected count, so with 2 at the first open, one
  // open window is consistent with 3.
  struct Row {
    const char* what;
    uint8_t states[2];
    uint8_t game_count;
    std::vector<uint8_t> list;
    bool kept;
  };
  // Two five-byte parameter records back to back, matching the windows built below with x 5 and x
  // 6. The check looks for them in this order, but they need not touch, as the row with a byte
  // between them shows.
  const std::vector<uint8_t> both = {5, 1, 2, 2, 1, 6, 1, 2, 2, 1};
  const Row rows[] = {
      {"opening and listed", {kWindowOpening, kWindowOpening}, 2, both, true},
      {"one open, counted and listed", {kWindowOpen, kWindowOpening}, 3, both, true},
      {"listed one byte apart", {kWindowOpening, kWindowOpening}, 2, {5, 1, 2, 2, 1, 0, 6, 1, 2, 2, 1}, true},
      {"listed in the other order, the first open's count: emptied", {kWindowOpening, kWindowOpening}, 2,
       {6, 1, 2, 2, 1, 5, 1, 2, 2, 1}, false},
      {"the second past the list's length: emptied", {kWindowOpening, kWindowOpening}, 2, {5, 1, 2, 2, 1, 6, 1, 2, 2},
       false},
      {"unlisted with another count: kept", {kWindowOpening, kWindowOpening}, 4, {9, 9, 9, 9, 9}, true},
      {"open but counted as none: emptied", {kWindowOpen, kWindowOpen}, 2, both, false},
      {"open, counted one short, another count: kept", {kWindowOpen, kWindowOpen}, 3, both, true},
  };
  for (const Row& r : rows) {
    restart();
    GameWindowTracker& t = game_window_tracker;
    t.count = 2;
    t.first_open_count = 2;
    for (int k = 0; k < 2; ++k) {
      // The records are marked moved, so the publication does not adjust the rows of opening
      // windows and the rows test nothing but the check.
      t.open[k] = GameWindowRecord{static_cast<uint8_t>(5 + k), 1, 2, 2, 1, 0, 0, r.states[k], 1, 3, 1, 0, 0};
    }
    std::vector<uint8_t> bytes = r.list;
    // These bytes hold the second window's record just beyond the length stored at $33C6. For the
    // nine-byte list, and for the one in the other order, a search that ignored the length would
    // find it and wrongly keep the windows.
    bytes.insert(bytes.end(), {6, 1, 2, 2, 1});  // past the length
    h_.work_ram(0x203E, {r.game_count}).work_ram(0x33C6, {static_cast<uint8_t>(r.list.size())}).work_ram(0x33C7, bytes);
    gamewin_update_at_publish(h_.console);
    EXPECT_EQ(t.count, r.kept ? 2 : 0) << r.what;
  }
}

// The snapshot's boxes and sprites on hand-made states: one open window and
// an object state whose drawn snapshot holds the sprites.
TEST(WindowSnapshot, BoxesAndSpritesAsATable) {
  struct Sprite {
    int32_t x, y;     // screen pixels
    uint16_t attr;    // SAT word 3: width bit 8, height bits 12-13
    uint8_t object;
    uint8_t flags;    // the object's
    bool present;
  };
  // A box starts at cell times 8 minus the camera, moved down by the rows hidden at the top: cell
  // y 6 gives 48, and with top 3 instead of 2 it gives 56. Camera x -180 turns 80 into 260, which
  // wraps to -252. A sprite counts only when it fits completely: a 16-pixel sprite at x 96 ends at
  // 112, exactly the edge of a box 80 to 112, while x 97 does not fit.
  struct Row {
    const char* what;
    int32_t mode;
    int16_t camera_x, camera_y;
    uint8_t cell_x, cell_y, top, bottom;  // the window: y 2, 4 x 3 cells
    Sprite sprite;
    int32_t sat_used;
    int32_t box_x0, box_y0;  // the expected box (x1 = x0 + 32)
    uint8_t in_window;
  };
  const Row rows[] = {
      {"a sprite wholly inside", 1, 0, 0, 10, 6, 2, 5, {84, 52, 0, 3, 0, true}, 1, 80, 48, 1},
      {"a sprite on the box's last pixels", 1, 0, 0, 10, 6, 2, 5, {96, 56, 0, 3, 0, true}, 1, 80, 48, 1},
      {"a sprite one pixel over the right edge", 1, 0, 0, 10, 6, 2, 5, {97, 52, 0, 3, 0, true}, 1, 80, 48, 0},
      {"a 32-wide sprite over the right edge", 1, 0, 0, 10, 6, 2, 5, {84, 52, 0x0100, 3, 0, true}, 1, 80, 48, 0},
      {"a 32-high sprite over the bottom edge", 1, 0, 0, 10, 6, 2, 5, {84, 52, 0x1000, 3, 0, true}, 1, 80, 48, 0},
      {"rows 3-5 only: the box starts a row lower", 1, 0, 0, 10, 6, 3, 5, {84, 52, 0, 3, 0, true}, 1, 80, 56, 0},
      {"x wraps into -256..255", 1, 0, 0, 63, 6, 2, 5, {-8, 52, 0, 3, 0, true}, 1, -8, 48, 1},
      {"x wraps at 256", 1, -180, 0, 10, 6, 2, 5, {228, 52, 0, 3, 0, true}, 1, -252, 48, 0},
      {"y wraps into -128..127", 1, 0, 100, 10, 6, 2, 5, {84, -48, 0, 3, 0, true}, 1, 80, -52, 1},
      {"y wraps at 128", 1, 0, -90, 10, 6, 2, 5, {84, 52, 0, 3, 0, true}, 1, 80, -118, 0},
      {"mode 2 draws the newer snapshot", 2, 0, 0, 10, 6, 2, 5, {84, 52, 0, 3, 0, true}, 1, 80, 48, 1},
      {"an entry at sat_used", 1, 0, 0, 10, 6, 2, 5, {84, 52, 0, 3, 0, true}, 0, 80, 48, 0},
      {"an entry of object 64", 1, 0, 0, 10, 6, 2, 5, {84, 52, 0, 64, 0, true}, 1, 80, 48, 0},
      {"an object not present", 1, 0, 0, 10, 6, 2, 5, {84, 52, 0, 3, 0, false}, 1, 80, 48, 0},
      {"a window sprite (flag bit 5)", 1, 0, 0, 10, 6, 2, 5, {84, 52, 0, 3, 0x20, true}, 1, 80, 48, 0},
  };
  for (const Row& r : rows) {
    // Sprites are also tested against the previous publication's boxes, so each row needs a fresh
    // tracker. Otherwise the earlier box at y 48 would still take in the sprite of the row whose
    // box starts at 56.
    gamewin_start();
    GameWindowTracker& t = game_window_tracker;
    t.count = 1;
    t.open[0] = GameWindowRecord{0, 2, 4, 3, 1, r.cell_x, r.cell_y, kWindowOpen, r.top, r.bottom, 0, 0, 0};
    auto objects = std::make_unique<ObjectFrameState>();
    objects->mode = r.mode;
    objects->camera_x = r.camera_x;
    objects->camera_y = r.camera_y;
    ObjectSnapshot& s = objects->snapshot;
    // Marks every entry as belonging to no object, so entry 0, set below, is the only one that can
    // be in a window.
    std::memset(s.sat_object, kNoObject, sizeof s.sat_object);
    s.sat_used = r.sat_used;
    s.sat_object[0] = r.sprite.object;
    // The present and flags arrays are indexed by object number, so a number at or beyond
    // kObjectCount must not be used to write to them.
    if (r.sprite.object < kObjectCount) {
      s.present[r.sprite.object] = r.sprite.present;
      s.flags[r.sprite.object] = r.sprite.flags;
    }
    // Screen positions are stored with the offsets the snapshot takes off again, 88 for y and 32
    // for x, in ten bits. Screen y 52 becomes 140 and screen x -8 becomes 24, so small negative
    // positions stay representable.
    s.sat[0][0] = static_cast<uint16_t>((r.sprite.y + 88) & 0x3FF);
    s.sat[0][1] = static_cast<uint16_t>((r.sprite.x + 32) & 0x3FF);
    // An arbitrary recognisable word; finding it in the output shows that the sprite table was
    // copied and not just examined.
    s.sat[0][2] = 0x0123;
    s.sat[0][3] = r.sprite.attr;
    auto out = std::make_unique<GameWindowSnapshot>();
    gamewin_snapshot(objects.get(), out.get());
    EXPECT_EQ(out->sat_valid, 1) << r.what;
    EXPECT_EQ(out->sat[0][2], 0x0123) << r.what;
    EXPECT_EQ(out->sprite_in_window[0], r.in_window) << r.what;
    // The tracker keeps its own copy of the boxes and sprite marks, because the next publication
    // needs them.
    ASSERT_EQ(t.box_count, 1) << r.what;
    EXPECT_EQ(t.boxes[0].x0, r.box_x0) << r.what;
    EXPECT_EQ(t.boxes[0].y0, r.box_y0) << r.what;
    EXPECT_EQ(t.boxes[0].x1, r.box_x0 + 32) << r.what;
    EXPECT_EQ(t.boxes[0].y1, r.box_y0 + 8 * (r.bottom - r.top)) << r.what;
    EXPECT_EQ(t.sprites_valid, 1) << r.what;
    EXPECT_EQ(t.sprite_in_window[0], r.in_window) << r.what;
  }
}

// Follows five publications in a row, since each result depends on what the one before left in the
// tracker. The order of the calls is therefore part of the test.
TEST(WindowSnapshot, PreviousBoxesAndSpriteDataCarryOneFrame) {
  gamewin_start();
  GameWindowTracker& t = game_window_tracker;
  auto objects = std::make_unique<ObjectFrameState>();
  objects->mode = 1;
  ObjectSnapshot& s = objects->snapshot;
  std::memset(s.sat_object, kNoObject, sizeof s.sat_object);
  // Five windows side by side, each 2 x 2 cells at cell x 4k; sprite k sits
  // in window k's box.
  t.count = 5;
  s.sat_used = 5;
  for (uint8_t k = 0; k < 5; ++k) {
    // Cell x 4k is pixel 32k, and 2 cells make 16 pixels, so each box is exactly as large as the
    // sprite placed in it below.
    t.open[k] = GameWindowRecord{k, 0, 2, 2, 1, static_cast<uint8_t>(4 * k), 0, kWindowOpen, 0, 2, 0, 0, 0};
    s.sat_object[k] = k;
    s.present[k] = 1;
    s.sat[k][0] = 88;
    s.sat[k][1] = static_cast<uint16_t>(32 * k + 32);
  }
  auto first = std::make_unique<GameWindowSnapshot>();
  gamewin_snapshot(objects.get(), first.get());
  for (int k = 0; k < 5; ++k) EXPECT_EQ(first->sprite_in_window[k], 1) << k;
  EXPECT_EQ(first->previous_sat_valid, 0);
  EXPECT_EQ(first->count, 5);
  EXPECT_EQ(first->previous_count, 0);
  // Five new windows far away: the sprites are inside only the previous
  // publication's boxes, which the ten-box list still holds.
  for (uint8_t k = 0; k < 5; ++k) t.open[k].cell_y = 20;
  auto second = std::make_unique<GameWindowSnapshot>();
  gamewin_snapshot(objects.get(), second.get());
  for (int k = 0; k < 5; ++k) EXPECT_EQ(second->sprite_in_window[k], 1) << k;
  EXPECT_EQ(second->previous_sat_valid, 1);
  EXPECT_EQ(second->previous_sprite_in_window[4], 1);
  EXPECT_EQ(second->previous_count, 5);
  EXPECT_EQ(second->previous[0].cell_y, 0);
  // Only this publication's boxes are kept: a third finds none of them.
  auto third = std::make_unique<GameWindowSnapshot>();
  // The previous boxes are now those of the second publication, which were already at the far
  // position, so nothing covers the sprites any more.
  gamewin_snapshot(objects.get(), third.get());
  for (int k = 0; k < 5; ++k) EXPECT_EQ(third->sprite_in_window[k], 0) << k;
  // Without object state: no sprite data, and the previous is dropped.
  objects->mode = 0;
  auto fourth = std::make_unique<GameWindowSnapshot>();
  gamewin_snapshot(objects.get(), fourth.get());
  EXPECT_EQ(fourth->sat_valid, 0);
  EXPECT_EQ(fourth->previous_sat_valid, 1) << "the third's, handed on once";
  EXPECT_EQ(t.sprites_valid, 0);
  EXPECT_EQ(t.box_count, 0);
  objects->mode = 1;
  // The fourth publication had no sprite data, so even with the object state back there is nothing
  // previous to hand on.
  auto fifth = std::make_unique<GameWindowSnapshot>();
  gamewin_snapshot(objects.get(), fifth.get());
  EXPECT_EQ(fifth->previous_sat_valid, 0);
  gamewin_stay_off();
}

// A publication copies the tracker's lists out first and clears the per-frame parts afterwards:
// the lines of the open windows, the closed list and the grid flag. The open windows themselves
// stay.
TEST(WindowSnapshot, ListsAreHandedOnAndTheLinesCleared) {
  gamewin_start();
  GameWindowTracker& t = game_window_tracker;
  t.count = 1;
  // The attribute is 0, and that is what raises no_attribute in the snapshot.
  t.open[0] = GameWindowRecord{1, 1, 2, 2, 0, 1, 1, kWindowOpening, 1, 1, 0, 30, 30};
  t.closed_count = 1;
  t.closed[0] = GameWindowRecord{5, 5, 2, 2, 3, 5, 5, kWindowClosing, 7, 7, 1, 40, 20};
  t.grid_off = 1;
  GameWindowSnapshot out{};
  gamewin_snapshot(nullptr, &out);
  EXPECT_EQ(out.count, 1);
  EXPECT_EQ(out.windows[0].change_line, 30);
  EXPECT_EQ(out.closed_count, 1);
  EXPECT_EQ(out.closed[0].x, 5);
  EXPECT_EQ(out.no_attribute, 1);
  EXPECT_EQ(out.grid_off, 1);
  EXPECT_EQ(out.sat_valid, 0);
  EXPECT_EQ(t.previous_count, 1);
  EXPECT_EQ(t.previous[0].change_line, 30) << "the previous list is the one handed on";
  EXPECT_EQ(t.open[0].change_line, 0);
  EXPECT_EQ(t.open[0].edge_line, 0);
  EXPECT_EQ(t.closed_count, 0);
  EXPECT_EQ(t.grid_off, 0);
  gamewin_snapshot(nullptr, &out);
  EXPECT_EQ(out.previous_count, 1);
  EXPECT_EQ(out.previous[0].change_line, 30);
  EXPECT_EQ(out.closed_count, 0);
  EXPECT_EQ(out.grid_off, 0);
  gamewin_stay_off();
}

// The split is a small state machine: a start opens the record, an update is taken only after a
// start, and the end completes it by setting kind to 1. Line fields stay at -1 until their step is
// seen inside the picture.
TEST_F(WindowHooks, SplitAsATable) {
  struct Row {
    const char* what;
    void (*run)(WindowHooks*);
    int kind, updated, start_line, update_line, end_line;
    uint16_t update_scroll;
  };
  const Row rows[] = {
      {"an update and an end before any start are ignored",
       [](WindowHooks* f) {
         f->line(10);
         f->split_update();
         f->split_end();
       },
       0, 0, -1, -1, -1, 0},
      {"start, update and end",
       [](WindowHooks* f) {
         f->line(20);
         f->split_start();
         f->line(30);
         f->split_update();
         f->line(40);
         f->split_end();
       },
       1, 1, 20, 30, 40, 0x0120},
      {"an end after a complete split keeps the first",
       [](WindowHooks* f) {
         f->line(20);
         f->split_start();
         f->line(40);
         f->split_end();
         // Changes the low byte of the word an end reads, so a second end that was wrongly
         // accepted would show in the word as well as in the line.
         f->h_.work_ram(0x220E, {0x99});
         f->line(50);
         f->split_end();
       },
       1, 0, 20, -1, 40, 0},
      {"the update's scroll is 0 with bit 6 of $2082",
       [](WindowHooks* f) {
         f->h_.work_ram(0x2082, {0x40});
         f->line(20);
         f->split_start();
         f->line(241);
         f->split_update();
       },
       0, 1, 20, 241, -1, 0},
      {"a new start resets the record; lines outside the picture are -1",
       [](WindowHooks* f) {
         // Leaves a complete record behind, so the following start has an update and an end to
         // clear.
         f->line(20);
         f->split_start();
         f->split_update();
         f->split_end();
         f->line(242);
         f->split_start();
       },
       0, 0, -1, -1, -1, 0},
      {"another bank in MPR2 is not the split",
       [](WindowHooks* f) {
         f->split_start(0x81);
       },
       0, 0, -1, -1, -1, 0},
  };
  for (const Row& r : rows) {
    restart();
    // Words are poked low byte first, so these bytes read back as $0120, $020E and $0312. They are
    // set before the row runs, which lets a row overwrite them.
    h_.work_ram(0x2C2F, {0x20, 0x01}).work_ram(0x2C31, {0x33});
    h_.work_ram(0x220E, {0x0E, 0x02}).work_ram(0x2212, {0x12, 0x03}).work_ram(0x20F3, {0xCC});
    r.run(this);
    WindowSplit got;
    // Taking copies the record and empties the global one in the same call, so the checks on the
    // values use the copy and the later ones look at the global.
    window_split_take(&got);
    EXPECT_EQ(got.kind, r.kind) << r.what;
    EXPECT_EQ(got.updated, r.updated) << r.what;
    EXPECT_EQ(got.start_line, r.start_line) << r.what;
    EXPECT_EQ(got.update_line, r.update_line) << r.what;
    EXPECT_EQ(got.end_line, r.end_line) << r.what;
    EXPECT_EQ(got.update_scroll, r.update_scroll) << r.what;
    if (r.start_line >= 0) {
      EXPECT_EQ(got.start_scroll, 0x0120) << r.what;
      EXPECT_EQ(got.start_byte, 0x33) << r.what;
    }
    if (r.kind == 1) {
      EXPECT_EQ(got.end_word_a, 0x020E) << r.what;
      EXPECT_EQ(got.end_word_b, 0x0312) << r.what;
      EXPECT_EQ(got.end_byte, 0xCC) << r.what;
    }
    // Taken: the record is empty, and an update needs a new start.
    EXPECT_EQ(window_split.kind, 0);
    EXPECT_EQ(window_split.start_line, -1);
    EXPECT_EQ(window_split.end_line, -1);
    // No start has been seen since the record was taken, so this update must be dropped.
    split_update();
    EXPECT_EQ(window_split.updated, 0) << r.what;
  }
}

// A spy around the step hook: the raster line of the frame's window step
// (open, opening step, close start, closing step, closed), -1 for none.
int spied = -1;
// The line is noted before the hook is passed on, in the same numbering as the tracker's lines,
// VCE line minus 14. This gives the test a separate measurement to compare with. If a frame had
// several steps, the last would win.
void spy(Console* c, int phase) {
  const uint16_t pc = c->cpu.pc;
  if (phase == 0 && c->cpu.mpr[3] == 0x81 &&
      (pc == 0x6031 || pc == 0x6037 || pc == 0x604D || pc == 0x6057 || pc == 0x605D)) {
    spied = c->vce.line - 14;
  }
  hook_dispatch(c, phase);
}
// Resetting first means that -1 afterwards reliably says that no step ran in this frame, instead
// of showing an older frame's line.
void spied_frame(PublishingDiscRun* run) {
  spied = -1;
  run->frame_and_publish();
}

TEST(WindowDisc, OpensAndClosesOverItsFrames) {
  GameFixtureData fixture;
  std::string error;
  ASSERT_TRUE(game_fixture_data(&fixture, &error)) << error;
  DiscFixture disc;
  ASSERT_TRUE(game_fixture_disc(&disc));
  PublishingDiscRun run;
  ASSERT_TRUE(run.start(disc, &fixture.data, spy));
  // To the frame that publishes the open.
  int frames = 0;
  // A previous count of 0 singles out the first publication of the opening window, which makes it
  // frame 0 of the sequence below. The limit of 700 keeps a window that never opens from hanging
  // the test.
  while (frames < 700 && !(run.frame->snapshot.windows.count == 1 && run.frame->snapshot.windows.windows[0].state == 1 &&
                           run.frame->snapshot.windows.previous_count == 0)) {
    spied_frame(&run);
    ++frames;
  }
  ASSERT_LT(frames, 700) << "no window opened";
  ASSERT_GT(run.frame->snapshot.objects.mode, 0) << "the object loop runs beside the windows";
  // The loop ended on the frame that published the open, so the spy still holds that frame's line.
  int open_line = spied;
  ASSERT_GT(open_line, 0);
  // The record (4, 2, 10 x 4, attribute 1) at cells 7, 4 for the scroll $18/$10.
  const std::string head = "[4,2 10x4 a1 c7,4 ";
  std::vector<std::string> got;
  std::vector<int> lines;
  // This refers to the published snapshot rather than copying it, so the same name shows the new
  // contents after each frame in the loop.
  const GameWindowSnapshot& w = run.frame->snapshot.windows;
  got.push_back(w.count ? describe(w.windows[0]) : "");
  lines.push_back(open_line);
  for (int k = 1; k <= 9; ++k) {
    spied_frame(&run);
    got.push_back(w.count ? describe(w.windows[0]) : "");
    lines.push_back(spied);
    if (k == 8) {
      ASSERT_EQ(w.closed_count, 1) << "the closing frame lists the closed window";
      // The lines are 0 because frame 7's publication already handed on the closing step's line
      // and cleared it; the record only reaches the closed list now.
      EXPECT_EQ(describe(w.closed[0]), head + "s3 6-6 m1 l0 e0]");
      EXPECT_EQ(w.previous_count, 1);
    } else {
      EXPECT_EQ(w.closed_count, 0) << k;
    }
    if (k == 4) {
      // The open window's cells at its rows, and nothing else, in the mask.
      std::vector<uint8_t> mask(64 * 32);
      // The result is the number of cells marked: 10 columns times 4 rows. The window starts at
      // cell 7,4, so it covers columns 7 to 16 and rows 4 to 7.
      EXPECT_EQ(gamewin_build_mask(&w, 64, 32, mask.data()), 40);
      for (int row = 0; row < 32; ++row) {
        for (int col = 0; col < 64; ++col) {
          const bool inside = col >= 7 && col < 17 && row >= 4 && row < 8;
          ASSERT_EQ(mask[row * 64 + col], inside ? 1 : 0) << col << "," << row;
        }
      }
    }
  }
  auto line = [](int n) { return std::to_string(n); };
  const std::string expect[] = {
      head + "s1 2-2 m0 l" + line(lines[0]) + " e" + line(lines[0]) + "]",
      head + "s1 2-3 m0 l1 e0]",
      head + "s1 2-6 m1 l" + line(lines[2]) + " e0]",
      head + "s2 2-6 m1 l0 e0]",
      head + "s2 2-6 m1 l0 e0]",
      head + "s3 2-6 m0 l0 e" + line(lines[5]) + "]",
      head + "s3 3-6 m0 l1 e0]",
      head + "s3 6-6 m1 l" + line(lines[7]) + " e0]",
      "",
      "",
  };
  for (int k = 0; k <= 9; ++k) EXPECT_EQ(got[k], expect[k]) << "frame " << k << " of the sequence";
  // A line of 0 or -1 would mean that the step fell outside the picture or never ran, and the
  // comparisons above would then prove little.
  for (int k : {0, 2, 5, 7}) EXPECT_GT(lines[k], 0) << "a step inside the picture " << k;
  EXPECT_LT(lines[0], lines[2]) << "each step has its own line";
  EXPECT_LT(lines[5], lines[7]);
  // The split of the last frame, published with it.
  const WindowSplit& s = run.frame->snapshot.window_split;
  EXPECT_EQ(s.kind, 1);
  EXPECT_EQ(s.updated, 1);
  EXPECT_EQ(s.start_scroll, 0x0120);
  EXPECT_EQ(s.start_byte, 0x33);
  EXPECT_EQ(s.update_scroll, 0x0120);
  EXPECT_GT(s.start_line, 0);
  EXPECT_GT(s.update_line, s.start_line);
  EXPECT_GT(s.end_line, s.update_line);
  EXPECT_EQ(window_split.kind, 0) << "the tracker's record was reset";
}

// Runs the same disc with the other hook tables. The counts are summed because none can be
// negative, so a sum of 0 means each is 0. The start line must be -1 rather than 0, since that is
// how an empty split record looks.
TEST(WindowDisc, ProductTablesLeaveEverySnapshotEmpty) {
  DiscFixture disc;
  ASSERT_TRUE(game_fixture_disc(&disc));
  PublishingDiscRun run;
  ASSERT_TRUE(run.start(disc, game_data_product()));
  for (int i = 0; i < 120; ++i) {
    run.frame_and_publish();
    const FrameSnapshot& s = run.frame->snapshot;
    ASSERT_EQ(s.windows.count + s.windows.previous_count + s.windows.closed_count, 0) << i;
    ASSERT_EQ(s.windows.sat_valid, 0) << i;
    ASSERT_EQ(s.window_split.kind, 0) << i;
    ASSERT_EQ(s.window_split.start_line, -1) << i;
  }
}

}  // namespace
