// Hook dispatch on the poke harness: program recognition, the CD fade event,
// the guest range copy, and that watching never changes the console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cd_unit.h"
#include "console/console.h"
#include "frontend/publish.h"
#include "game/game_program.h"
#include "game/game_program_id.h"
#include "game/hook_dispatch.h"
#include "tests/game/hook_test_fixture.h"
#include "tests/support/game_fixture.h"

namespace {

// Runs the hook dispatcher on a harness console: a test puts signature bytes in CD RAM, sets the
// PC, bank and registers, dispatches once, then compares the program id or the CD player's cut
// flag. The tests share the harness, the fixture tables and the global GameProgramId, which starts
// at -1 (no program recognised) and goes back to 0 afterwards so that it does not reach later
// tests. The table tests reload the game banks before each row, which undoes a byte flipped by an
// earlier row.
class HookDispatch : public FixtureTablesTest {
 protected:
  void SetUp() override {
    FixtureTablesTest::SetUp();
    GameProgramId.store(-1);
  }
  void TearDown() override {
    FixtureTablesTest::TearDown();
    GameProgramId.store(0);
  }
};

TEST_F(HookDispatch, ProgramRecognitionAsATable) {
  struct Row {
    const char* what;
    int32_t before;
    uint16_t pc;
    uint8_t mpr2;
    uint8_t a;
    bool flip;  // one signature byte changed in CD RAM
    int phase;
    int32_t id;
    int32_t kind;
  };
  const Row rows[] = {
      {"program 8", -1, 0x40E7, 0x80, 8, false, 0, 8, kScreenPlayfield},
      {"program 0", -1, 0x40E7, 0x80, 0, false, 0, 0, kScreenOther},
      {"program 1", -1, 0x40E7, 0x80, 1, false, 0, 1, kScreenBanded},
      {"program 48", -1, 0x40E7, 0x80, 48, false, 0, 48, kScreenPlayfield},
      {"another bank", 8, 0x40E7, 0x81, 4, false, 0, 8, kScreenPlayfield},
      {"a flipped byte", 8, 0x40E7, 0x80, 4, true, 0, 8, kScreenPlayfield},
      {"phase 1", 8, 0x40E7, 0x80, 4, false, 1, 8, kScreenPlayfield},
      {"the loader after program 8", 8, 0x40DC, 0x80, 4, false, 0, -1, kScreenOther},
      {"the loader with a flipped byte", 8, 0x40DC, 0x80, 4, true, 0, 8, kScreenPlayfield},
  };
  for (const Row& r : rows) {
    h_.load_game_banks(fixture_);
    // The last byte of each signature: the test reads every byte.
    const uint16_t last = r.pc == 0x40E7 ? 0x00EA : 0x00DE;
    // XOR with 1 changes the byte whatever it holds. MPR2 maps $4000-$5FFF, so the start
    // signature's last byte at $40EA is offset $00EA of bank $80.
    if (r.flip) h_.cd_ram(0x80, last, {static_cast<uint8_t>(h_.console->cd_unit->cd_ram[last] ^ 0x01)});
    // A refused hook must leave this value alone: with 8 stored and A = 4, a result of 8 means the
    // hook stayed quiet.
    GameProgramId.store(r.before);
    h_.at(r.pc, r.mpr2).regs(r.a, 0, 0).dispatch(r.phase);
    EXPECT_EQ(game_program_id(), r.id) << r.what;
    // The kind follows from the id, so -1 after the loader must give kScreenOther, the same as
    // program 0.
    EXPECT_EQ(publish_program_kind(game_program_id()), r.kind) << r.what;
  }
}

TEST_F(HookDispatch, CdFadeCutsOnlyAPlayingTrackDuringAFullFade) {
  struct Row {
    const char* what;
    bool cd_unit;
    uint32_t fade_active;
    uint32_t fade_adpcm;
    uint32_t state;
    bool flip;
    uint32_t cut;
  };
  const Row rows[] = {
      {"the full case", true, 1, 0, kCddaPlaying, false, 1},
      {"no CD unit", false, 1, 0, kCddaPlaying, false, 0},
      {"the ADPCM-only fade", true, 1, 1, kCddaPlaying, false, 0},
      {"no fade running", true, 0, 0, kCddaPlaying, false, 0},
      {"the player stopped", true, 1, 0, kCddaStopped, false, 0},
      {"a flipped byte before the PC", true, 1, 0, kCddaPlaying, true, 0},
  };
  for (const Row& r : rows) {
    h_.load_game_banks(fixture_);
    CdUnit* cd = h_.console->cd_unit;
    // The hook's PC $4247 is offset $0247, so this byte lies three before it: the signature also
    // covers code ahead of the hooked instruction.
    if (r.flip) h_.cd_ram(0x80, 0x0244, {static_cast<uint8_t>(cd->cd_ram[0x0244] ^ 0x80)});
    cd->fade_active = r.fade_active;
    cd->fade_adpcm = r.fade_adpcm;
    cd->cdda.state = r.state;
    cd->cdda.cut = 0;
    // Only the console's pointer goes away. The local cd still reaches the unit, so cut can be
    // checked once the pointer is back.
    if (!r.cd_unit) h_.console->cd_unit = nullptr;
    h_.at(0x4247, 0x80).dispatch();
    h_.console->cd_unit = cd;
    EXPECT_EQ(cd->cdda.cut, r.cut) << r.what;
  }
}

TEST_F(HookDispatch, GuestRangeCopyStaysInsideCdRam) {
  // i * 7 alone repeats every 256 bytes; adding i >> 8 makes each page differ, so a copy from the
  // wrong page shows up.
  for (int i = 0; i < kCdRamBytes; ++i) h_.console->cd_unit->cd_ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  std::vector<uint8_t> out(300, 0xAA);
  EXPECT_EQ(hook_copy_guest_range(h_.console, 0x87, 0x1F00, out.data(), 256), 1);
  // Bank $87 at $1F00 is CD RAM offset 7 * $2000 + $1F00 = $FF00, so byte 255 of the copy is the
  // very last one, $FFFF.
  EXPECT_EQ(out[255], h_.console->cd_unit->cd_ram[0xFFFF]);
  struct Refused {
    const char* what;
    int bank;
    unsigned offset;
    int length;
  };
  const Refused refused[] = {{"one past bank $87", 0x87, 0x1F00, 257},
                             {"work RAM", 0xF8, 0, 16},
                             {"ROM", 0x7F, 0, 16},
                             {"a negative length", 0x80, 0, -1}};
  for (const Refused& r : refused) {
    std::vector<uint8_t> untouched(300, 0x55);
    EXPECT_EQ(hook_copy_guest_range(h_.console, r.bank, r.offset, untouched.data(), r.length), 0) << r.what;
    // A refusal writes nothing, so the whole buffer is compared and not only the requested length.
    EXPECT_EQ(untouched, std::vector<uint8_t>(300, 0x55)) << r.what;
  }
  // Across banks $80/$81: the bytes follow each other in CD RAM.
  ASSERT_EQ(hook_copy_guest_range(h_.console, 0x80, 0x1FF0, out.data(), 32), 1);
  // $1FF0 + 32 = $2010: sixteen bytes come from the end of bank $80 and sixteen from the start of
  // bank $81.
  const uint8_t* cd = h_.console->cd_unit->cd_ram;
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 32), std::vector<uint8_t>(cd + 0x1FF0, cd + 0x2010));
}

TEST_F(HookDispatch, ASignatureOverTheIoPageReadsNothingThere) {
  // The program-start signature moved onto the VDC ports (MPR0 = $FF): a read
  // through io_read would acknowledge IRQ1 and start a VRAM read.
  GuestHook moved = fixture_.entries[kFeatureProgramRecognition][kProgramHookStart];
  // start is counted from the PC: $40E7 - $40E7 = 0, the first address of the I/O page.
  moved.start = static_cast<int16_t>(-0x40E7);
  const std::vector<uint8_t> ff(4, 0xFF);
  // The entry only points at these bytes, so ff must outlive the dispatch.
  moved.bytes = ff.data();
  fixture_.entries[kFeatureProgramRecognition][kProgramHookStart] = moved;
  hook_install_data(&fixture_.data);
  Console* c = h_.console;
  c->cpu.mpr[0] = 0xFF;
  c->vdc.status = 0x20;
  c->cpu.irq_request = kIrq1;
  c->vdc.address_register = 2;
  const uint16_t latch = c->vdc.read_latch;
  const uint64_t clock = c->master_clock;
  // With 8 stored and A = 4, the final id of 4 proves that the signature was compared and held;
  // otherwise the unchanged VDC state would prove nothing.
  GameProgramId.store(8);
  h_.at(0x40E7, 0x80).regs(4, 0, 0).dispatch();
  EXPECT_EQ(c->vdc.status, 0x20);
  EXPECT_EQ(c->cpu.irq_request, kIrq1);
  EXPECT_EQ(c->vdc.read_latch, latch);
  EXPECT_EQ(c->vdc.pending_read, 0);
  EXPECT_EQ(c->master_clock, clock);
  // The I/O page reads as $FF for the test, so this all-$FF signature holds.
  EXPECT_EQ(game_program_id(), 4);
}

TEST_F(HookDispatch, AFamilyMissingOneSignatureNeverFires) {
  // The start hook's own bytes stay intact, and the same dispatch gives 8 in the table test.
  // Losing its partner, the loader signature, is enough to silence it.
  game_fixture_drop(&fixture_, kFeatureProgramRecognition, kProgramHookLoader);
  hook_install_data(&fixture_.data);
  GameProgramId.store(-1);
  h_.at(0x40E7, 0x80).regs(8, 0, 0).dispatch();
  EXPECT_EQ(game_program_id(), -1);
  game_fixture_drop(&fixture_, kFeatureCdFadeCut, kCdFadeHookCut);
  hook_install_data(&fixture_.data);
  CdUnit* cd = h_.console->cd_unit;
  cd->fade_active = 1;
  cd->cdda.state = kCddaPlaying;
  h_.at(0x4247, 0x80).dispatch();
  EXPECT_EQ(cd->cdda.cut, 0u);
}

TEST(HookDispatchProduct, EveryFeatureStaysOffAndSaysSoOnce) {
  const GameData* product = game_data_product();
  testing::internal::CaptureStdout();
  hook_print_off_features(product);
  const std::string out = testing::internal::GetCapturedStdout();
  for (int f = 0; f < kFeatureCount; ++f) {
    const std::string line =
        std::string("Game knowledge: ") + kGameFeatureNames[f] + " stays off: this build has no game data for it.\n";
    // This check has to stand beside the next one: find and rfind also agree when the line is
    // absent, both being npos.
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find(line), out.rfind(line)) << out;
  }
}

}  // namespace
