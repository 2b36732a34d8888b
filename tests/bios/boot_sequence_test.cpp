// Boot from the reset vector on fixture discs through the synthetic BIOS:
// the state at the game's entry, the track search, the failure paths, the
// direct clear of work RAM and a soft reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bios/work_ram.h"
#include "console/bios_services.h"
#include "console/cpu.h"
#include "console/vdc.h"
#include "tests/bios/boot_console.h"
#include "tests/support/boot_disc.h"

namespace {

uint8_t bcd(uint32_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// BCD minute, second, frame of a disc position (LBA + the 2-second lead-in).
void msf(uint32_t lba, uint8_t out[3]) {
  const uint32_t p = lba + 150;
  out[0] = bcd(p / 4500);
  out[1] = bcd(p / 75 % 60);
  out[2] = bcd(p % 75);
}

// The 4-byte loop at the entry: JMP $2B26.
const std::vector<uint8_t> kSpin = {0x4C, 0x26, 0x2B};

TEST(BootSequence, ReachesTheEntryWithTheStartState) {
  const std::vector<uint8_t> image = boot_disc_image_with_entry(kSpin);
  DiscFixture disc;
  ASSERT_TRUE(boot_disc_write(image, BootDiscOptions{}, &disc));
  ConsolePtr console = boot_console_make(disc.cue_path);
  ASSERT_EQ(console->cpu.pc, 0xE0F3);
  ASSERT_EQ(boot_console_run_to(console.get(), kBootEntryAddress), kBootEntryAddress);

  const CpuState& cpu = console->cpu;
  const uint8_t mpr[8] = {0xFF, 0xF8, 0x80, 0x81, 0x82, 0x83, 0x1F, 0x00};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cpu.mpr[i], mpr[i]) << "MPR" << i;
  EXPECT_EQ(cpu.mpr_latch, 0x1F);
  EXPECT_EQ(cpu.speed, 1);
  EXPECT_EQ(cpu.p & (kFlagI | kFlagD), 0);
  // Only the hand-over's return address ($FE9B - 1) is on the stack.
  EXPECT_EQ(cpu.s, 0xFD);
  EXPECT_EQ(boot_ram(console.get(), 0x21FF), 0xFE);
  EXPECT_EQ(boot_ram(console.get(), 0x21FE), 0x9A);

  const Console* c = console.get();
  EXPECT_EQ(boot_ram(c, kBiosSoftResetVector), 0xF3);
  EXPECT_EQ(boot_ram(c, kBiosSoftResetVector + 1), 0xE0);
  EXPECT_EQ(boot_ram(c, kBiosPsgStatus), 0x80);
  for (int i = 0; i < 12; i += 2) {
    EXPECT_EQ(boot_ram(c, static_cast<uint16_t>(kBiosUserVectors + i)), 0xF7);
    EXPECT_EQ(boot_ram(c, static_cast<uint16_t>(kBiosUserVectors + i + 1)), 0xE8);
  }
  EXPECT_EQ(boot_ram(c, kBiosSatbAddress), 0x00);
  EXPECT_EQ(boot_ram(c, kBiosSatbAddress + 1), 0x10);
  EXPECT_EQ(boot_ram(c, kBiosPadMask), 0x1F);
  // The vertical-blank interrupt is on and the handler has been counting.
  EXPECT_NE(boot_ram(c, kBiosCrLow) & 0x08, 0);
  EXPECT_NE(boot_ram(c, kBiosFrameCount), 0);

  EXPECT_EQ(boot_ram(c, kBiosCdTrackRange), 0x01);
  EXPECT_EQ(boot_ram(c, kBiosCdTrackRange + 1), 0x01);
  EXPECT_EQ(boot_ram(c, kBiosCdTrack), 0x01);
  uint8_t lead_out[3];
  msf(disc.total_sectors, lead_out);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(boot_ram(c, static_cast<uint16_t>(kBiosCdLeadOut + i)), lead_out[i]) << i;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(boot_ram(c, static_cast<uint16_t>(kBiosCdBases + i)), 0) << i;

  // Both sectors at $2800, and the end of the second over the end of ROM bank $1F.
  EXPECT_EQ(std::memcmp(&c->work_ram[0x0800], image.data(), 4096), 0);
  EXPECT_EQ(std::memcmp(&c->rom[0x3FFB6], &image[0x820], 74), 0);
  // VRAM words $0000-$0FFF hold $0200 (the sprite table at $1000 is cleared by ex_satclr).
  EXPECT_EQ(c->vdc.vram[0x0000], 0x0200);
  EXPECT_EQ(c->vdc.vram[0x0FFF], 0x0200);
}

struct TrackCase {
  const char* what;
  BootDiscOptions options;
  uint8_t boot_track;  // BCD
};

TEST(BootSequence, FindsTheFirstDataTrack) {
  BootDiscOptions audio_first;
  audio_first.leading_audio_tracks = 1;
  BootDiscOptions raw;
  raw.data_type = kTrackMode1_2352;
  BootDiscOptions ninth;  // track numbers step in BCD: $09, then $10
  ninth.leading_audio_tracks = 9;
  ninth.audio_sectors = 10;
  const TrackCase cases[] = {
      {"leading audio track", audio_first, 0x02},
      {"MODE1/2352", raw, 0x01},
      {"nine audio tracks", ninth, 0x10},
  };
  const std::vector<uint8_t> image = boot_disc_image_with_entry(kSpin);
  for (const TrackCase& t : cases) {
    SCOPED_TRACE(t.what);
    DiscFixture disc;
    ASSERT_TRUE(boot_disc_write(image, t.options, &disc));
    ConsolePtr console = boot_console_make(disc.cue_path);
    ASSERT_EQ(boot_console_run_to(console.get(), kBootEntryAddress), kBootEntryAddress);
    const Console* c = console.get();
    EXPECT_EQ(boot_ram(c, kBiosCdTrack), t.boot_track);
    EXPECT_EQ(boot_ram(c, kBiosCdTrackRange + 1), t.boot_track);
    const uint32_t start = disc.layout.back().first_sector;
    const uint8_t base[3] = {static_cast<uint8_t>(start >> 16), static_cast<uint8_t>(start >> 8),
                             static_cast<uint8_t>(start)};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(boot_ram(c, static_cast<uint16_t>(kBiosCdBases + i)), base[i]);
      EXPECT_EQ(boot_ram(c, static_cast<uint16_t>(kBiosCdBases + 3 + i)), base[i]);
    }
    EXPECT_EQ(std::memcmp(&c->work_ram[0x0800], image.data(), 4096), 0);
  }
}

struct FailureCase {
  const char* what;
  BootDiscOptions options;
  std::vector<uint8_t> entry_code;
  const char* step;
};

TEST(BootSequence, FailuresParkWithOneMessage) {
  BootDiscOptions audio_only;
  audio_only.audio_only = true;
  audio_only.leading_audio_tracks = 2;
  const FailureCase cases[] = {
      {"audio tracks only", audio_only, kSpin, "$FE99"},
      {"boot code returns", BootDiscOptions{}, {0x60}, "$FE9B"},
  };
  for (const FailureCase& f : cases) {
    SCOPED_TRACE(f.what);
    DiscFixture disc;
    ASSERT_TRUE(boot_disc_write(boot_disc_image_with_entry(f.entry_code), f.options, &disc));
    ConsolePtr console = boot_console_make(disc.cue_path);
    testing::internal::CaptureStderr();
    const uint16_t pc = boot_console_run_to(console.get(), 0xFFFF);
    // The park holds: later steps cost 100 cycles each and print nothing more,
    // and frames still run with the video interrupt served.
    const uint64_t cycles = console->cpu.cycles;
    console_step(console.get());
    const uint64_t one_step = console->cpu.cycles - cycles;
    ASSERT_TRUE(console_run_frame(console.get()));
    const uint8_t frames = boot_ram(console.get(), kBiosFrameCount);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(console_run_frame(console.get()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pc, 0xFE9F);
    EXPECT_EQ(err, std::string("Synthetic BIOS: the disc failed to initialize (step ") + f.step + ")\n");
    EXPECT_EQ(console->sbios_table->first_missing_pc, 0xE0F3);
    EXPECT_EQ(one_step, 100u);
    EXPECT_EQ(static_cast<uint8_t>(boot_ram(console.get(), kBiosFrameCount) - frames), 3);
    if (console->cpu.pc != 0xFE9F) {
      // Only an interrupt handler may be running between park steps.
      EXPECT_GE(console->cpu.pc, 0xE000);
    }
  }
}

TEST(BootSequence, ClearsWorkRamDirectlyAndBumpsChangedPages) {
  DiscFixture disc;
  ASSERT_TRUE(boot_disc_write(boot_disc_image_with_entry(kSpin), BootDiscOptions{}, &disc));
  ConsolePtr console = boot_console_make(disc.cue_path);
  Console* c = console.get();
  c->work_ram[0x1005] = 0x55;  // $3005: cleared, its page changes
  c->work_ram[0x0180] = 0x66;  // $2180: the stack page is not cleared
  c->work_ram[0x00E0] = 0x77;  // $20E0: zero page, cleared
  const int changed = console_work_ram_page(0x1005), stack = console_work_ram_page(0x0180),
            zero = console_work_ram_page(0x00E0), untouched = console_work_ram_page(0x1800);
  uint32_t before[kRamPages];
  std::memcpy(before, c->page_write_count, sizeof before);
  console_step(c);  // boot's entry block
  EXPECT_EQ(c->work_ram[0x1005], 0);
  EXPECT_EQ(c->work_ram[0x00E0], 0);
  EXPECT_EQ(c->work_ram[0x0180], 0x66);
  EXPECT_EQ(c->page_write_count[changed], before[changed] + 1);
  EXPECT_EQ(c->page_write_count[zero] - before[zero], 1u + 1u);  // and the bus write of $20E7
  EXPECT_EQ(c->page_write_count[stack] - before[stack], 2u);  // only the JSR's two pushes
  EXPECT_EQ(c->page_write_count[untouched], before[untouched]);
  // The entry ends calling scsi_reset with the first block as the return.
  EXPECT_EQ(c->cpu.pc, 0xE8FA);
  EXPECT_EQ(c->cpu.s, 0xFD);
}

TEST(BootSequence, SoftResetRunsTheWholeSequenceAgain) {
  DiscFixture disc;
  ASSERT_TRUE(boot_disc_write(boot_disc_image_with_entry(kSpin), BootDiscOptions{}, &disc));
  ConsolePtr console = boot_console_make(disc.cue_path);
  Console* c = console.get();
  ASSERT_EQ(boot_console_run_to(c, kBootEntryAddress), kBootEntryAddress);
  // The game leaves traces in VRAM and BIOS RAM, then jumps to the soft-reset vector.
  c->vdc.vram[0x0100] = 0x1234;
  c->work_ram[0x0241] = 0x42;  // frame counter
  c->work_ram[0x1800] = 0x99;
  c->cpu.pc = static_cast<uint16_t>(boot_ram(c, kBiosSoftResetVector) | boot_ram(c, kBiosSoftResetVector + 1) << 8);
  ASSERT_EQ(c->cpu.pc, 0xE0F3);
  console_step(c);
  EXPECT_EQ(c->work_ram[0x1800], 0);
  ASSERT_EQ(boot_console_run_to(c, kBootEntryAddress), kBootEntryAddress);
  EXPECT_EQ(c->vdc.vram[0x0100], 0x0200);
  EXPECT_EQ(c->cpu.s, 0xFD);
  EXPECT_EQ(boot_ram(c, kBiosCdTrack), 0x01);
}

}  // namespace
