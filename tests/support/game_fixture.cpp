/*
 * Puts an assembled program, gamefix, in the place of the real game. The product's hook tables are
 * copied, and each hook's expected bytes are replaced by those found at the matching label, so
 * that the hooks recognise the fixture's code. The same program can be written to a boot disc, or
 * its banks copied into a HookHarness, which sets console state by hand and calls the hook
 * dispatcher directly. A harness needs a successful start() before its other methods, as they use
 * the console and its CD unit unchecked.
 */
#include "tests/support/game_fixture.h"

#include <cstdlib>
#include <cstring>

#include "console/cd_unit.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/vdc.h"
#include "game/hook_dispatch.h"
#include "tests/support/boot_disc.h"

namespace {

constexpr size_t kBank = 0x2000;

// Where each entry of the product's tables sits in the fixture program.
struct FixtureSite {
  GameFeature feature;
  int32_t action;
  const char* label;
  // A label yields only a logical address, so the bank has to be given here to find the bytes in
  // the image.
  uint8_t bank;
  uint32_t skip_mask;  // bytes the fixture's table leaves open (operands the hook reads)
};

// Row order matters where an action has several rows: site_of falls back on the first of them, and
// a hook without a PC takes it at once.
constexpr FixtureSite kSites[] = {
    {kFeatureProgramRecognition, kProgramHookLoader, "loader_site", 0x80, 0},
    {kFeatureProgramRecognition, kProgramHookStart, "program_start_site", 0x80, 0},
    {kFeatureCdFadeCut, kCdFadeHookCut, "cd_fade_site", 0x80, 0},
    {kFeatureInstantDialog, kDialogHookPrinter, "text_site", 0x80, 0},
    {kFeatureIntroTracking, kIntroHookMenu, "intro_menu_site", 0x80, 0},
    {kFeatureIntroTracking, kIntroHookScript, "intro_script_site", 0x80, 0},
    {kFeatureIntroTracking, kIntroHookTarget1, "intro_target1", 0x80, 0},
    {kFeatureIntroTracking, kIntroHookTarget2, "intro_target2", 0x80, 0},
    {kFeatureIntroTracking, kIntroHookTarget3, "intro_target3", 0x80, 0},
    {kFeatureObjectTracking, kObjectHookLoopStart, "object_loop_site", 0x80, 0},
    {kFeatureObjectTracking, kObjectHookObject, "object_site", 0x80, 0},
    {kFeatureObjectTracking, kObjectHookSprite, "object_sprite_site", 0x80, 0},
    {kFeatureObjectTracking, kObjectHookCommit, "object_commit_site", 0x80, 0},
    {kFeatureObjectTracking, kObjectHookReassign, "reassign_site", 0x86, 0},
    {kFeatureObjectTracking, kObjectHookHero, "hero_site", 0x81, 0},
    {kFeatureWindowTracking, kWindowHookGridOff, "grid_off_site", 0x82, 0},
    {kFeatureWindowTracking, kWindowHookGridOffLong, "grid_off_long_site", 0x82, 0},
    {kFeatureWindowTracking, kWindowHookOpen, "window_open_site", 0x81, 0},
    {kFeatureWindowTracking, kWindowHookOpeningStep, "window_step_site", 0x81, 0},
    {kFeatureWindowTracking, kWindowHookOpened, "window_opened_site", 0x81, 0},
    {kFeatureWindowTracking, kWindowHookCloseStart, "window_close_site", 0x81, 0},
    {kFeatureWindowTracking, kWindowHookClosingStep, "window_closing_site", 0x81, 0},
    {kFeatureWindowTracking, kWindowHookClosed, "window_closed_site", 0x81, 0},
    {kFeatureWindowTracking, kWindowHookSplitEnd, "split_end_site", 0x80, 0},
    {kFeatureWindowTracking, kWindowHookSplitStart, "split_start_site", 0x80, 0},
    {kFeatureWindowTracking, kWindowHookSplitUpdate, "split_update_site", 0x80, 0},
    // Anywhere in CD RAM: the level's zero page (+11) and the table's word
    // (+14, +15); the brighten's pointer (+1).
    {kFeatureFadeTracking, kFadeHookTableFade, "fade_table_site", 0x81, 1u << 11 | 1u << 14 | 1u << 15},
    {kFeatureFadeTracking, kFadeHookBrighten, "brighten_site", 0x81, 1u << 1},
    // Two sites for each action, told apart by their PCs.
    {kFeatureRewardTracking, kRewardHookDefeat, "defeat_site", 0x81, 0},
    {kFeatureRewardTracking, kRewardHookDefeat, "defeat_site_2", 0x81, 0},
    {kFeatureRewardTracking, kRewardHookGold, "gold_site", 0x82, 0},
    {kFeatureRewardTracking, kRewardHookGold, "gold_site_2", 0x82, 0},
    {kFeatureRewardTracking, kRewardHookExp, "exp_site", 0x82, 0},
    {kFeatureRewardTracking, kRewardHookExp, "exp_site_2", 0x82, 0},
};

// The site of an entry: the first for its action whose label is at the
// entry's PC (any for an entry without a PC), else the first for its action.
const FixtureSite* site_of(const ProgramImage& image, GameFeature feature, const GuestHook& hook) {
  // Returned when no label lies at the hook's PC, so that the caller can report a misplaced label
  // by name instead of a missing site.
  const FixtureSite* first = nullptr;
  for (const FixtureSite& s : kSites) {
    if (s.feature != feature || s.action != hook.action) continue;
    if (first == nullptr) first = &s;
    uint16_t pc = 0;
    if (hook.pc == 0 || (program_label(image, s.label, &pc) && pc == hook.pc)) return &s;
  }
  return first;
}

}  // namespace

// Only the low 13 bits of the address count, and a run past the bank's end wraps to its start.
// Bank $81 at $4010 reads from image offset 0x4000 + 0x10 = 0x4010. Bytes past the end of the
// image come back as 0.
std::vector<uint8_t> game_fixture_bytes(const GameFixtureData& fixture, uint8_t bank, uint16_t logical, int count) {
  std::vector<uint8_t> out;
  // The boot image fills the first 8 KiB; bank $80 follows.
  const size_t base = kBank * (1 + static_cast<size_t>(bank - kGameFixtureFirstBank));
  for (int i = 0; i < count; ++i) {
    const size_t at = base + ((logical + static_cast<size_t>(i)) & (kBank - 1));
    out.push_back(at < fixture.image.bytes.size() ? fixture.image.bytes[at] : 0);
  }
  return out;
}

// Stops at the first hook without a usable site, with the message in *error and the families
// handled so far already filled in.
bool game_fixture_data(GameFixtureData* out, std::string* error) {
  if (!program_image_load(&out->image, "gamefix", error)) return false;
  const GameData* product = game_data_product();
  for (int f = 0; f < kFeatureCount; ++f) {
    const HookFamily& family = product->families[f];
    out->entries[f].clear();
    for (int32_t i = 0; i < family.count; ++i) {
      GuestHook hook = family.entries[i];
      const FixtureSite* site = site_of(out->image, static_cast<GameFeature>(f), hook);
      uint16_t pc = 0;
      if (site == nullptr || !program_label(out->image, site->label, &pc)) {
        *error = std::string("gamefix has no site for a hook of \"") + kGameFeatureNames[f] + "\"";
        return false;
      }
      // An entry without a PC (0) holds wherever its code lies.
      if (hook.pc != 0 && pc != hook.pc) {
        *error = std::string("gamefix's ") + site->label + " is not at the hook's PC";
        return false;
      }
      out->bytes.push_back(
          game_fixture_bytes(*out, site->bank, static_cast<uint16_t>(pc + hook.start), hook.length));
      // Points into the heap buffer of the vector just stored. The buffer stays put when the outer
      // container grows, but a copy of the fixture would still refer to the original's bytes.
      hook.bytes = out->bytes.back().data();
      // Added to the product's own mask, so bytes that were already open stay open.
      hook.skip_mask |= site->skip_mask;
      out->entries[f].push_back(hook);
    }
    // Taken only after the family's last push_back, since growth may move the entries.
    out->data.families[f] = HookFamily{out->entries[f].data(), static_cast<int32_t>(out->entries[f].size())};
  }
  return true;
}

// Clears the bytes of each hook with this action but keeps the entry, so the table's length and
// order hold. The data view points at these same entries and shows the change at once.
void game_fixture_drop(GameFixtureData* fixture, GameFeature feature, int32_t action) {
  for (GuestHook& hook : fixture->entries[feature]) {
    if (hook.action == action) hook.bytes = nullptr;
  }
}

bool game_fixture_disc(DiscFixture* out) {
  std::vector<uint8_t> image;
  if (!boot_disc_program("gamefix", &image)) return false;
  BootDiscOptions options;
  options.name = "gamefix";
  return boot_disc_write(image, options, out);
}

// Paints a 40 by 6 cell panel into the background map and sets the work RAM variables that go with
// it. Scroll values are stored low byte first.
void game_fixture_hud(Console* console, uint16_t scroll_x, uint16_t scroll_y) {
  // Selects the 64 by 32 cell map that the cell arithmetic below assumes.
  console->vdc.regs[kVdcMwr] = 0x10;
  uint8_t* ram = console->work_ram;
  ram[0x020E] = static_cast<uint8_t>(scroll_x);
  ram[0x020F] = static_cast<uint8_t>(scroll_x >> 8);
  ram[0x0212] = static_cast<uint8_t>(scroll_y);
  ram[0x0213] = static_cast<uint8_t>(scroll_y >> 8);
  ram[0x0C4A] = 0x56;
  ram[0x0C4B] = 0x34;
  ram[0x0C4C] = 0x12;
  ram[0x0C48] = 99;
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 40; ++c) {
      // The panel starts at column 2, row 4, so its first cell is 2 + 64 * 4 = 258.
      const int cell = (2 + c) % 64 + 64 * ((4 + r) % 32);
      // The top four bits choose palette 3. As a row has an even 40 cells, tile 506 falls on the
      // even columns of every row and 507 on the odd ones, which gives vertical stripes.
      console->vdc.vram[cell] = static_cast<uint16_t>(0x3000 | (506 + ((r * 40 + c) & 1)));
    }
  }
  // A tile takes 16 words: eight rows of planes 0 and 1, then eight of planes 2 and 3. Tile 506
  // gets colour 1 in its left four pixels, tile 507 colour 2 in its right four.
  uint16_t* t506 = &console->vdc.vram[506 * 16];
  uint16_t* t507 = &console->vdc.vram[507 * 16];
  for (int k = 0; k < 8; ++k) {
    t506[k] = 0x00F0;
    t507[k] = 0x0F00;
    t506[k + 8] = 0;
    t507[k + 8] = 0;
  }
  t506[4 + 8] = 0x0080;  // plane 2 at pixel 0 of row 4: colour 1 | 4
  t507[4 + 8] = 0x8000;  // plane 3 at pixel 0 of row 4: colour 8
  // Colours for the two single marked pixels, 5 in tile 506 and 8 in tile 507: full white and full
  // red.
  console->vce.palette[3 * 16 + 5] = 0x1FF;
  console->vce.palette[3 * 16 + 8] = 0x038;
}

HookHarness::~HookHarness() {
  if (console != nullptr) {
    console_teardown(console);
    std::free(console);
  }
}

// Sets up and resets a console on a minimal disc with one data track, without the fixture program;
// load_game_banks brings that in.
bool HookHarness::start() {
  DiscFixtureDesc desc;
  desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 8));
  if (!disc_fixture_write(desc, &disc)) return false;
  // Zeroed raw memory with no constructor run, which is why the destructor releases it with free.
  console = static_cast<Console*>(std::calloc(1, sizeof(Console)));
  if (console == nullptr || console_setup(console, nullptr, disc.cue_path.c_str()) != 0) return false;
  console_reset(console);
  // The bank loader and cd_ram() write through the CD unit, so a console without one counts as a
  // failed start.
  return console->cd_unit != nullptr;
}

// Skips the 8 KiB boot image, so image offset 0x2000 lands at the start of CD RAM, bank $80. A
// bank that the image does not hold in full ends the copy and leaves the rest of CD RAM as it was.
void HookHarness::load_game_banks(const GameFixtureData& fixture) {
  for (int b = 0; b < kGameFixtureBanks; ++b) {
    const size_t from = kBank * static_cast<size_t>(1 + b);
    if (from + kBank > fixture.image.bytes.size()) break;
    std::memcpy(console->cd_unit->cd_ram + kBank * static_cast<size_t>(b), fixture.image.bytes.data() + from, kBank);
  }
}

HookHarness& HookHarness::cd_ram(uint8_t bank, uint16_t offset, const std::vector<uint8_t>& bytes) {
  const size_t base = kBank * static_cast<size_t>(bank - 0x80);
  // Bank $81, offset $0010 is CD RAM byte 0x2010. The wrap is at the end of CD RAM, not of the
  // bank, so a long run continues into the next bank.
  for (size_t i = 0; i < bytes.size(); ++i) console->cd_unit->cd_ram[(base + offset + i) & (kCdRamBytes - 1)] = bytes[i];
  return *this;
}

HookHarness& HookHarness::work_ram(uint16_t logical, const std::vector<uint8_t>& bytes) {
  // Only the low 13 bits count, so $2010 and $0010 name the same byte.
  for (size_t i = 0; i < bytes.size(); ++i) console->work_ram[(logical + i) & 0x1FFF] = bytes[i];
  return *this;
}

// Maps just the windows $4000-$5FFF and $6000-$7FFF; the other MPRs keep what the reset or the
// test gave them.
HookHarness& HookHarness::at(uint16_t pc, uint8_t mpr2, uint8_t mpr3) {
  console->cpu.pc = pc;
  console->cpu.mpr[2] = mpr2;
  console->cpu.mpr[3] = mpr3;
  return *this;
}

HookHarness& HookHarness::regs(uint8_t a, uint8_t x, uint8_t y) {
  console->cpu.a = a;
  console->cpu.x = x;
  console->cpu.y = y;
  return *this;
}

// Hands the state set by at(), regs() and the RAM writers to the hooks without stepping the CPU
// here, so it comes last in a chain.
HookHarness& HookHarness::dispatch(int phase) {
  hook_dispatch(console, phase);
  return *this;
}
