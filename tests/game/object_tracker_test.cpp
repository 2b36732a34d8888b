// The object tracker: its hooks on the poke harness (edge cases, the commit's
// copies and map block, the pick at a SAT DMA), the publication pick on
// hand-made tracker states, and the fixture disc's object loop published
// frame by frame.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/vdc.h"
#include "frontend/publish.h"
#include "game/hook_dispatch.h"
#include "game/object_tracker.h"
#include "tests/game/hook_test_fixture.h"
#include "tests/game/publishing_disc_run.h"
#include "tests/support/game_fixture.h"

namespace {

// Follows game objects from the hooks to the published frame. One group of tests plays single
// hooks through small helpers: a loop start opens a snapshot, object and sprite hooks fill it, and
// a commit stores it in a ring of four. The next group checks which snapshot is picked, first when
// a SAT DMA starts and then at publication, on states filled by hand. The last group runs the
// fixture disc and compares the published objects with what its program writes. The hooks reach
// the tracker through the global object_tracker, which is set only while a test of this class
// runs.
class ObjectTrackerHooks : public FixtureTablesTest {
 public:
  void SetUp() override {
    FixtureTablesTest::SetUp();
    if (HasFatalFailure()) return;
    tracker_ = std::make_unique<ObjectTracker>();
    object_tracker_reset(tracker_.get());
    object_tracker = tracker_.get();
  }
  void TearDown() override {
    // The global is cleared while tracker_ still owns the object, so no hook can follow a dangling
    // pointer after the fixture is destroyed.
    object_tracker = nullptr;
    FixtureTablesTest::TearDown();
  }
  // Gives every table row a fresh tracker, intact game code and no DMA in progress. The DMA
  // counter of the console keeps running between rows, so its present value is stored as already
  // seen; otherwise the next dispatch would take an old DMA for a new one and run the pick.
  void restart() {
    object_tracker_reset(tracker_.get());
    h_.load_game_banks(fixture_);
    h_.console->vdc.sat_dma_remaining = 0;
    tracker_->last_dma_count = static_cast<int32_t>(h_.console->vdc.sat_dma_count);
  }
  // $4D58 opens a snapshot. The bank is a parameter because the hook must refuse the same address
  // with another bank mapped.
  void loop_start(uint8_t mpr2 = 0x80) { h_.at(0x4D58, mpr2).dispatch(); }
  // $4DAC announces the object whose number is in X; the sprites that follow are credited to it.
  void object(uint8_t x) { h_.at(0x4DAC, 0x80).regs(0, x, 0).dispatch(); }
  // $4E60 announces a sprite, and $2216 holds the number of the SAT entry it takes.
  void sprite(uint8_t n) { h_.work_ram(0x2216, {n}).at(0x4E60, 0x80).dispatch(); }
  // $4DAA closes the open snapshot and stores it in the ring.
  void commit() { h_.at(0x4DAA, 0x80).dispatch(); }
  // The reassignment hook runs in the MPR3 window, $6000-$7FFF. Its first number is read from
  // $7673, offset $1673 of bank $86, and the second comes in Y. The result is a remap entry from b
  // to y.
  void reassign(uint8_t b, uint8_t y) { h_.cd_ram(0x86, 0x1673, {b}).at(0x7108, 0x80, 0x86).regs(0, 0, y).dispatch(); }
  void hero(uint16_t pc, uint8_t a) {
    // The hero's code is in bank $81; "any bank" is shown by mapping a copy
    // of it in bank $84.
    const std::vector<uint8_t> code = game_fixture_bytes(fixture_, 0x81, pc, 7);
    h_.cd_ram(0x84, pc & 0x1FFF, code).at(pc, 0x80, 0x84).regs(a, 0, 0).dispatch();
  }

  // The newest snapshot in a few words: commits, the objects present, the
  // SAT entries' objects, the remap, the hero, and what displayed holds.
  std::string summary() const {
    const ObjectTracker& t = *tracker_;
    std::string out = "commits " + std::to_string(t.commits);
    if (t.commits > 0) {
      // Commits are counted from 1, so snapshot n lies in slot (n - 1) & 3: the fifth overwrites
      // slot 0.
      const ObjectSnapshot& s = t.ring[(t.commits - 1) & 3];
      out += " present";
      for (int i = 0; i < kObjectCount; ++i) {
        if (s.present[i]) out += " " + std::to_string(i);
      }
      out += " sat";
      for (int j = 0; j < kObjectCount; ++j) {
        if (s.sat_object[j] != kNoObject) out += " " + std::to_string(j) + ":" + std::to_string(s.sat_object[j]);
      }
      out += " remap";
      for (int i = 0; i < kObjectCount; ++i) {
        if (s.remap[i] != kNoObject) out += " " + std::to_string(i) + ">" + std::to_string(s.remap[i]);
      }
      out += " hero " + std::to_string(s.hero);
    }
    out += t.displayed_valid ? " shown " + std::to_string(t.displayed.seq) : " shown -";
    return out;
  }

  std::unique_ptr<ObjectTracker> tracker_;
};

TEST_F(ObjectTrackerHooks, EdgeCasesAsATable) {
  struct Row {
    const char* what;
    // A lambda without captures converts to this plain function pointer. It gets the fixture as an
    // argument, which is why the helpers of the class are public: a test body could not reach
    // protected members through a pointer to its base class.
    void (*run)(ObjectTrackerHooks*);
    const char* expect;
  };
  const Row rows[] = {
      {"a loop of two objects and three sprites",
       [](ObjectTrackerHooks* f) {
         f->loop_start();
         f->object(2);
         f->sprite(0);
         f->sprite(1);
         f->object(5);
         f->sprite(2);
         f->commit();
       },
       "commits 1 present 2 5 sat 0:2 1:2 2:5 remap hero 255 shown -"},
      {"X = 70 fills entry 6",
       [](ObjectTrackerHooks* f) {
         f->loop_start();
         // X is reduced to the 64 entries: 70 - 64 = 6.
         f->object(70);
         f->sprite(3);
         f->commit();
       },
       "commits 1 present 6 sat 3:6 remap hero 255 shown -"},
      {"$2216 at 64 records nothing",
       [](ObjectTrackerHooks* f) {
         f->loop_start();
         f->object(1);
         // Unlike X, the sprite number is not wrapped. Entries 64 and 200 lie outside the table
         // and are dropped, so entry 0 stays free of a false owner.
         f->sprite(64);
         f->sprite(200);
         f->commit();
       },
       "commits 1 present 1 sat remap hero 255 shown -"},
      {"a sprite before any object names no object",
       [](ObjectTrackerHooks* f) {
         f->loop_start();
         // No object has been announced since the loop start, so the entry keeps kNoObject and is
         // missing from the summary.
         f->sprite(0);
         f->commit();
       },
       "commits 1 present sat remap hero 255 shown -"},
      {"a reassignment reaches the next commit only",
       [](ObjectTrackerHooks* f) {
         // Reassignments are gathered before the loop starts and handed over by its commit. The
         // second commit finds none left, so the newest snapshot has an empty remap.
         f->reassign(5, 7);
         f->reassign(63, 0);
         f->loop_start();
         f->commit();
         f->loop_start();
         f->commit();
       },
       "commits 2 present sat remap hero 255 shown -"},
      {"a reassignment in the snapshot",
       [](ObjectTrackerHooks* f) {
         f->reassign(5, 7);
         // 63 and 0 are the two ends of the valid range, so both limits are shown to be accepted.
         f->reassign(63, 0);
         f->loop_start();
         f->commit();
       },
       "commits 1 present sat remap 5>7 63>0 hero 255 shown -"},
      {"reassignments with b = y, b at 64, y at 64 change nothing",
       [](ObjectTrackerHooks* f) {
         // b = y would map an object to itself, and the other three calls have a number outside 0
         // to 63.
         f->reassign(5, 5);
         f->reassign(64, 3);
         f->reassign(3, 64);
         f->reassign(255, 1);
         f->loop_start();
         f->commit();
       },
       "commits 1 present sat remap hero 255 shown -"},
      {"a reassignment with bank $85 in MPR3 changes nothing",
       [](ObjectTrackerHooks* f) {
         // The six signature bytes are copied to bank $85, so they match there. The refusal
         // therefore comes from the bank number, whereas the hero's hooks accept any bank.
         f->h_.cd_ram(0x85, 0x1108, game_fixture_bytes(f->fixture_, 0x86, 0x7108, 6));
         f->h_.at(0x7108, 0x80, 0x85).regs(0, 0, 7).dispatch();
         f->loop_start();
         f->commit();
       },
       "commits 1 present sat remap hero 255 shown -"},
      {"the hero from $75A5",
       [](ObjectTrackerHooks* f) {
         f->hero(0x75A5, 3);
         f->loop_start();
         f->commit();
       },
       "commits 1 present sat remap hero 3 shown -"},
      {"the hero from $75A7",
       [](ObjectTrackerHooks* f) {
         f->hero(0x75A7, 9);
         f->loop_start();
         f->commit();
       },
       "commits 1 present sat remap hero 9 shown -"},
      {"a hero of 64 is none",
       [](ObjectTrackerHooks* f) {
         f->hero(0x75A5, 3);
         // The second value replaces the valid 3 with 255, none, instead of being ignored.
         f->hero(0x75A7, 64);
         f->loop_start();
         f->commit();
       },
       "commits 1 present sat remap hero 255 shown -"},
      {"a commit without a loop start does nothing",
       [](ObjectTrackerHooks* f) {
         f->object(4);
         f->commit();
       },
       "commits 0 shown -"},
      {"a second commit without a new start does nothing",
       [](ObjectTrackerHooks* f) {
         f->loop_start();
         f->object(4);
         f->commit();
         // The first commit closed the loop, so object 8 has no open snapshot to go to and the
         // second commit adds nothing.
         f->object(8);
         f->commit();
       },
       "commits 1 present 4 sat remap hero 255 shown -"},
      {"a second loop start discards the half-filled snapshot",
       [](ObjectTrackerHooks* f) {
         f->loop_start();
         f->object(3);
         f->sprite(0);
         // Object 3 and its sprite 0 must both vanish; only what follows the newest loop start
         // counts.
         f->loop_start();
         f->object(4);
         f->sprite(1);
         f->commit();
       },
       "commits 1 present 4 sat 1:4 remap hero 255 shown -"},
      {"the loop with bank $81 in MPR2 is not the game's",
       [](ObjectTrackerHooks* f) {
         f->loop_start(0x81);
         f->commit();
       },
       "commits 0 shown -"},
      {"a changed signature byte stops the loop start",
       [](ObjectTrackerHooks* f) {
         // $4D5C is four bytes after the hooked PC, so the hook must compare code beyond its first
         // instruction.
         f->h_.cd_ram(0x80, 0x0D5C, {0x00});
         f->loop_start();
         f->commit();
       },
       "commits 0 shown -"},
      {"a commit during a SAT DMA is shown at once",
       [](ObjectTrackerHooks* f) {
         f->loop_start();
         f->object(1);
         f->commit();
         // A non-zero remainder means that the table is still being sent. The second commit then
         // becomes the displayed snapshot itself, although the DMA counter has not moved; the
         // first, made with no transfer running, was not shown.
         f->h_.console->vdc.sat_dma_remaining = 700;
         f->loop_start();
         f->object(2);
         f->commit();
       },
       "commits 2 present 2 sat remap hero 255 shown 2"},
  };
  for (const Row& r : rows) {
    restart();
    r.run(this);
    EXPECT_EQ(summary(), r.expect) << r.what;
  }
}

TEST_F(ObjectTrackerHooks, CommitCopiesTheGameStateAndTheSatWithinVram) {
  Console* c = h_.console;
  // Object 9's bytes and the rest of the state the commit reads.
  h_.work_ram(0x2F78 + 9, {0x34}).work_ram(0x2FB8 + 9, {0x12}).work_ram(0x2FF8 + 9, {0x78});
  h_.work_ram(0x3038 + 9, {0x01}).work_ram(0x2F38 + 9, {0x28}).work_ram(0x2EF8 + 9, {0x47});
  h_.work_ram(0x2EB6 + 9, {'P'}).work_ram(0x2C33, {0x21, 0x03}).work_ram(0x2C35, {0xFE, 0xFF});
  h_.work_ram(0x2092, {0x5A}).work_ram(0x205F, {0x10, 0x00}).work_ram(0x205D, {0x00, 0x01});
  const uint16_t arrays[] = {0x2736, 0x2A66, 0x2ADF, 0x2B3F, 0x2B9F, 0x2BCF, 0x2A36, 0x28E6};
  // Each array starts 50 higher, cut to a byte: array 6 starts at 300 - 256 = 44. At any one slot
  // the eight arrays hold different bytes, so a swapped source address is caught.
  for (int a = 0; a < 8; ++a) {
    std::vector<uint8_t> bytes(kEnemySlotCount);
    for (int s = 0; s < kEnemySlotCount; ++s) bytes[s] = static_cast<uint8_t>(a * 50 + s);
    h_.work_ram(arrays[a], bytes);
  }
  // Each word is derived from its own address, so a copied word tells where it was read.
  for (int w = 0; w < 0x8000; ++w) c->vdc.vram[w] = static_cast<uint16_t>(w ^ 0x5A5A);
  c->vdc.regs[kVdcSatb] = 0x7FF0;  // the last four entries' words, then VRAM's start
  // Five loops: the fifth lies in ring slot 0 again.
  for (int n = 0; n < 5; ++n) {
    loop_start();
    object(9);
    // The commit reads $2216 as the number of entries used. It is n + 1 here, so a slot 0 left
    // over from the first loop would show 1 and not 5.
    h_.work_ram(0x2216, {static_cast<uint8_t>(n + 1)});
    commit();
  }
  const ObjectTracker& t = *tracker_;
  ASSERT_EQ(t.commits, 5);
  const ObjectSnapshot& s = t.ring[0];
  EXPECT_EQ(s.seq, 5);
  // Slot 1 still holds the second loop: the fifth replaced only the oldest snapshot.
  EXPECT_EQ(t.ring[1].seq, 2);
  EXPECT_EQ(s.sat_used, 5);
  EXPECT_EQ(s.sat_address, 0x7FF0);
  EXPECT_EQ(s.camera_x, 0x0321);
  EXPECT_EQ(s.camera_y, 0xFFFE);
  // The low byte comes from $2F78 + 9 and the high byte from $2FB8 + 9, giving $1234. Y is built
  // the same way from $2FF8 and $3038.
  EXPECT_EQ(s.x[9], 0x1234);
  EXPECT_EQ(s.y[9], 0x0178);
  EXPECT_EQ(s.flags[9], 0x28);
  EXPECT_EQ(s.anim[9], 0x47);
  EXPECT_EQ(s.kind[9], 'P');
  for (int j = 0; j < kObjectCount; ++j) {
    for (int k = 0; k < 4; ++k) {
      // The address wraps at the end of VRAM: entry 4 begins at $7FF0 + 16 = $8000, which becomes
      // word 0.
      const int w = (0x7FF0 + 4 * j + k) & 0x7FFF;
      ASSERT_EQ(s.sat[j][k], static_cast<uint16_t>(w ^ 0x5A5A)) << j << " " << k;
    }
  }
  const uint8_t* got[] = {s.enemy_object, s.enemy_a, s.enemy_b, s.enemy_c, s.enemy_d, s.enemy_e, s.enemy_hp,
                          s.enemy_max_hp};
  for (int a = 0; a < 8; ++a) {
    for (int slot = 0; slot < kEnemySlotCount; ++slot) ASSERT_EQ(got[a][slot], static_cast<uint8_t>(a * 50 + slot)) << a << " " << slot;
  }
  EXPECT_EQ(s.state_byte, 0x5A);
  EXPECT_EQ(s.map_word_a, 0x0010);
  // Both map banks are 0 here: refused, so the count of tiles is dropped.
  EXPECT_EQ(s.map_word_b, 0);
}

TEST_F(ObjectTrackerHooks, MapBlockAsATable) {
  struct Row {
    const char* what;
    uint8_t bank_a;
    uint16_t offset_a;
    uint8_t bank_b;
    uint16_t offset_b;
    bool a_copied;
    bool b_copied;
  };
  // The last two rows mark the limit: $1800 in bank $87 is the last start from which map_b fits,
  // and one byte further it is refused. A block may cross from one CD RAM bank to the next but not
  // leave bank $87.
  const Row rows[] = {
      {"both in bank $80", 0x80, 0x1000, 0x80, 0x0800, true, true},
      {"map_a in ROM bank $7F", 0x7F, 0x1000, 0x81, 0x0000, false, true},
      {"map_b in work RAM bank $F8", 0x80, 0x0000, 0xF8, 0x0000, true, false},
      {"map_b ending at bank $87's end", 0x86, 0x1F00, 0x87, 0x1800, true, true},
      {"map_b running past bank $87", 0x80, 0x0000, 0x87, 0x1801, true, false},
  };
  CdUnit* cd = h_.console->cd_unit;
  for (const Row& r : rows) {
    restart();
    // Banks $81-$87 get a pattern; bank $80 keeps the game's code.
    for (size_t i = 0x2000; i < kCdRamBytes; ++i) cd->cd_ram[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    // The game keeps a bank byte and a separate 16-bit offset for each map, low byte first.
    h_.work_ram(0x2C52, {r.bank_a}).work_ram(0x2052, {static_cast<uint8_t>(r.offset_a), static_cast<uint8_t>(r.offset_a >> 8)});
    h_.work_ram(0x2C57, {r.bank_b}).work_ram(0x2C55, {static_cast<uint8_t>(r.offset_b), static_cast<uint8_t>(r.offset_b >> 8)});
    h_.work_ram(0x205D, {0x00, 0x01});
    loop_start();
    commit();
    const ObjectSnapshot& s = tracker_->ring[0];
    // The count of tiles survives only when both copies succeeded, so a reader never gets a count
    // for a missing map.
    EXPECT_EQ(s.map_word_b, r.a_copied && r.b_copied ? 0x0100 : 0) << r.what;
    // This buffer stands in for either refused map, so kObjectMapBBytes must not become smaller
    // than kObjectMapABytes.
    const std::vector<uint8_t> zeros(kObjectMapBBytes, 0);
    // For bank $86 and offset $1F00 the source is 6 * $2000 + $1F00 = $DF00. The address is formed
    // only for rows that expect a copy, as a ROM or work RAM bank would point outside cd_ram.
    const uint8_t* want_a = r.a_copied ? cd->cd_ram + (r.bank_a - 0x80) * 0x2000 + r.offset_a : zeros.data();
    const uint8_t* want_b = r.b_copied ? cd->cd_ram + (r.bank_b - 0x80) * 0x2000 + r.offset_b : zeros.data();
    EXPECT_EQ(std::memcmp(s.map_a, want_a, kObjectMapABytes), 0) << r.what;
    EXPECT_EQ(std::memcmp(s.map_b, want_b, kObjectMapBBytes), 0) << r.what;
  }
}

// The pick at a new SAT DMA, on a ring filled by hand: the newest snapshot
// whose SAT address is the DMA's source, among the committed ones only.
TEST_F(ObjectTrackerHooks, SatDmaPickAsATable) {
  struct Row {
    const char* what;
    int32_t commits;
    uint16_t source;
    int32_t shown;  // the displayed seq, 0: displayed_valid 0
  };
  const Row rows[] = {
      {"the newest with that address", 6, 0x7E00, 6},
      {"an older one", 6, 0x7F00, 5},
      {"the oldest in the ring", 6, 0x7C00, 3},
      {"an address no snapshot has", 6, 0x7D00, 0},
      {"two commits: the stale slots are not searched", 2, 0x7C00, 0},
      {"two commits: an empty slot's address 0 is not searched", 2, 0x0000, 0},
      {"no commits", 0, 0x0000, 0},
  };
  // Slots hold seq 5, 6, 3, 4 (slot 2 and 3 also hold stale data for two
  // commits); seq 6 and 4 share $7E00.
  const uint16_t address_of_seq[] = {0, 0, 0x7A00, 0x7C00, 0x7E00, 0x7F00, 0x7E00};
  for (const Row& r : rows) {
    restart();
    ObjectTracker& t = *tracker_;
    for (int seq = 3; seq <= 6; ++seq) {
      // Seqs 3 to 6 go to slots 2, 3, 0 and 1, the places that real commits would have used.
      ObjectSnapshot& s = t.ring[(seq - 1) & 3];
      s.seq = seq;
      s.sat_address = address_of_seq[seq];
    }
    // Slots 0 and 1 become commits 1 and 2, while slots 2 and 3 keep seqs 3 and 4. A search of the
    // whole ring would find $7C00 in slot 2; one limited by the commit count must not.
    if (r.commits == 2) {
      t.ring[0].seq = 1;
      t.ring[0].sat_address = 0x7A00;
      t.ring[1].seq = 2;
      t.ring[1].sat_address = 0x7A00;
    }
    t.commits = r.commits;
    t.displayed.seq = 99;  // kept when nothing matches
    t.displayed_valid = 1;
    VdcState& vdc = h_.console->vdc;
    // A changed counter is what marks a DMA as new; the source then selects the snapshot.
    vdc.sat_dma_count += 1;
    vdc.sat_dma_source = r.source;
    // $1234 is not one of the hook addresses used above: the DMA check runs at any PC.
    h_.at(0x1234, 0x80).dispatch();
    // The DMA counts as handled even when no snapshot matches, so it is not looked up again at the
    // next instruction.
    EXPECT_EQ(t.last_dma_count, static_cast<int32_t>(vdc.sat_dma_count)) << r.what;
    EXPECT_EQ(t.displayed_valid, r.shown != 0) << r.what;
    EXPECT_EQ(t.displayed.seq, r.shown != 0 ? r.shown : 99) << r.what;
    if (r.shown != 0) {
      EXPECT_EQ(t.displayed.sat_address, r.source) << r.what;
    }
  }
  // The check runs at phase 0 only.
  restart();
  h_.console->vdc.sat_dma_count += 1;
  h_.at(0x1234, 0x80).dispatch(1);
  EXPECT_NE(tracker_->last_dma_count, static_cast<int32_t>(h_.console->vdc.sat_dma_count));
}

// The publication pick on hand-made trackers: d = published_drawn_seq,
// a = published_displayed_seq, e = the displayed snapshot's seq; the ring
// holds the seqs given by slot (0: empty).
TEST(ObjectTrackerPick, PublicationPickAsATable) {
  struct Row {
    const char* what;
    int32_t valid;
    int32_t e, d, a;
    int32_t ring[4];
    int32_t mode;
    int32_t drawn;  // the chosen seq; also the new published_drawn_seq
  };
  // Snapshot d + 1 would lie in slot d & 3 and d itself in slot (d - 1) & 3. With e = 5, d = 6, a
  // = 5, slot 2 holding 7 gives 7; if it holds 3, slot 1 still has 6 and that is drawn again. Mode
  // 1 draws the displayed snapshot, mode 2 a newer one from the ring, mode 0 none.
  const Row rows[] = {
      {"the first publication", 1, 5, 0, 0, {5, 2, 3, 4}, 1, 5},
      {"the display moved on by one", 1, 6, 5, 5, {5, 6, 7, 4}, 1, 6},
      {"one ahead through slot d & 3 (e = d = a)", 1, 5, 5, 5, {5, 6, 3, 4}, 2, 6},
      {"one ahead through slot d & 3 (e = d - 1, d > a)", 1, 5, 6, 5, {5, 6, 7, 4}, 2, 7},
      {"kept one ahead through slot (d - 1) & 3", 1, 5, 6, 5, {5, 6, 3, 4}, 2, 6},
      {"e = d with no newer loop: the displayed one", 1, 5, 5, 5, {5, 2, 3, 4}, 1, 5},
      {"e = d - 1 with neither: the displayed one", 1, 5, 6, 5, {5, 2, 3, 4}, 1, 5},
      {"e = d but a is newer and d not above it", 1, 5, 5, 6, {5, 6, 3, 4}, 1, 5},
      {"e = d - 1 and d = a", 1, 5, 6, 6, {5, 6, 7, 4}, 1, 5},
      {"e two behind d", 1, 4, 6, 4, {5, 6, 7, 4}, 1, 4},
      {"a stale slot d & 3 is not d + 1", 1, 5, 5, 5, {5, 2, 3, 4}, 1, 5},
      {"nothing shown: the published seqs return to 0", 0, 5, 6, 5, {5, 6, 7, 4}, 0, 0},
  };
  for (const Row& r : rows) {
    auto t = std::make_unique<ObjectTracker>();
    object_tracker_reset(t.get());
    for (int slot = 0; slot < 4; ++slot) {
      t->ring[slot].seq = r.ring[slot];
      // The ring's copies and the displayed copy get different cameras for the same seq, so the
      // last check of the loop can tell which of them was drawn.
      t->ring[slot].camera_x = static_cast<uint16_t>(100 + r.ring[slot]);
    }
    t->displayed = t->ring[(r.e - 1) & 3];
    t->displayed.seq = r.e;
    t->displayed.camera_x = static_cast<uint16_t>(0xFF00 + r.e);
    t->displayed.camera_y = 0x8001;
    t->displayed_valid = r.valid;
    t->published_drawn_seq = r.d;
    t->published_displayed_seq = r.a;
    auto out = std::make_unique<ObjectFrameState>();
    // A non-zero filler, so that a field the pick forgets to write does not pass as a correct
    // zero.
    std::memset(out.get(), 0x77, sizeof *out);
    object_tracker_pick(t.get(), out.get());
    EXPECT_EQ(out->mode, r.mode) << r.what;
    EXPECT_EQ(out->displayed_valid, r.valid) << r.what;
    EXPECT_EQ(t->published_drawn_seq, r.drawn) << r.what;
    // With nothing displayed both published seqs return to 0, and the next pick starts as if it
    // were the first publication.
    EXPECT_EQ(t->published_displayed_seq, r.valid ? r.e : 0) << r.what;
    if (!r.valid) continue;
    EXPECT_EQ(out->snapshot.seq, r.drawn) << r.what;
    EXPECT_EQ(out->displayed.seq, r.e) << r.what;
    // The frame's camera comes from the displayed snapshot even when a newer one is drawn. $FF05
    // read as signed is -251.
    EXPECT_EQ(out->camera_x, static_cast<int16_t>(0xFF00 + r.e)) << r.what;
    EXPECT_EQ(out->camera_y, static_cast<int16_t>(0x8001)) << r.what;
    // The drawn snapshot is the ring's or the displayed copy, whole.
    const uint16_t camera = r.mode == 1 ? static_cast<uint16_t>(0xFF00 + r.e) : static_cast<uint16_t>(100 + r.drawn);
    EXPECT_EQ(out->snapshot.camera_x, camera) << r.what;
  }
}

// What the fixture's object loop writes (tests/programs/gamefix.s), for the
// loop of game frame f.
void expect_fixture_loop(const ObjectSnapshot& s) {
  // The fixture uses its frame number as camera X, so the number is taken from the snapshot itself
  // and the other moving values are derived from it.
  const int f = s.camera_x;
  EXPECT_EQ(s.sat_address, (f & 1) ? 0x7F00 : 0x7E00) << "the copy of frame " << f;
  EXPECT_EQ(s.camera_y, 0x0123);
  EXPECT_EQ(s.sat_used, 5);
  const int objects[] = {0, 3, 9};
  const uint16_t x[] = {0x0110, 0x0280, 0x00F0};
  const uint16_t y[] = {0x0040, 0x0158, 0x02C4};
  const uint8_t flags[] = {0x00, 0x08, 0x22};
  const uint8_t anim[] = {0x11, 0x15, 0x60};
  const char kind[] = "EPF";
  // k walks through the expected objects beside i, so their numbers must stay in ascending order.
  for (int i = 0, k = 0; i < kObjectCount; ++i) {
    if (k < 3 && objects[k] == i) {
      EXPECT_EQ(s.present[i], 1) << i;
      // Objects move one unit a frame: in frame 20 object 0 is at $0110 + $14 = $0124.
      EXPECT_EQ(s.x[i], static_cast<uint16_t>(x[k] + f)) << i;
      EXPECT_EQ(s.y[i], y[k]) << i;
      EXPECT_EQ(s.flags[i], flags[k]) << i;
      EXPECT_EQ(s.anim[i], anim[k]) << i;
      EXPECT_EQ(s.kind[i], kind[k]) << i;
      ++k;
    } else {
      EXPECT_EQ(s.present[i], 0) << i;
    }
  }
  // Objects 0 and 3 own two sprites each and object 9 one, which accounts for the five used
  // entries.
  const uint8_t sat_object[] = {0, 0, 3, 3, 9};
  const uint16_t sat[5][4] = {
      {0x0050, 0x0030, 0x0100, 0x0081},
      {0x0060, 0x0040, 0x0102, 0x0081},
      {0x0070, 0x0050, 0x0200, 0x108D},
      {0x0070, 0x0060, 0x0208, 0x108E},
      {0x00C0, 0x00B0, 0x0300, 0x0085},
  };
  for (int j = 0; j < kObjectCount; ++j) EXPECT_EQ(s.sat_object[j], j < 5 ? sat_object[j] : kNoObject) << j;
  for (int j = 0; j < 5; ++j) {
    for (int k = 0; k < 4; ++k) {
      // Word 1 is the sprite's X position, the only word that moves. Only the low byte of the
      // frame number is added, so it starts again after 256 frames.
      const uint16_t want = k == 1 ? static_cast<uint16_t>(sat[j][k] + (f & 0xFF)) : sat[j][k];
      EXPECT_EQ(s.sat[j][k], want) << j << " " << k;
    }
  }
  // The values follow the order of the arrays list below: the object number, bytes a to e, then
  // the current and the maximum hit points.
  const uint8_t slot0[] = {3, 0x21, 0x22, 0x23, 9, 0, 7, 10};
  const uint8_t slot1[] = {9, 0x31, 0x32, 0x33, 0xFF, 0xFF, 2, 4};
  const uint8_t* arrays[] = {s.enemy_object, s.enemy_a, s.enemy_b, s.enemy_c,
                             s.enemy_d,      s.enemy_e, s.enemy_hp, s.enemy_max_hp};
  for (int a = 0; a < 8; ++a) {
    EXPECT_EQ(arrays[a][0], slot0[a]) << a;
    EXPECT_EQ(arrays[a][1], slot1[a]) << a;
  }
  // $FF marks a slot with no object, so an unused slot is not mistaken for one that belongs to
  // object 0.
  for (int slot = 2; slot < kEnemySlotCount; ++slot) EXPECT_EQ(s.enemy_object[slot], 0xFF) << slot;
  EXPECT_EQ(s.state_byte, 0x5A);
  EXPECT_EQ(s.map_word_a, 0x0010);
  EXPECT_EQ(s.map_word_b, 0x0020);
  // A remap lasts for one commit only, so finding 5 to 7 in each checked loop means the
  // reassignment hook fired again for it.
  for (int i = 0; i < kObjectCount; ++i) EXPECT_EQ(s.remap[i], i == 5 ? 7 : kNoObject) << i;
  EXPECT_EQ(s.hero, 3);
}

TEST(ObjectTrackerDisc, PublishesTheLoopWhoseSatTheDmaSent) {
  GameFixtureData fixture;
  std::string error;
  ASSERT_TRUE(game_fixture_data(&fixture, &error)) << error;
  DiscFixture disc;
  ASSERT_TRUE(game_fixture_disc(&disc));
  // Declared after the fixture and the disc, so it is destroyed before the tables and files it
  // runs on.
  PublishingDiscRun run;
  ASSERT_TRUE(run.start(disc, &fixture.data));
  // Boot's reads take about 46 frames; then a loop a frame.
  for (int i = 0; i < 600 && run.game_frame() < 20; ++i) run.frame_and_publish();
  ASSERT_GE(run.game_frame(), 20);
  const CdUnit* cd = run.console->cd_unit;
  int previous = -1;
  for (int n = 0; n < 8; ++n) {
    run.frame_and_publish();
    const ObjectFrameState& o = run.frame->snapshot.objects;
    ASSERT_EQ(o.mode, kObjectStateDisplayed) << "frame " << n;
    ASSERT_EQ(o.displayed_valid, 1);
    // In displayed mode the drawn snapshot is the displayed one, so both seqs agree.
    EXPECT_EQ(o.snapshot.seq, o.displayed.seq);
    EXPECT_EQ(o.displayed.sat_address, run.console->vdc.sat_dma_source);
    EXPECT_EQ(o.camera_x, static_cast<int16_t>(o.displayed.camera_x));
    expect_fixture_loop(o.displayed);
    // One loop a frame, each shown by the next frame's DMA.
    if (previous >= 0) {
      // Camera X is the frame number, so a step of exactly 1 shows that no loop was skipped or
      // published twice.
      EXPECT_EQ(o.displayed.camera_x, previous + 1);
    }
    previous = o.displayed.camera_x;
    // The fixture's map_a lies at $1000 in bank $80 and map_b at the start of bank $81, CD RAM
    // offset $2000.
    EXPECT_EQ(std::memcmp(o.displayed.map_a, cd->cd_ram + 0x1000, kObjectMapABytes), 0);
    EXPECT_EQ(std::memcmp(o.displayed.map_b, cd->cd_ram + 0x2000, kObjectMapBBytes), 0);
  }
  EXPECT_GE(run.tracker->commits, 8);
}

TEST(ObjectTrackerDisc, ProductTablesNeverTakeASnapshot) {
  DiscFixture disc;
  ASSERT_TRUE(game_fixture_disc(&disc));
  PublishingDiscRun run;
  // The same disc runs with tables that lack the signatures, so the tracker is present but no hook
  // may fill it.
  ASSERT_TRUE(run.start(disc, game_data_product()));
  for (int i = 0; i < 120; ++i) {
    run.frame_and_publish();
    ASSERT_EQ(run.frame->snapshot.objects.mode, kObjectStateNone) << i;
    ASSERT_EQ(run.frame->snapshot.objects.displayed_valid, 0) << i;
  }
  EXPECT_EQ(run.tracker->commits, 0);
  // Guards against an empty pass: boot takes about 46 of the 120 frames, which leaves some 74 in
  // which the object loop sends its table.
  EXPECT_GT(run.console->vdc.sat_dma_count, 50u) << "the loop's DMAs ran all the same";
}

}  // namespace
