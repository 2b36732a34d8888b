// Recording the game's effects on a hidden console, on the sound fixture disc
// (tests/programs/sfx_disc.s): its effects $13, $12 and $17 sound for 20, 50
// and 10 frames once RUN has started it.
#include <gtest/gtest.h>

#include <vector>

#include "launch/sfx_record.h"
#include "tests/launch/sfx_disc_fixture.h"

namespace {

// One console frame of sound: 737 stereo frames here (the frame mix hands
// out 737 or 738).
constexpr double kFrameSamples = 737.0;

// The fixture disc (see sfx_disc_write for run_after).
struct SfxDisc {
  DiscFixture disc;
  bool ok = false;
  explicit SfxDisc(int run_after = 2300) { ok = sfx_disc_write(run_after, &disc); }
};

}  // namespace

// The product's own schedule: RUN in the late window starts the fixture.
TEST(SfxRecord, RecordsTheThreeLauncherEffectsOnTheProductSchedule) {
  SfxDisc fixture;
  ASSERT_TRUE(fixture.ok);
  static HiddenConsoleJob job;
  sfx_job_prepare(&job, fixture.disc.cue_path, {0x13, 0x12, 0x17});
  ASSERT_EQ(launcher_record_effects(&job), 0);
  EXPECT_EQ(job.success, 1);
  // Each clip holds its tone and the few frames in which the console's
  // output filter lets the sound die away below the quiet level (at most 8
  // frames here); the differences between clips are the tones' own.
  const int tones[3] = {20, 50, 10};
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(job.clips[i], nullptr) << i;
    EXPECT_GE(job.clip_frames[i], (tones[i] - 1) * kFrameSamples) << i;
    EXPECT_LE(job.clip_frames[i], (tones[i] + 8) * kFrameSamples) << i;
    // The clip starts loud: leading silent frames are not recorded.
    bool loud = false;
    for (int k = 0; k < 2 * 735; k++) loud |= job.clips[i][k] > 8 || job.clips[i][k] < -8;
    EXPECT_TRUE(loud) << i;
  }
  EXPECT_NEAR(job.clip_frames[1] - job.clip_frames[0], 30 * kFrameSamples, kFrameSamples + 1);
  EXPECT_NEAR(job.clip_frames[0] - job.clip_frames[2], 10 * kFrameSamples, kFrameSamples + 1);
  EXPECT_NE(job.vram_copy, nullptr);
  EXPECT_GT(job.frames_run, 2560 + 150);
  launcher_clear_job(&job);
}

// A shortened schedule for the remaining cases.
class SfxRecordShort : public ::testing::Test {
 protected:
  SfxDisc fixture{50};
  SfxRecordSchedule schedule = sfx_short_schedule();
};

TEST_F(SfxRecordShort, TrailingCutAndEffectLimit) {
  ASSERT_TRUE(fixture.ok);
  static HiddenConsoleJob job;
  // With an effect limit of 30 frames the 50-frame tone is still sounding at
  // the limit: it is cut there with no trailing cut. The 20-frame one ends
  // inside the limit: its quiet frames are recorded, then cut.
  schedule.effect_limit = 30;
  sfx_job_prepare(&job, fixture.disc.cue_path, {0x12, 0x13});
  ASSERT_EQ(launcher_record_effects(&job, &schedule), 0);
  ASSERT_NE(job.clips[0], nullptr);
  ASSERT_NE(job.clips[1], nullptr);
  // $12: loud for all 30 frames from its first loud frame on; the frames
  // before the first loud one count towards the limit but are not kept.
  EXPECT_LE(job.clip_frames[0], 30 * (kFrameSamples + 1));
  EXPECT_GE(job.clip_frames[0], 27 * kFrameSamples);
  const int16_t* end = job.clips[0] + 2 * (job.clip_frames[0] - 1);
  EXPECT_TRUE(end[0] > 8 || end[0] < -8 || end[-2] > 8 || end[-2] < -8);
  // $13 ended in time: its clip is the tone and its dying tail, with the 20
  // quiet frames cut (the full-length recording would be 20 x 735 longer).
  EXPECT_GE(job.clip_frames[1], 19 * kFrameSamples);
  EXPECT_LE(job.clip_frames[1], 28 * kFrameSamples);
  launcher_clear_job(&job);
}

TEST_F(SfxRecordShort, CancelBeforeTheStartAndADiscThatDoesNotBoot) {
  ASSERT_TRUE(fixture.ok);
  static HiddenConsoleJob job;
  sfx_job_prepare(&job, fixture.disc.cue_path, {0x13, 0x12, 0x17});
  SDL_SetAtomicInt(&job.cancel, 1);
  EXPECT_EQ(launcher_record_effects(&job, &schedule), -1);
  EXPECT_EQ(job.success, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(job.clips[i], nullptr);
  launcher_clear_job(&job);

  // The thread's body sets done after a cancelled recording.
  sfx_job_prepare(&job, fixture.disc.cue_path, {0x13});
  SDL_SetAtomicInt(&job.cancel, 1);
  EXPECT_EQ(launcher_sfx_thread(&job), 0);
  EXPECT_EQ(SDL_GetAtomicInt(&job.done), 1);
  launcher_clear_job(&job);

  // A disc whose boot image never starts the sound driver: every frame of the
  // limit runs and nothing is recorded (the export's end-to-end test runs the
  // product's 7,000).
  std::vector<uint8_t> idle = boot_disc_image_with_entry({0x80, 0xFE});  // BRA *
  DiscFixture disc;
  BootDiscOptions options;
  options.name = "idle";
  ASSERT_TRUE(boot_disc_write(idle, options, &disc));
  sfx_job_prepare(&job, disc.cue_path, {0x13});
  EXPECT_EQ(launcher_record_effects(&job, &schedule), -1);
  EXPECT_EQ(job.frames_run, schedule.frame_limit);
  EXPECT_EQ(job.clips[0], nullptr);
  launcher_clear_job(&job);

  // A missing disc: set-up fails, nothing changes.
  sfx_job_prepare(&job, fixture.disc.cue_path + ".missing", {0x13});
  job.frames_run = 123;
  EXPECT_EQ(launcher_record_effects(&job), -1);
  EXPECT_EQ(job.frames_run, 123);
}
