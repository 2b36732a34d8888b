// The options menu's music in a whole run: the sound fixture disc plays its
// music track; --menu-test opens the menu for a while; the capture holds the
// tune's note while the menu was open, the session keeps the pause as a
// "menu" event, and a replay of the session ends in the same console state.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/frontend/startup_test_run.h"
#include "tests/frontend/window_demo_disc.h"
#include "tests/support/boot_disc.h"

namespace fs = std::filesystem;

namespace {

bool playing_disc(DiscFixture* disc) {
  std::vector<uint8_t> image;
  if (!boot_disc_program("sfx_disc", &image) || !boot_disc_patch(&image, "sfx_disc", "autoplay", {1})) return false;
  BootDiscOptions options;
  options.name = "music";
  return boot_disc_write(image, options, disc);
}

std::string state_line(const std::string& out) {
  size_t at = out.find("Console state: ");
  if (at == std::string::npos) return "";
  return out.substr(at, out.find('\n', at) - at);
}

// Sign changes of the left channel per stereo frame over [from, to).
double crossing_rate(const std::vector<int16_t>& stereo, size_t from, size_t to) {
  int crossings = 0;
  for (size_t i = from + 1; i < to; i++)
    if ((stereo[2 * i] >= 0) != (stereo[2 * (i - 1)] >= 0)) crossings++;
  return (double)crossings / (double)(to - from);
}

}  // namespace

TEST(WindowRunsMenuAudio, TheMusicGoesOnInTheMenuAndTheSessionRepeatsThePause) {
  DiscFixture disc;
  ASSERT_TRUE(playing_disc(&disc));
  window_dummy_audio();
  fs::path dir = fs::temp_directory_path() / ("menu_audio_run_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sessions");
  std::string wav = (dir / "a.wav").string();
  StartupRun run = startup_run_words({"--record", (dir / "sessions").string(), "--audio-wav", wav, "--menu-test", "120",
                                      "--frames", "600", disc.cue_path});
  ASSERT_EQ(run.code, 0) << run.err;
  long a = -1, b = -1;
  size_t at = run.out.find("menu open at samples ");
  ASSERT_NE(at, std::string::npos) << run.out;
  ASSERT_EQ(std::sscanf(run.out.c_str() + at, "menu open at samples %ld to %ld.", &a, &b), 2);
  EXPECT_GT(b, a);

  // The note the game played before the menu goes on while it is open.
  std::ifstream in(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44u);
  std::vector<int16_t> stereo((bytes.size() - 44) / 2);
  std::memcpy(stereo.data(), bytes.data() + 44, stereo.size() * 2);
  ASSERT_GE((long)(stereo.size() / 2), b);
  ASSERT_GT(a, 22050);
  const double before = crossing_rate(stereo, (size_t)a - 22050, (size_t)a);
  const double during = crossing_rate(stereo, (size_t)a, (size_t)b);
  EXPECT_GT(during, 0.001);
  EXPECT_NEAR(during, before, before * 0.01);

  // The session holds the pause; a replay ends where the run ended.
  std::string session;
  for (auto& e : fs::directory_iterator(dir / "sessions"))
    if (e.path().extension() == ".txt") session = e.path().string();
  ASSERT_FALSE(session.empty());
  std::string text = window_read_file(session);
  size_t m = text.find("\n# menu ");
  ASSERT_NE(m, std::string::npos) << text;
  long frame = 0, steps = 0, samples = 0;
  ASSERT_EQ(std::sscanf(text.c_str() + m, "\n# menu %ld %ld %ld", &frame, &steps, &samples), 3);
  EXPECT_GE(frame, 120);
  EXPECT_GT(steps, 0);
  EXPECT_EQ(samples, 737);

  StartupRun replay = startup_run_words({"--input", session, "--frames", "600", disc.cue_path});
  EXPECT_EQ(replay.code, 0) << replay.err;
  EXPECT_EQ(state_line(replay.out), state_line(run.out)) << replay.out;
  ASSERT_FALSE(state_line(run.out).empty());

  // The same script without its menu pause ends elsewhere.
  std::string without;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("# menu ", 0) != 0) without += line + "\n";
  std::string stripped = (dir / "without.txt").string();
  std::ofstream(stripped) << without;
  StartupRun other = startup_run_words({"--input", stripped, "--frames", "600", disc.cue_path});
  EXPECT_EQ(other.code, 0) << other.err;
  EXPECT_NE(state_line(other.out), state_line(run.out));
  fs::remove_all(dir);
}
