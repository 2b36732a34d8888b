// Loading the game and its backup RAM, and the choice of compiled code or
// interpreter.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/cd_unit.h"
#include "console/console_setup.h"
#include "frontend/environment.h"
#include "frontend/startup.h"
#include "tests/frontend/startup_test_run.h"
#include "tests/support/disc_fixture.h"

namespace {

// Checks how start-up picks and loads a game, first rule by rule and then in whole program runs.
// The rule tests feed table rows straight to one start-up function and compare its result. The run
// tests hand command-line words to startup_run_words, then compare the exit code and search the
// text returned in out and err, so the wording of those messages is part of what is tested. The
// fixture gives the save tests a temporary folder of their own, and its byte helpers let a test
// prove that loading left a file unchanged.
class StartupFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array
    // and not a pointer to a literal. folder_ can only be copied from it afterwards.
    char pattern[] = "/tmp/quillrun_startup_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // The error_code overloads report failure here instead of throwing, so a clean-up problem
    // cannot end the test program.
    std::error_code error;
    // Removing entries needs write and search permission on the folder, so the owner's rights come
    // back before remove_all.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, error);
    std::filesystem::remove_all(folder_, error);
  }
  std::string write_bytes(const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = folder_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do. The test below it therefore still has to guard against a null file.
    EXPECT_NE(f, nullptr);
    if (f) {
      // An empty vector may have a null data pointer, so the write is skipped. Opening with "wb"
      // has already made the zero-byte file that the empty save row needs.
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }
  static std::vector<uint8_t> read_bytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same result as an empty one: no bytes.
    if (!f) return bytes;
    // fgetc needs an int here: EOF lies outside 0 to 255, so a 0xFF byte in a save is not taken
    // for the end of the file.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
  }
  std::string folder_;
};

TEST(StartupGame, CuePathsByTheirLastFourCharacters) {
  struct Row {
    const char* path;
    bool cue;
  };
  // Letter case does not matter, but something must stand before the extension: ".cue" is exactly
  // four characters and is refused. "x.cue " ends in "cue " with the space, and "dir.cue/x.pce"
  // ends in ".pce", so neither counts.
  const Row rows[] = {{"game.cue", true}, {"GAME.CUE", true}, {"a.cue", true},   {"game.Cue", true},
                      {".cue", false},    {"cue", false},     {"game.bin", false}, {"dir.cue/x.pce", false},
                      {"x.cue ", false}};
  for (const Row& r : rows) EXPECT_EQ(startup_is_cue_path(r.path), r.cue) << r.path;
}

TEST(StartupGame, SavePathRule) {
  struct Row {
    const char* option;
    const char* folder;
    const char* game;
    const char* want;
  };
  // The option wins over the folder's save path, and a null or empty folder path falls back to
  // "saves/" plus the game's base name. Both slash kinds end a folder. Only the last extension
  // goes, so "game.v1.cue" keeps ".v1", and the dot in "dir.d/noext" must not be taken for one.
  const Row rows[] = {
      {"my.brm", "/f/saves/g.brm", "g.cue", "my.brm"},
      {nullptr, "/f/saves/g.brm", "g.cue", "/f/saves/g.brm"},
      {nullptr, "", "/discs/Orvane Saga.cue", "saves/Orvane Saga.brm"},
      {nullptr, nullptr, "C:\\discs\\game.v1.cue", "saves/game.v1.brm"},
      {nullptr, nullptr, "noext", "saves/noext.brm"},
      {nullptr, nullptr, "dir.d/noext", "saves/noext.brm"},
  };
  for (const Row& r : rows) {
    char out[kFrontendPathSize];
    ASSERT_EQ(startup_save_path(out, sizeof(out), r.option, r.folder, r.game), 0) << r.game;
    EXPECT_STREQ(out, r.want);
  }
  // A path that does not fit is refused whole, never cut into another name.
  std::string long_name(kFrontendPathSize, 'n');
  // The buffer starts uninitialised, so the empty string expected below has to be written by the
  // refusing call itself. The name alone already has as many characters as the buffer, before the
  // folder, extension and terminator are added.
  char out[kFrontendPathSize];
  EXPECT_EQ(startup_save_path(out, sizeof(out), nullptr, nullptr, long_name.c_str()), -1);
  EXPECT_STREQ(out, "");
}

TEST_F(StartupFiles, BackupRamIsTakenOnlyAtExactly2048Bytes) {
  std::vector<uint8_t> good(kSaveRamBytes);
  // The values run 1, 8, 15 and wrap at 256, as with i = 37, which gives 260 and is stored as 4.
  // Since 7 is odd, 256 neighbouring bytes all differ, and a copy shifted by a few bytes would not
  // compare equal.
  for (size_t i = 0; i < good.size(); ++i) good[i] = static_cast<uint8_t>(i * 7 + 1);
  struct Row {
    const char* name;
    int size;  // -1: no file
    SaveLoadResult want;
  };
  const Row rows[] = {{"exact.brm", 2048, kSaveLoaded},  {"short.brm", 2047, kSaveRejected},
                      {"long.brm", 2049, kSaveRejected}, {"empty.brm", 0, kSaveRejected},
                      {"none.brm", -1, kSaveAbsent}};
  for (const Row& r : rows) {
    std::string path = folder_ + "/" + r.name;
    std::vector<uint8_t> file;
    if (r.size >= 0) {
      // The 2049-byte file is a complete good save plus one 0xEE byte. A loader that merely read
      // the first 2048 bytes would accept it, and the test would show that. The 2047-byte file is
      // the same save without its last byte.
      file.assign(good.begin(), good.begin() + std::min(r.size, kSaveRamBytes));
      file.resize(static_cast<size_t>(r.size), 0xEE);
      write_bytes(r.name, file);
    }
    // 0x55 plays the part of the fresh save RAM. The loader must leave it whole on a refusal, so a
    // partial read into this buffer would show in the comparison below.
    std::vector<uint8_t> ram(kSaveRamBytes, 0x55);
    // Only one stdout capture can be open at a time, so it wraps just the load and is closed
    // before the row's checks run.
    testing::internal::CaptureStdout();
    SaveLoadResult got = startup_load_backup_ram(ram.data(), path.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, r.want) << r.name;
    if (r.want == kSaveLoaded) {
      EXPECT_EQ(ram, good);
      // The whole output is compared, so a successful load may print this line and nothing more.
      EXPECT_EQ(out, "Save loaded from " + path + ".\n");
    } else {
      EXPECT_EQ(ram, std::vector<uint8_t>(kSaveRamBytes, 0x55)) << r.name << ": the fresh save RAM must stay";
      EXPECT_TRUE(has_line(out, "No save in " + path + ": new save memory.")) << out;
      // A rejected file is never changed by loading, and says it is kept.
      EXPECT_EQ(out.find("kept") != std::string::npos, r.want == kSaveRejected) << out;
      if (r.size >= 0) {
        EXPECT_EQ(read_bytes(path), file) << r.name;
      }
    }
  }
}

TEST_F(StartupFiles, AnUnreadableSaveIsKeptToo) {
  // A folder at the save path is refused before any read, even for root.
  std::string path = write_bytes("locked.brm", {});
  // write_bytes serves here only to build the path. Its file has to go first, because a folder
  // cannot be created over an existing file.
  std::filesystem::remove(path);
  ASSERT_TRUE(std::filesystem::create_directory(path));
  std::vector<uint8_t> ram(kSaveRamBytes, 0x55);
  testing::internal::CaptureStdout();
  EXPECT_EQ(startup_load_backup_ram(ram.data(), path.c_str()), kSaveUnreadable);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(has_line(out, "The file " + path +
                                " cannot be read (it is a folder): it is kept as it is and will not be written over."))
      << out;
  EXPECT_EQ(ram, std::vector<uint8_t>(kSaveRamBytes, 0x55));
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(StartupWindow, SizeFromTheScaleAndAspect) {
  StartupOptions options;
  options_defaults(&options);
  // The zeroed settings leave aspect at 0, the wide shape: each scale step adds 1,024 / 3.5 of
  // width and 242 of height. Widths round to the nearest pixel, so 877.7 goes up to 878 and 585.1
  // goes down to 585.
  DisplaySettings d{};
  int w = 0, h = 0;
  d.window_scale = 3;
  startup_window_size(&d, &options, &w, &h);
  EXPECT_EQ(w, 878);  // 3 x 1,024 / 3.5 = 877.7
  EXPECT_EQ(h, 726);
  d.window_scale = 2;
  startup_window_size(&d, &options, &w, &h);
  EXPECT_EQ(w, 585);  // 585.1
  d.window_scale = 7;
  startup_window_size(&d, &options, &w, &h);
  EXPECT_EQ(w, 2048);  // exactly 2,048
  // With aspect 1 a scale step is 256 pixels wide, so scale 3 gives 768.
  d.aspect = 1;
  d.window_scale = 3;
  startup_window_size(&d, &options, &w, &h);
  EXPECT_EQ(w, 768);
  // A full explicit size overrides both scale and aspect. Once the height is 0 again, the width of
  // 640 is dropped too and the result returns to 768.
  options.window_width = 640;
  options.window_height = 480;
  startup_window_size(&d, &options, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  options.window_height = 0;  // both must be given
  startup_window_size(&d, &options, &w, &h);
  EXPECT_EQ(w, 768);
}

TEST(StartupRuns, MissingGameShowsTheTestPattern) {
  // A missing game is not a failure of the run: the window still opens, counts its frames and ends
  // with code 0.
  StartupRun run = startup_run_words({"/no/such/game.pce", "--frames", "2"});
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(has_line(run.out, "ROM not found (/no/such/game.pce): showing test pattern.")) << run.out;
  EXPECT_TRUE(has_line(run.out, "Window closed after 2 frames.")) << run.out;
  // Nothing that needs a game: no code choice, no state line.
  EXPECT_EQ(run.out.find("interpreter"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Console state"), std::string::npos) << run.out;

  // An option without its number is the game path.
  run = startup_run_words({"--frames", "1", "--frames"});
  EXPECT_TRUE(has_line(run.out, "ROM not found (--frames): showing test pattern.")) << run.out;
  // A disc path that is not there fails in set-up, which names the sheet.
  run = startup_run_words({"/no/such/disc.cue", "--frames", "1"});
  EXPECT_TRUE(has_line(run.out, "ROM not found (/no/such/disc.cue): showing test pattern.")) << run.out;
  EXPECT_NE(run.err.find("could not open the CD /no/such/disc.cue"), std::string::npos) << run.err;
}

TEST(StartupRuns, VideoFailureEndsWithCodeOne) {
  StartupRun run = startup_run_words({"/no/such/game.pce", "--frames", "1"}, "no-such-driver");
  EXPECT_EQ(run.code, 1);
  // rfind with position 0 can match only at the very start, so this asks that the error text
  // begins with the SDL message.
  EXPECT_EQ(run.err.rfind("SDL_Init failed: ", 0), 0u) << run.err;
  EXPECT_EQ(run.out.find("Window closed"), std::string::npos);
}

// Without a game path the folder route comes first; with a hidden window and
// no folder known it ends the run there, before the export.
TEST(StartupRuns, LauncherWavWithoutAGameStopsAtTheFolderRoute) {
  EnvironmentOverride hidden("VUD_HIDDEN_WINDOW", "1");
  // Forgetting before the run makes the hidden-window setting be looked up again with the override
  // in place. Forgetting after it keeps this run's answer from reaching later tests in the same
  // process.
  env_hidden_window_forget();
  StartupRun run = startup_run_words({"--launcher-wav", "/tmp", "--config", "/no/such/folder/Quillrun.ini"});
  env_hidden_window_forget();
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(has_line(run.out, "No folder chosen: quitting.")) << run.out;
}

// The card image runs on the game thread.
TEST(StartupRunsThreaded, CardImageRunsInTheInterpreterWithAStableState) {
  const std::string busy = program_path("busy.bin");
  StartupRun first = startup_run_words({"--turbo", "--frames", "300", busy});
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_TRUE(has_line(first.out, "No recompiled code in this build: using only the interpreter.")) << first.out;
  EXPECT_EQ(first.out.find("Running the recompiled code."), std::string::npos);
  EXPECT_NE(first.out.find("No sound: "), std::string::npos);  // --turbo opens no device
  EXPECT_TRUE(has_line(first.out, "Window closed after 300 frames.")) << first.out;
  // A card image has no CD unit: no volumes, no save.
  EXPECT_EQ(first.out.find("Volumes:"), std::string::npos);
  // This looks for the bare word, so a new start-up message containing "save" in lower case would
  // fail here even if it had nothing to do with backup RAM.
  EXPECT_EQ(first.out.find("save"), std::string::npos);
  size_t at = first.out.find("Console state: ");
  ASSERT_NE(at, std::string::npos) << first.out;
  // The line is taken up to its newline, without fixing the values in it. Only equality with
  // another run is asked for.
  std::string state_line = first.out.substr(at, first.out.find('\n', at) - at);

  // The same options in another order must end in the same state, so neither word order nor timing
  // between threads may affect the emulation.
  StartupRun second = startup_run_words({"--frames", "300", "--turbo", busy});
  EXPECT_TRUE(has_line(second.out, state_line)) << second.out;

  StartupRun lockstep = startup_run_words({"--turbo", "--lockstep", "--frames", "2", busy});
  EXPECT_TRUE(has_line(lockstep.out,
                       "--lockstep compares the recompiled code with the interpreter; without recompiled code, ignored."))
      << lockstep.out;
  EXPECT_EQ(lockstep.out.find("Lockstep on"), std::string::npos);
  // --interpret changes the line about the code choice, but the notice that --lockstep is ignored
  // must still appear.
  StartupRun interpret = startup_run_words({"--turbo", "--interpret", "--lockstep", "--frames", "2", busy});
  EXPECT_TRUE(has_line(interpret.out, "Interpreter mode (--interpret).")) << interpret.out;
  EXPECT_NE(interpret.out.find("without recompiled code, ignored."), std::string::npos);

  DiscTempFolder folder;
  const std::string coverage_dir = folder.file("cov");
  StartupRun coverage = startup_run_words({"--turbo", "--frames", "2", "--coverage", coverage_dir, busy});
  EXPECT_TRUE(has_line(coverage.out, "Recording coverage (will be saved to " + coverage_dir +
                                         " when the window closes)."))
      << coverage.out;
  // Only the start of the file name is checked, as the rest is left open.
  EXPECT_NE(coverage.out.find("Coverage saved to " + coverage_dir + "/session_"), std::string::npos) << coverage.out;
}

}  // namespace

namespace {

// A disc game: the synthetic BIOS and the disc, the volumes line, the intro
// line and the backup RAM beside it.
TEST(StartupRunsThreaded, DiscGameTakesItsVolumesAndSave) {
  DiscFixtureDesc desc;
  desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 20));
  DiscFixture disc;
  ASSERT_TRUE(disc_fixture_write(desc, &disc));
  const std::string save = disc.folder.file("game.brm");

  StartupRun run = startup_run_words({"--turbo", "--frames", "3", "--save", save, disc.cue_path});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(has_line(run.out, "Volumes: master 100%, CD music 100%, chip music 100%, effects 100%, voices 100%."))
      << run.out;
  EXPECT_TRUE(has_line(run.out, "No save in " + save + ": new save memory.")) << run.out;
  EXPECT_TRUE(has_line(run.out, "Intro: Enter skips to the next screen.")) << run.out;
  EXPECT_TRUE(has_line(run.out, "No recompiled code in this build: using only the interpreter.")) << run.out;

  std::vector<uint8_t> bytes(kSaveRamBytes, 0x21);
  // "wb" replaces anything the first run may have left at this path. The length must be exactly
  // kSaveRamBytes, or the second run would reject the file instead of loading it.
  FILE* f = std::fopen(save.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  run = startup_run_words({"--turbo", "--frames", "3", "--mf-mix", "--save", save, disc.cue_path});
  EXPECT_TRUE(has_line(run.out, "Save loaded from " + save + ".")) << run.out;
  EXPECT_TRUE(has_line(run.out, "Sound mixed as in Marrowfen (--mf-mix).")) << run.out;
  // The fixed mix prints its own line in place of the volumes line, so the two never appear
  // together here.
  EXPECT_EQ(run.out.find("Volumes:"), std::string::npos);
  // With a BIOS image given, the intro skip stays off and says nothing.
  run = startup_run_words({"--turbo", "--frames", "1", "--bios", "/no/such/bios.pce", disc.cue_path});
  EXPECT_TRUE(has_line(run.out, "BIOS image not loaded (/no/such/bios.pce): showing test pattern.")) << run.out;
  EXPECT_NE(run.err.find("could not load the BIOS /no/such/bios.pce"), std::string::npos) << run.err;
}

}  // namespace

namespace {

// The demo disc that the build makes from tests/programs/demo.s.
std::string demo_disc(const DiscTempFolder& folder) {
  // The image comes from the build folder and the sheet from the source tree, and both are put
  // side by side under one folder. copy_file throws if a source is missing or the target exists,
  // so use this once per folder, and keep the folder alive while the path is in use.
  std::filesystem::copy_file(std::string(QUILLRUN_PROGRAM_DIR) + "/demo.bin", folder.file("demo.bin"));
  std::filesystem::copy_file(std::string(QUILLRUN_SOURCE_DIR) + "/tests/programs/demo.cue", folder.file("demo.cue"));
  return folder.file("demo.cue");
}

TEST(StartupRunsThreaded, DemoDiscRunsInTheInterpreterWithAStableState) {
  DiscTempFolder folder;
  const std::string cue = demo_disc(folder);
  const std::string save = folder.file("saves/demo.brm");
  StartupRun first = startup_run_words({"--turbo", "--frames", "300", "--save", save, cue});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_TRUE(has_line(first.out, "No recompiled code in this build: using only the interpreter.")) << first.out;
  EXPECT_EQ(first.out.find("Running the recompiled code."), std::string::npos);
  EXPECT_TRUE(has_line(first.out, "Window closed after 300 frames.")) << first.out;
  size_t at = first.out.find("Console state: ");
  ASSERT_NE(at, std::string::npos) << first.out;
  const std::string state_line = first.out.substr(at, first.out.find('\n', at) - at);
  // Both runs share one save path, so the state must match even with whatever the first run left
  // there.
  StartupRun second = startup_run_words({"--turbo", "--frames", "300", "--save", save, cue});
  EXPECT_TRUE(has_line(second.out, state_line)) << second.out;

  // One frame is enough, since these checks read only messages and not the console state.
  StartupRun lockstep = startup_run_words({"--turbo", "--lockstep", "--frames", "1", "--save", save, cue});
  EXPECT_TRUE(has_line(lockstep.out,
                       "--lockstep compares the recompiled code with the interpreter; without recompiled code, ignored."))
      << lockstep.out;
  // Without lockstep the intro skip is armed for a disc game.
  EXPECT_TRUE(has_line(lockstep.out, "Intro: Enter skips to the next screen.")) << lockstep.out;
}

}  // namespace
