// The options menu's music copy: a copy that leaves the console untouched,
// its time steps and sound ticks, the merge, and the menu effect player. The
// console is the sound fixture disc (tests/programs/sfx_disc.s) booted by the
// synthetic BIOS, its driver playing the music track $30.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bios/work_ram.h"
#include "console/cd_unit.h"
#include "console/console_step.h"
#include "console/vdc_frame_log.h"
#include "frontend/menu_audio.h"
#include "tests/support/boot_disc.h"
#include "tests/support/console_fixture.h"

namespace {

// The fixture booted, started by RUN early, with the music track playing.
struct PlayingDisc {
  DiscFixture disc;
  ConsolePtr console;
  PlayingDisc() {
    std::vector<uint8_t> image;
    if (!boot_disc_program("sfx_disc", &image) || !boot_disc_patch(&image, "sfx_disc", "run_after", {20, 0})) return;
    BootDiscOptions options;
    options.name = "sfx";
    if (!boot_disc_write(image, options, &disc)) return;
    console = console_fixture_disc(disc.cue_path);
    if (!console) return;
    Console* c = console.get();
    for (int f = 0; f < 200; f++) {
      c->joy_buttons = (f >= 30 && f < 36) ? 0x08 : 0;
      console_run_frame(c);
    }
    c->joy_buttons = 0;
    c->work_ram[0x22E1 & 0x1FFF] = 0x30;  // the music track
    c->work_ram[0x22E2 & 0x1FFF] = 0;
    c->work_ram[kBiosPsgStatus & 0x1FFF] &= 0x7F;
    for (int f = 0; f < 10; f++) console_run_frame(c);
  }
};

ShadowMachine shadow;  // large: static storage

}  // namespace

TEST(MenuAudioShadow, TheCopyLeavesTheConsoleAndPointsOnlyIntoItself) {
  PlayingDisc d;
  ASSERT_TRUE(d.console);
  Console* c = d.console.get();
  ASSERT_NE(c->cd_unit, nullptr);
  ASSERT_EQ(c->work_ram[kBiosPsgStatus & 0x1FFF], 0x01);  // vertical-blank mode, running
  VdcFrameLog* log = vdc_frame_log_create();
  ASSERT_NE(log, nullptr);
  c->vdc.frame_log = log;
  console_run_frame(c);

  static Console before;
  static CdUnit unit_before;
  std::vector<uint8_t> log_before((const uint8_t*)log, (const uint8_t*)log + sizeof(VdcFrameLog));
  std::memcpy(&before, c, sizeof before);
  std::memcpy(&unit_before, c->cd_unit, sizeof unit_before);
  std::memset(&shadow, 0, sizeof shadow);
  std::vector<int16_t> out(2 * kMenuSoundFrames);
  bool sound = false;
  for (int i = 0; i < 100; i++) {
    menuaudio_advance_shadow(&shadow, c, out.data(), kMenuSoundFrames);
    for (int16_t v : out) sound |= v != 0;
  }
  EXPECT_TRUE(sound);
  EXPECT_EQ(std::memcmp(&before, c, sizeof before), 0);
  EXPECT_EQ(std::memcmp(&unit_before, c->cd_unit, sizeof unit_before), 0);
  EXPECT_EQ(std::memcmp(log_before.data(), log, log_before.size()), 0);

  // Every pointer of the copy: null, shared read-only, or inside the copy.
  const Console* k = &shadow.console;
  EXPECT_EQ(k->cpu.ctx, k);
  EXPECT_EQ(k->vdc.console, k);
  EXPECT_EQ(k->vdc.vce, &k->vce);
  EXPECT_EQ(k->vdc.frame_log, nullptr);
  ASSERT_NE(k->cd_unit, nullptr);
  EXPECT_NE(k->cd_unit, c->cd_unit);
  EXPECT_EQ(k->cd_unit->console, k);
  EXPECT_EQ(k->cd_unit->master_clock, &k->master_clock);
  EXPECT_EQ(k->cd_unit->scsi.unit, k->cd_unit);
  EXPECT_EQ(k->cd_unit->cdda.unit, k->cd_unit);
  EXPECT_EQ(k->cd_unit->adpcm.unit, k->cd_unit);
  EXPECT_EQ(k->cd_unit->disc, c->cd_unit->disc);
  EXPECT_TRUE(k->psg.callback_context == k || k->psg.callback_context == k->cd_unit ||
              k->psg.callback_context == nullptr);
  EXPECT_EQ(k->psg.flag_context, k);
  EXPECT_EQ(k->sbios_table, &shadow.routine_map);
  EXPECT_EQ(k->sbios_table_owned, 0u);
  EXPECT_EQ(k->rom, c->rom);
  EXPECT_EQ(std::memcmp(k->rom_pages, c->rom_pages, sizeof k->rom_pages), 0);
  EXPECT_EQ(k->disc, c->disc);
  EXPECT_EQ(k->coverage, nullptr);
  EXPECT_EQ(k->origin_map, nullptr);
  EXPECT_EQ(k->step_hook, nullptr);
  EXPECT_EQ(k->lockstep, nullptr);
  EXPECT_EQ(k->extra_hook, nullptr);
  EXPECT_EQ(k->code_lookup, nullptr);

  // Time: the whole clocks of the carried steps, exactly; one tick per video
  // frame of the copy in vertical-blank mode.
  const double step = kMenuSoundFrames * 21477270.0 / 44100.0;
  EXPECT_EQ(k->master_clock - c->master_clock, (uint64_t)std::floor(100 * step + 1e-6));
  const double frames = (double)(k->master_clock - c->master_clock) / kFrameClocks;
  EXPECT_NEAR(shadow.ticks_run, frames, 1.5);
  EXPECT_EQ(menuaudio_merge_shadow(&shadow, c), 100);
  EXPECT_EQ(menuaudio_merge_shadow(&shadow, c), 0);
  c->vdc.frame_log = nullptr;
  vdc_frame_log_destroy(log);
}

TEST(MenuAudioShadow, TimerModeTicksOnTimerRequestsAndTheMergeRules) {
  PlayingDisc d;
  ASSERT_TRUE(d.console);
  Console* c = d.console.get();
  // The timer running; the driver's tick loads the game's tempo into its
  // reload register on its first run, so the requests come at that rate.
  c->timer_running = 1;
  c->timer_reload = 9;
  for (uint8_t status : {uint8_t(0x00), uint8_t(0x80)}) {
    c->work_ram[kBiosPsgStatus & 0x1FFF] = status;
    std::memset(&shadow, 0, sizeof shadow);
    for (int i = 0; i < 20; i++) menuaudio_advance_shadow(&shadow, c, nullptr, kMenuSoundFrames);
    const double period = (shadow.console.timer_reload + 1.0) * kTimerPrescale;
    const double requests = (double)(shadow.console.master_clock - c->master_clock) / period;
    EXPECT_GT(shadow.ticks_run, 10u) << (int)status;
    EXPECT_NEAR(shadow.ticks_run, requests, 2.5) << (int)status;

    // The merge: work RAM but the stack page, with the page counters of what
    // changed; the sound chip's registers from the copy, the rings kept.
    Console* k = &shadow.console;
    k->work_ram[0x0300] = (uint8_t)(c->work_ram[0x0300] ^ 0x5A);
    k->work_ram[0x0150] = (uint8_t)(c->work_ram[0x0150] ^ 0x5A);
    k->psg.channels[2].frequency = 0x123;
    k->psg.channels[2].ring[0] = 777;
    const int16_t ring0 = c->psg.channels[2].ring[0];
    auto callback = c->psg.sample_callback;
    const uint32_t page_2300 = c->page_write_count[console_work_ram_page(0x2300)];
    const uint32_t page_2100 = c->page_write_count[console_work_ram_page(0x2100)];
    const uint8_t stack_byte = c->work_ram[0x0150];
    const uint8_t expected = k->work_ram[0x0300];
    EXPECT_EQ(menuaudio_merge_shadow(&shadow, c), 20);
    EXPECT_EQ(c->work_ram[0x0300], expected);
    EXPECT_EQ(c->work_ram[0x0150], stack_byte);
    EXPECT_GE(c->page_write_count[console_work_ram_page(0x2300)], page_2300 + 1);
    EXPECT_EQ(c->page_write_count[console_work_ram_page(0x2100)], page_2100);
    EXPECT_EQ(c->psg.channels[2].frequency, 0x123);
    EXPECT_EQ(c->psg.channels[2].ring[0], ring0);
    EXPECT_EQ(c->psg.sample_callback, callback);
  }
}

TEST(MenuAudioShadow, ATickThatNeverReturnsIsAbandoned) {
  // A card whose $E6E8 branches to itself.
  ConsolePtr card = console_fixture_nop_card([](uint8_t* page) {
    page[0x06E8] = 0x80;
    page[0x06E9] = 0xFE;
  });
  ASSERT_TRUE(card);
  Console* c = card.get();
  const uint8_t s = c->cpu.s;
  menuaudio_run_sound_tick(c);
  EXPECT_EQ(c->cpu.pc, 0xE6E8);
  EXPECT_EQ(c->cpu.s, (uint8_t)(s - 2));  // the sentinel was never taken
}

TEST(MenuAudioEffects, ClipsPlayInMenuFramesAndRequestsCutThem) {
  static LauncherAudio clips;
  launcher_audio_reset(&clips, 0, 1.0f);
  int16_t* a = (int16_t*)malloc(1000 * 4);
  int16_t* b = (int16_t*)malloc(10 * 4);
  for (int i = 0; i < 2000; i++) a[i] = 30000;
  for (int i = 0; i < 20; i++) b[i] = -5;
  launcher_audio_install(&clips, 0, a, 1000);
  launcher_audio_install(&clips, 1, b, 10);
  MenuEffectPlayer player{};
  player.current = -1;
  player.effects_gain = 1.0f;
  std::vector<int16_t> frame(2 * kMenuSoundFrames, 10000);
  SDL_SetAtomicInt(&player.request, 1);
  menuaudio_mix_effect(&player, &clips, frame.data());
  EXPECT_EQ(frame[0], 32767);  // clamped
  EXPECT_EQ(frame[2 * 737 - 1], 32767);
  EXPECT_EQ(player.position, 737);
  std::fill(frame.begin(), frame.end(), 0);
  menuaudio_mix_effect(&player, &clips, frame.data());
  EXPECT_EQ(frame[2 * 262], 30000);  // frames 0..262 of the second step
  EXPECT_EQ(frame[2 * 263], 0);
  EXPECT_EQ(player.current, -1);

  // A new request cuts a playing clip; one for a missing clip is consumed.
  SDL_SetAtomicInt(&player.request, 1);
  std::fill(frame.begin(), frame.end(), 0);
  menuaudio_mix_effect(&player, &clips, frame.data());
  SDL_SetAtomicInt(&player.request, 2);
  std::fill(frame.begin(), frame.end(), 0);
  menuaudio_mix_effect(&player, &clips, frame.data());
  EXPECT_EQ(player.current, -1);  // clip 1 (10 frames) played whole at once
  EXPECT_EQ(frame[0], -5);
  EXPECT_EQ(frame[20], 0);
  SDL_SetAtomicInt(&player.request, 3);
  menuaudio_mix_effect(&player, &clips, frame.data());
  EXPECT_EQ(SDL_GetAtomicInt(&player.request), 0);
  EXPECT_EQ(player.current, -1);
  launcher_audio_reset(&clips, 0, 0);
}

#include "frontend/console_state.h"

// A menu pause replayed on a second console (a recorded session's replay, or
// the lockstep reference) leaves it in the same state as the console that
// paused; without the replay the two part.
TEST(MenuAudioShadow, AReplayedPauseKeepsTwoConsolesEqual) {
  PlayingDisc a, b, c;
  ASSERT_TRUE(a.console && b.console && c.console);
  ASSERT_EQ(console_state_crc(a.console.get()), console_state_crc(b.console.get()));
  std::memset(&shadow, 0, sizeof shadow);
  std::vector<int16_t> out(2 * kMenuSoundFrames);
  for (int i = 0; i < 50; i++) menuaudio_advance_shadow(&shadow, a.console.get(), out.data(), kMenuSoundFrames);
  ASSERT_EQ(menuaudio_merge_shadow(&shadow, a.console.get()), 50);
  menuaudio_replay(b.console.get(), 50, kMenuSoundFrames);
  for (int f = 0; f < 300; f++) {
    console_run_frame(a.console.get());
    console_run_frame(b.console.get());
    console_run_frame(c.console.get());
  }
  EXPECT_EQ(console_state_crc(a.console.get()), console_state_crc(b.console.get()));
  EXPECT_NE(console_state_crc(a.console.get()), console_state_crc(c.console.get()));
}
