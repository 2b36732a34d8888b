// The folder route in whole runs of the program: the saved folder checked
// with the hidden window, a bootable copy started from it with the table
// this build ships, and SDL's real folder chooser through its zenity route,
// answered by a stand-in zenity script (no display: message boxes fail or
// return at once).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/folder_disc.h"
#include "tests/support/boot_disc.h"
#include "tests/support/child_run.h"
#include "tests/support/disc_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = std::string(QUILLRUN_BINARY_DIR) + "/quillrun";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool has_text(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// The demo program as the boot image of a copy in the supported layout:
// 43 tracks, the first data track (track 2) boots.
bool write_bootable_copy(int tracks, DiscFixture* out) {
  std::vector<uint8_t> image;
  if (!boot_disc_program("demo", &image)) return false;
  DiscFixtureDesc desc = disc_fixture_redump_layout(16, 2, 2);
  desc.name = "disc";
  desc.tracks.resize(static_cast<size_t>(tracks));
  desc.tracks[1].type = kTrackMode1_2048;
  desc.tracks[1].with_data(image);
  return disc_fixture_write(desc, out);
}

struct FileState {
  std::string bytes;
  fs::file_time_type time;
};

FileState file_state(const fs::path& path) {
  std::error_code error;
  return {read_text(path), fs::last_write_time(path, error)};
}

class FolderRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBinary)) << kBinary << " is built with the program; build everything first";
    char pattern[] = "/tmp/quillrun_folder_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "cfg");
    fs::create_directories(dir_ / "bin");
    config_ = (dir_ / "cfg/Quillrun.ini").string();
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  ChildRun run(const std::vector<std::string>& words, std::vector<std::string> env = {}) {
    // SDL's zenity dialog frees its own records on its thread after the
    // callback; a run that quits at once may end before that (under the leak
    // checker only). Leaks inside SDL are not ours to report here.
    std::ofstream(dir_ / "lsan.supp") << "leak:libSDL3.so\n";
    env.push_back("LSAN_OPTIONS=suppressions=" + (dir_ / "lsan.supp").string());
    env.push_back("ZENITY_LOG=" + (dir_ / "zenity.log").string());
    env.push_back("ZENITY_ANSWER=" + (dir_ / "answer.txt").string());
    const std::string out = (dir_ / "out.txt").string();
    return child_finish(child_start(kBinary, words, dir_.string(), out, env,
                                    {"DISPLAY", "WAYLAND_DISPLAY", "VUD_HIDDEN_WINDOW", "SDL_FILE_DIALOG_DRIVER"}),
                        out);
  }
  // The chooser through zenity: a stand-in first on PATH that logs its
  // arguments, answers a file selection with answer.txt (cancels without
  // it) and returns at once from anything else (message boxes, --version).
  ChildRun run_with_chooser(const std::vector<std::string>& words, bool with_zenity = true) {
    const fs::path script = dir_ / "bin/zenity";
    if (with_zenity) {
      std::ofstream(script) << "#!/bin/sh\n"
                               "printf '%s\\n' \"$*\" >> \"$ZENITY_LOG\"\n"
                               "case \" $* \" in *\" --file-selection \"*) ;; *) exit 0 ;; esac\n"
                               "if [ -f \"$ZENITY_ANSWER\" ]; then cat \"$ZENITY_ANSWER\"; exit 0; fi\n"
                               "exit 1\n";
      fs::permissions(script, fs::perms::owner_all);
    } else {
      fs::remove(script);
    }
    return run(words, {"SDL_FILE_DIALOG_DRIVER=zenity", "PATH=" + (dir_ / "bin").string() + ":/usr/bin:/bin"});
  }
  void answer(const std::string& folder) { std::ofstream(dir_ / "answer.txt", std::ios::binary) << folder << "\n"; }
  int selections() {
    int n = 0;
    std::ifstream in(dir_ / "zenity.log");
    for (std::string line; std::getline(in, line);) n += has_text(line, "--file-selection");
    return n;
  }
  std::vector<std::string> game_words() { return {"--turbo", "--frames", "5", "--config", config_}; }

  fs::path dir_;
  std::string config_;
};

TEST_F(FolderRun, HiddenWindowAndAnEmptySavedFolder) {
  const fs::path empty = dir_ / "empty";
  fs::create_directories(empty);
  std::ofstream(config_) << "; Quillrun settings\ngame_folder=" << empty.string() << "\nvolume_master=50\n";
  const FileState before = file_state(config_);
  ChildRun done = run(game_words(), {"VUD_HIDDEN_WINDOW=1"});
  EXPECT_EQ(done.code, 0) << done.out;
  EXPECT_TRUE(has_text(done.out, "Folder " + empty.string() + ": There is no .cue file in this folder:\n" +
                                     empty.string() + "\n"))
      << done.out;
  EXPECT_TRUE(has_text(done.out, "No folder chosen: quitting.\n")) << done.out;
  const FileState after = file_state(config_);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.time, before.time);

  // No folder known at all: the hidden window opens no chooser either.
  fs::remove(config_);
  ChildRun none = run(game_words(), {"VUD_HIDDEN_WINDOW=1"});
  EXPECT_EQ(none.code, 0) << none.out;
  EXPECT_TRUE(has_text(none.out, "No folder chosen: quitting.\n")) << none.out;
}

TEST_F(FolderRun, ShippedTableStartsTheCopyInTheSavedFolder) {
  DiscFixture copy;
  ASSERT_TRUE(write_bootable_copy(43, &copy));
  std::ofstream(config_) << "game_folder=" << copy.folder.path << "\n";
  // The first run adds the settings it misses; from then on the file stays.
  ChildRun first = run(game_words(), {"VUD_HIDDEN_WINDOW=1"});
  ASSERT_EQ(first.code, 0) << first.out;
  const FileState before = file_state(config_);
  ChildRun done = run(game_words(), {"VUD_HIDDEN_WINDOW=1"});
  EXPECT_EQ(done.code, 0) << done.out;
  DiscIdentity id;
  char message[kFolderMessageSize];
  ASSERT_EQ(folder_identify_disc_with(copy.cue_path.c_str(), &id, message, 1, nullptr), 0) << message;
  char line[256];
  std::snprintf(line, sizeof(line),
                "disc.cue was not compared with the supported copy (this build has no reference values): layout "
                "CRC-32 %08X, data CRC-32 %08X.\n",
                id.layout_crc, id.data_crc);
  EXPECT_TRUE(has_text(done.out, line)) << done.out;
  const std::string save = (dir_ / "cfg/saves/disc.brm").string();
  EXPECT_TRUE(has_text(done.out, "Save loaded from " + save + ".\n")) << done.out;
  EXPECT_TRUE(has_text(done.out, "Save written to " + save + ".\n")) << done.out;
  EXPECT_TRUE(has_text(done.out, "Window closed after 5 frames.")) << done.out;
  EXPECT_FALSE(has_text(done.out, "Game folder saved")) << done.out;
  const FileState after = file_state(config_);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.time, before.time);

  // A copy of 42 tracks is refused, with the text of a build without values.
  DiscFixture short_copy;
  ASSERT_TRUE(write_bootable_copy(42, &short_copy));
  std::ofstream(config_) << "game_folder=" << short_copy.folder.path << "\n";
  ChildRun refused = run(game_words(), {"VUD_HIDDEN_WINDOW=1"});
  EXPECT_EQ(refused.code, 0) << refused.out;
  EXPECT_TRUE(has_text(refused.out, "Folder " + short_copy.folder.path +
                                        ": disc.cue has 42 tracks; the supported copy has 43\n(Redump format: one "
                                        ".cue and 43 .bin files).\nNo folder chosen: quitting.\n"))
      << refused.out;
}

TEST_F(FolderRun, ChooserThroughZenity) {
  DiscFixture copy;
  ASSERT_TRUE(write_bootable_copy(43, &copy));
  // A good folder is used and saved; every other key stays in its place.
  std::ofstream(config_) << "; Quillrun settings\nalpha=1\nbeta=two\n";
  answer(copy.folder.path);
  ChildRun chosen = run_with_chooser(game_words());
  EXPECT_EQ(chosen.code, 0) << chosen.out;
  EXPECT_TRUE(has_text(chosen.out, "Game folder saved to " + config_ + ".\n")) << chosen.out;
  EXPECT_TRUE(has_text(chosen.out, "Window closed after 5 frames.")) << chosen.out;
  const std::string saved = read_text(config_);
  EXPECT_EQ(saved.rfind("; Quillrun settings\nalpha=1\nbeta=two\ngame_folder=" + copy.folder.path + "\n", 0), 0u)
      << saved;
  EXPECT_EQ(selections(), 1);
  const std::string log = read_text(dir_ / "zenity.log");
  EXPECT_TRUE(has_text(log, "--directory")) << log;
  EXPECT_TRUE(has_text(log, "Choose the Orvane Saga (USA) folder (.cue and .bin files)")) << log;

  // The saved folder again: no chooser, and the file is not rewritten.
  const FileState before = file_state(config_);
  ChildRun again = run_with_chooser(game_words());
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_EQ(selections(), 1);
  const FileState after = file_state(config_);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.time, before.time);

  // A saved folder that fails: the chooser opens there; a folder whose name
  // holds a carriage return is used and not saved. (A line feed cannot come
  // through zenity: SDL splits its answer at line feeds.)
  const fs::path odd = dir_ / "odd\rname";
  fs::create_directories(odd);
  for (const auto& entry : fs::directory_iterator(copy.folder.path)) fs::copy(entry.path(), odd / entry.path().filename());
  DiscFixture short_copy;
  ASSERT_TRUE(write_bootable_copy(42, &short_copy));
  std::ofstream(config_) << "game_folder=" << short_copy.folder.path << "\n";
  answer(odd.string());
  ChildRun odd_run = run_with_chooser(game_words());
  EXPECT_EQ(odd_run.code, 0) << odd_run.out;
  EXPECT_TRUE(has_text(odd_run.out, "Folder " + short_copy.folder.path + ": disc.cue has 42 tracks")) << odd_run.out;
  EXPECT_TRUE(has_text(odd_run.out, "Window closed after 5 frames.")) << odd_run.out;
  EXPECT_FALSE(has_text(odd_run.out, "Game folder saved")) << odd_run.out;
  EXPECT_TRUE(has_text(read_text(dir_ / "zenity.log"), short_copy.folder.path)) << read_text(dir_ / "zenity.log");
  EXPECT_TRUE(has_text(read_text(config_), "game_folder=" + short_copy.folder.path + "\n"));

  // Cancelled; no chooser at all.
  fs::remove(config_);
  fs::remove(dir_ / "answer.txt");
  ChildRun cancelled = run_with_chooser(game_words());
  EXPECT_EQ(cancelled.code, 0) << cancelled.out;
  EXPECT_TRUE(has_text(cancelled.out, "No folder chosen: quitting.\n")) << cancelled.out;
  EXPECT_FALSE(has_text(cancelled.out, "could not be opened")) << cancelled.out;
  ChildRun no_chooser = run_with_chooser(game_words(), false);
  EXPECT_EQ(no_chooser.code, 0) << no_chooser.out;
  EXPECT_TRUE(has_text(no_chooser.out, "The folder chooser could not be opened: ")) << no_chooser.out;
  EXPECT_TRUE(has_text(no_chooser.out, "\nGive the game's .cue file on the command line instead.\n")) << no_chooser.out;

  // A full table (64 keys, none of them game_folder) has no room: said, and
  // the game still starts.
  {
    std::ofstream full(config_);
    for (int i = 0; i < 64; ++i) full << "key" << i << "=" << i << "\n";
  }
  answer(copy.folder.path);
  ChildRun full_run = run_with_chooser(game_words());
  EXPECT_EQ(full_run.code, 0) << full_run.out;
  EXPECT_TRUE(has_text(full_run.out, "Could not write the settings to " + config_ + "\n")) << full_run.out;
  EXPECT_FALSE(has_text(read_text(config_), "game_folder=")) << read_text(config_);
  EXPECT_TRUE(has_text(full_run.out, "Window closed after 5 frames.")) << full_run.out;
}

TEST_F(FolderRun, DiscIdentityPrintsWhatTheTestMeasures) {
  DiscFixture copy;
  ASSERT_TRUE(write_bootable_copy(43, &copy));
  DiscIdentity id;
  char message[kFolderMessageSize];
  ASSERT_EQ(folder_identify_disc_with(copy.cue_path.c_str(), &id, message, 1, nullptr), 0) << message;
  const std::string out = (dir_ / "identity.txt").string();
  ChildRun done = child_finish(child_start(std::string(QUILLRUN_BINARY_DIR) + "/quillrun_headless",
                                           {"--disc-identity", copy.cue_path}, dir_.string(), out),
                               out);
  EXPECT_EQ(done.code, 0) << done.out;
  char want[128];
  std::snprintf(want, sizeof(want), "tracks: 43\nlayout CRC-32: %08X\ndata CRC-32: %08X\n", id.layout_crc,
                id.data_crc);
  EXPECT_EQ(done.out.rfind(want, 0), 0u) << done.out;
}

}  // namespace
