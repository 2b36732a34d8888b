// The harvest of a recording and the --launcher-wav export, end to end with
// the program itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console_setup.h"
#include "frontend/menufont.h"
#include "frontend/sfx_cache.h"
#include "launch/sfx_harvest.h"
#include "tests/launch/sfx_disc_fixture.h"
#include "tests/support/child_run.h"

namespace fs = std::filesystem;

namespace {

// Runs the program in dir with the dummy drivers; stdout and stderr together.
ChildRun run_program(std::vector<std::string> words, const fs::path& dir) {
  // The output file lies in the test's own folder, so TearDown removes it, and a second run in the
  // same test uses the same path again.
  const std::string out = (dir / "out.txt").string();
  return child_finish(child_start(std::string(QUILLRUN_BINARY_DIR) + "/quillrun", std::move(words), dir.string(), out),
                      out);
}

class SfxHarvest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the folders of test processes running side by side
    // apart. Leftovers under the same name are removed before the folder is made.
    dir_ = fs::temp_directory_path() / ("sfx_harvest_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    menufont_reset_for_test();
  }
  void TearDown() override {
    // The expected digest goes back to 0 before the reset, so a fixture font accepted by one test
    // does not carry over into the next.
    menufont_set_digest_for_test(0, 0);
    menufont_reset_for_test();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

}  // namespace

TEST_F(SfxHarvest, InstallsTheClipsWritesTheCacheAndTakesTheFont) {
  DiscFixture disc;
  // A run_after of 50 belongs with sfx_short_schedule, whose RUN windows and check frame are laid
  // out for that early start. Change the two together.
  ASSERT_TRUE(sfx_disc_write(50, &disc));
  SfxRecordSchedule schedule = sfx_short_schedule();
  static HiddenConsoleJob job;
  // The order of the codes matters: $13, $12, $17 gets a cache file, while the swapped order
  // further down does not.
  sfx_job_prepare(&job, disc.cue_path, {0x13, 0x12, 0x17});
  ASSERT_EQ(launcher_record_effects(&job, &schedule), 0);
  // The recording ran on this thread and not through launcher_sfx_thread, which sets done itself,
  // so the flag is set by hand before the harvest.
  SDL_SetAtomicInt(&job.done, 1);
  // The font the fixture leaves in video memory is the "game font" here.
  ASSERT_NE(job.vram_copy, nullptr);
  // The block is 39 tiles of 32 bytes, then the cursor tile at offset 39 * 32 = 1248, which makes
  // 1280 bytes. The factor 2 turns a video memory word address into a byte offset.
  uint8_t block[kMenuFontBytes];
  memcpy(block, job.vram_copy + 2 * kMenuFontVramTiles, 39 * 32);
  memcpy(block + 39 * 32, job.vram_copy + 2 * kMenuFontVramCursor, 32);
  // The harvest checks the font against a digest, so the digest of the fixture's own font is put
  // in place of the expected one. Without it the font would not count as the game's.
  menufont_set_digest_for_test(crc32(block, sizeof block), 1);
  // These counts are copied now because launcher_store_effects clears the job, and the checks
  // below still need them.
  int32_t frames[3] = {job.clip_frames[0], job.clip_frames[1], job.clip_frames[2]};
  int32_t frames_run = job.frames_run;

  static LauncherAudio audio;
  launcher_audio_reset(&audio, 1, 1);
  std::string cache = (dir_ / "launcher_sfx.bin").string();
  std::string font = (dir_ / "menu_font.bin").string();
  int32_t pending = 1;
  testing::internal::CaptureStdout();
  launcher_store_effects(&job, &audio, cache.c_str(), &pending, font.c_str());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Launcher: Orvane effects recorded by the hidden console: 3 of 3 (" + std::to_string(frames_run) +
                     " frames).\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Launcher: effects stored in " + cache + ".\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Menu font copied from the game (" + font + ").\n"), std::string::npos) << out;
  // The harvest takes the pending flag down itself, through the pointer it was given.
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(fs::file_size(font), (uintmax_t)kMenuFontBytes);
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(audio.clips[i], nullptr);
    EXPECT_EQ(audio.clip_frames[i], frames[i]);
  }
  // The job is cleared; the cache reads back as the installed clips.
  EXPECT_EQ(job.count, 0);
  EXPECT_EQ(job.vram_copy, nullptr);
  static LauncherAudio back;
  launcher_audio_reset(&back, 1, 1);
  ASSERT_EQ(sfxcache_load(cache.c_str(), &back), 0);
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(back.clip_frames[i], audio.clip_frames[i]);
    // A stereo frame is two 16-bit samples, hence 4 bytes per frame. The frame counts are asserted
    // equal first, so the comparison stays within both clips.
    EXPECT_EQ(memcmp(back.clips[i], audio.clips[i], (size_t)back.clip_frames[i] * 4), 0);
  }
  launcher_audio_reset(&back, 0, 0);

  // Codes in another order: the clips play, but no cache is written.
  sfx_job_prepare(&job, disc.cue_path, {0x12, 0x13, 0x17});
  ASSERT_EQ(launcher_record_effects(&job, &schedule), 0);
  SDL_SetAtomicInt(&job.done, 1);
  std::string other = (dir_ / "other.bin").string();
  testing::internal::CaptureStdout();
  // Null for the pending flag and for the font path is allowed: this harvest installs clips and
  // does nothing else. The audio still holds the clips of the first harvest at this point.
  launcher_store_effects(&job, &audio, other.c_str(), nullptr, nullptr);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("3 of 3"), std::string::npos);
  EXPECT_EQ(out.find("effects stored"), std::string::npos);
  EXPECT_FALSE(fs::exists(other));
  EXPECT_NE(audio.clips[0], nullptr);
  launcher_audio_reset(&audio, 0, 0);
}

TEST_F(SfxHarvest, ExportEndToEnd) {
  DiscFixture disc;
  // The program records on the product's schedule, with its late RUN window, so the fixture has to
  // wait 2300 frames and not the 50 of the short schedule.
  ASSERT_TRUE(sfx_disc_write(2300, &disc));
  // A folder that does not exist yet is made, and every effect is written.
  fs::path out = dir_ / "new" / "out";
  // Just the parent is made here; the last folder, "out", is left for the program to create.
  fs::create_directories(dir_ / "new");
  ChildRun run = run_program({"--launcher-wav", out.string(), disc.cue_path}, dir_);
  EXPECT_EQ(run.code, 0) << run.out;
  // Codes $10 to $2F make 32 files, named with two upper-case hex digits: code 0x1A is sfx_1A.wav.
  for (int code = 0x10; code <= 0x2F; code++) {
    char name[32];
    snprintf(name, sizeof name, "sfx_%02X.wav", code);
    EXPECT_TRUE(fs::exists(out / name)) << name;
  }
  EXPECT_NE(run.out.find("Effect $13: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" -> " + (out / "sfx_13.wav").string() + "\n"), std::string::npos);
  EXPECT_NE(run.out.find("Launcher music: 16 s -> " + (out / "music.wav").string() + "\n"), std::string::npos);
  // 16 s of 44100 stereo frames at 4 bytes is 2822400 bytes, and the 44-byte WAV header makes
  // 2822444.
  EXPECT_EQ(fs::file_size(out / "music.wav"), 2822444u);

  // An OUT that is a regular file: a line for every file, exit 1.
  std::ofstream(dir_ / "plain") << "x";
  // No file can be created below a regular file, so each write fails. The messages for an effect
  // and for the music show that the export goes on after the first failure.
  run = run_program({"--launcher-wav", (dir_ / "plain").string(), disc.cue_path}, dir_);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.out.find("--launcher-wav: could not write " + (dir_ / "plain" / "sfx_13.wav").string() + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("--launcher-wav: could not write " + (dir_ / "plain" / "music.wav").string() + "\n"),
            std::string::npos);
}

TEST_F(SfxHarvest, ExportOfADiscThatDoesNotBootAndWithoutAGame) {
  // The branch offset $FE is -2, counted from the next instruction, so the two-byte branch lands
  // on itself and the disc never starts the sound driver.
  std::vector<uint8_t> idle = boot_disc_image_with_entry({0x80, 0xFE});  // BRA *
  DiscFixture disc;
  BootDiscOptions options;
  options.name = "idle";
  ASSERT_TRUE(boot_disc_write(idle, options, &disc));
  ChildRun run = run_program({"--launcher-wav", (dir_ / "out").string(), disc.cue_path}, dir_);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.out.find("Hidden console did not reach the game (7000 frames).\n"), std::string::npos) << run.out;
  // The music does not depend on the recording: it is written in full although the run ends with
  // exit code 1.
  EXPECT_EQ(fs::file_size(dir_ / "out" / "music.wav"), 2822444u);

  // Without a game path the folder route comes first: with no folder known
  // and a hidden window it ends there, and nothing is exported.
  setenv("VUD_HIDDEN_WINDOW", "1", 1);
  // The config file named here does not exist in the fresh folder, so no game folder can be known
  // from it. The variable is set just for this run and removed right after, so later tests do not
  // inherit it.
  run = run_program({"--launcher-wav", (dir_ / "out2").string(), "--config", (dir_ / "none.ini").string()}, dir_);
  unsetenv("VUD_HIDDEN_WINDOW");
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("No folder chosen: quitting.\n"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir_ / "out2" / "music.wav"));
}
