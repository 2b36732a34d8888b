// The harvest of a recording and the --launcher-wav export, end to end with
// the program itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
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
#include "tests/support/boot_disc.h"

namespace fs = std::filesystem;

namespace {

uint16_t label_address(const char* name) {
  std::FILE* f = std::fopen(QUILLRUN_PROGRAM_DIR "/sfx_disc.lbl", "r");
  if (!f) return 0;
  char line[256], found[128];
  unsigned value = 0;
  uint16_t at = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "al %x .%127s", &value, found) == 2 && std::strcmp(found, name) == 0) at = (uint16_t)value;
  std::fclose(f);
  return at;
}

bool sfx_disc(int run_after, DiscFixture* disc) {
  std::vector<uint8_t> image;
  if (!boot_disc_program("sfx_disc", &image)) return false;
  uint16_t at = label_address("run_after");
  if (at < kBootLoadAddress || at + 1u - kBootLoadAddress >= image.size()) return false;
  image[at - kBootLoadAddress] = (uint8_t)run_after;
  image[at + 1 - kBootLoadAddress] = (uint8_t)(run_after >> 8);
  BootDiscOptions options;
  options.name = "sfx";
  return boot_disc_write(image, options, disc);
}

SfxRecordSchedule short_schedule() {
  SfxRecordSchedule s = kSfxRecordSchedule;
  s.check_frame = 100;
  s.run_windows[0][0] = 10, s.run_windows[0][1] = 12;
  s.run_windows[1][0] = 20, s.run_windows[1][1] = 22;
  s.run_windows[2][0] = 30, s.run_windows[2][1] = 32;
  s.frame_limit = 1500;
  return s;
}

struct ChildRun {
  int code = -1;
  std::string out;
};

// Runs the program with the dummy drivers; stdout and stderr together.
ChildRun run_program(std::vector<std::string> words, const fs::path& dir) {
  words.insert(words.begin(), std::string(QUILLRUN_BINARY_DIR) + "/quillrun");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string out_path = (dir / "out.txt").string();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(127);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("SDL_VIDEO_DRIVER", "dummy", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ChildRun run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  std::ifstream in(out_path);
  run.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

class SfxHarvest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sfx_harvest_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    menufont_reset_for_test();
  }
  void TearDown() override {
    menufont_set_digest_for_test(0, 0);
    menufont_reset_for_test();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

}  // namespace

TEST_F(SfxHarvest, InstallsTheClipsWritesTheCacheAndTakesTheFont) {
  DiscFixture disc;
  ASSERT_TRUE(sfx_disc(50, &disc));
  SfxRecordSchedule schedule = short_schedule();
  static HiddenConsoleJob job;
  memset(&job, 0, sizeof job);
  snprintf(job.disc_path, sizeof job.disc_path, "%s", disc.cue_path.c_str());
  job.codes[0] = 0x13, job.codes[1] = 0x12, job.codes[2] = 0x17;
  job.count = 3;
  ASSERT_EQ(launcher_record_effects(&job, &schedule), 0);
  SDL_SetAtomicInt(&job.done, 1);
  // The font the fixture leaves in video memory is the "game font" here.
  ASSERT_NE(job.vram_copy, nullptr);
  uint8_t block[kMenuFontBytes];
  memcpy(block, job.vram_copy + 2 * kMenuFontVramTiles, 39 * 32);
  memcpy(block + 39 * 32, job.vram_copy + 2 * kMenuFontVramCursor, 32);
  menufont_set_digest_for_test(crc32(block, sizeof block), 1);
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
    EXPECT_EQ(memcmp(back.clips[i], audio.clips[i], (size_t)back.clip_frames[i] * 4), 0);
  }
  launcher_audio_reset(&back, 0, 0);

  // Codes in another order: the clips play, but no cache is written.
  memset(&job, 0, sizeof job);
  snprintf(job.disc_path, sizeof job.disc_path, "%s", disc.cue_path.c_str());
  job.codes[0] = 0x12, job.codes[1] = 0x13, job.codes[2] = 0x17;
  job.count = 3;
  ASSERT_EQ(launcher_record_effects(&job, &schedule), 0);
  SDL_SetAtomicInt(&job.done, 1);
  std::string other = (dir_ / "other.bin").string();
  testing::internal::CaptureStdout();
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
  ASSERT_TRUE(sfx_disc(2300, &disc));
  // A folder that does not exist yet is made, and every effect is written.
  fs::path out = dir_ / "new" / "out";
  fs::create_directories(dir_ / "new");
  ChildRun run = run_program({"--launcher-wav", out.string(), disc.cue_path}, dir_);
  EXPECT_EQ(run.code, 0) << run.out;
  for (int code = 0x10; code <= 0x2F; code++) {
    char name[32];
    snprintf(name, sizeof name, "sfx_%02X.wav", code);
    EXPECT_TRUE(fs::exists(out / name)) << name;
  }
  EXPECT_NE(run.out.find("Effect $13: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" -> " + (out / "sfx_13.wav").string() + "\n"), std::string::npos);
  EXPECT_NE(run.out.find("Launcher music: 16 s -> " + (out / "music.wav").string() + "\n"), std::string::npos);
  EXPECT_EQ(fs::file_size(out / "music.wav"), 2822444u);

  // An OUT that is a regular file: a line for every file, exit 1.
  std::ofstream(dir_ / "plain") << "x";
  run = run_program({"--launcher-wav", (dir_ / "plain").string(), disc.cue_path}, dir_);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.out.find("--launcher-wav: could not write " + (dir_ / "plain" / "sfx_13.wav").string() + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("--launcher-wav: could not write " + (dir_ / "plain" / "music.wav").string() + "\n"),
            std::string::npos);
}

TEST_F(SfxHarvest, ExportOfADiscThatDoesNotBootAndWithoutAGame) {
  std::vector<uint8_t> idle = boot_disc_image_with_entry({0x80, 0xFE});  // BRA *
  DiscFixture disc;
  BootDiscOptions options;
  options.name = "idle";
  ASSERT_TRUE(boot_disc_write(idle, options, &disc));
  ChildRun run = run_program({"--launcher-wav", (dir_ / "out").string(), disc.cue_path}, dir_);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.out.find("Hidden console did not reach the game (7000 frames).\n"), std::string::npos) << run.out;
  EXPECT_EQ(fs::file_size(dir_ / "out" / "music.wav"), 2822444u);

  // Without a game path the folder route comes first: with no folder known
  // and a hidden window it ends there, and nothing is exported.
  setenv("VUD_HIDDEN_WINDOW", "1", 1);
  run = run_program({"--launcher-wav", (dir_ / "out2").string(), "--config", (dir_ / "none.ini").string()}, dir_);
  unsetenv("VUD_HIDDEN_WINDOW");
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("No folder chosen: quitting.\n"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir_ / "out2" / "music.wav"));
}
