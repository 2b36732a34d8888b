// Inputs a player can give by mistake: pipes and endless devices in place of
// files, paths that name nothing, sizes no window can have. Each run must end
// by itself, at once, and say what went wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "frontend/save_ram.h"
#include "tests/frontend/child_run_folder.h"

namespace {

using namespace child_folder;
using HostileInputs = ChildRunFolder;

// Counts overlapping matches too, because each search resumes one character after the last hit:
// "aa" in "aaa" gives 2. The second test uses it to prove that a message is printed once and not
// repeated.
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs every row three times, with the named file as a pipe, a link to /dev/zero and a link to
// /dev/full. Nothing writes to the pipe, so an ordinary blocking open or read of it would wait
// forever, and the two devices deliver zeros without end.
TEST_F(HostileInputs, PipesAndEndlessDevicesInPlaceOfFilesEndAtOnce) {
  struct Row {
    const char* what;
    std::string name;  // made as the pipe or as a link to the device
    std::vector<std::string> words;
    std::vector<std::string> lines;  // each printed, as a whole line
    // Only the input script row sets this to 1. The other rows expect the run to report the bad
    // file, carry on for its three frames and exit normally.
    int code = 0;
  };
  const std::string frames[] = {"--turbo", "--frames", "3"};
  // Takes the words by value and puts the common options in front, so {"game.cue"} becomes --turbo
  // --frames 3 game.cue.
  auto with = [&](std::vector<std::string> words) {
    words.insert(words.begin(), std::begin(frames), std::end(frames));
    return words;
  };
  const std::vector<Row> rows = {
      {"the CUE sheet", "game.cue", with({"game.cue"}),
       {"ROM not found (game.cue): showing test pattern.",
        "could not open the CD game.cue: could not open game.cue (not a regular file)"}},
      {"the BIN file", "disc/track.bin", with({"disc/track.cue"}),
       {"could not open the CD disc/track.cue: could not open disc/track.bin (not a regular file)"}},
      {"the card image", "card.pce", with({"card.pce"}), {"ROM not found (card.pce): showing test pattern."}},
      {"the BIOS image", "bios.pce", with({"--bios", "bios.pce", cue_}),
       {"BIOS image not loaded (bios.pce): showing test pattern.", "could not load the BIOS bios.pce"}},
      {"the save", "mine.brm", with({"--save", "mine.brm", cue_}),
       {"The file mine.brm cannot be read (not a regular file): it is kept as it is and will not be written over.",
        "Save written to mine-new.brm (mine.brm cannot be read: it is kept as it is)."}},
      {"the settings file", "Quillrun.ini", with({"--config", "Quillrun.ini", cue_}),
       {"Could not read the settings from Quillrun.ini: the file is kept as it is."}},
      {"the input script", "script.txt", with({"--input", "script.txt", cue_}),
       {"Could not read the script script.txt"}, 1},
  };
  // A proper sheet for the BIN row, where only the track it names is a pipe or device. Written
  // once, since the loop removes nothing but the row's own name and mine-new.brm.
  std::ofstream(dir_ / "disc/track.cue") << "FILE \"track.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
  for (const char* device : {"fifo", "/dev/zero", "/dev/full"}) {
    for (const Row& r : rows) {
      const fs::path made = dir_ / r.name;
      std::error_code error;
      // Clears what the previous device left under this name, as mkfifo and create_symlink both
      // fail on a name already taken. Removing a link leaves its target alone, and a missing file
      // is no error.
      fs::remove(made, error);
      // The save row writes this file, so it goes too, and each round starts without an earlier
      // round's copy.
      fs::remove(dir_ / "mine-new.brm", error);
      if (std::string(device) == "fifo") {
        ASSERT_EQ(mkfifo(made.c_str(), 0644), 0) << made;
      } else {
        fs::create_symlink(device, made);
      }
      ChildRun done = run(r.words, {}, 30);
      SCOPED_TRACE(std::string(r.what) + " as " + device + "\n" + done.out);
      EXPECT_FALSE(done.timed_out);
      EXPECT_EQ(done.code, r.code);
      for (const std::string& line : r.lines) EXPECT_TRUE(has_line(done.out, line)) << line;
      // Nothing that stood there was replaced.
      EXPECT_EQ(fs::is_fifo(made), std::string(device) == "fifo");
      // symlink_status looks at the link itself, while is_fifo above follows it to the device. A
      // run that had put a regular file in place of the link would fail here.
      EXPECT_EQ(fs::is_symlink(fs::symlink_status(made)), std::string(device) != "fifo");
    }
  }
}

// The rows share one folder and run in order. What a row prepares stays for the later ones, except
// the saves folder, which is cleared before each row.
TEST_F(HostileInputs, MessagesSayWhatWentWrong) {
  struct Row {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> words;  // empty: the row calls in-process instead
    std::vector<std::string> lines;  // each printed, as a whole line
    std::vector<std::string> parts;  // each printed somewhere
  };
  // 2 + 1100 + 4 = 1106 characters, the length that the expected message quotes.
  const std::string long_cue = "d/" + std::string(1100, 'x') + ".cue";
  const std::vector<Row> rows = {
      {"a save that is a folder", [&] { fs::create_directories(dir_ / "saves/quest.brm"); },
       {"--turbo", "--frames", "3", cue_},
       {"The file saves/quest.brm cannot be read (it is a folder): it is kept as it is and will not be written over.",
        "Save written to saves/quest-new.brm (saves/quest.brm cannot be read: it is kept as it is)."},
       {}},
      {"--save with an empty path", [] {}, {"--turbo", "--frames", "3", "--save", "", cue_},
       {"No save in (an empty path: --save names no file): new save memory.",
        "Could not write the save to (an empty path: --save names no file)"},
       {}},
      {"a CUE sheet that is a folder", [&] { fs::create_directories(dir_ / "folder.cue"); },
       {"--turbo", "--frames", "3", "folder.cue"},
       {"could not open the CD folder.cue: could not open folder.cue (a folder)"},
       {}},
      {"a CUE path too long to show", [&] { fs::create_directories(dir_ / "d"); }, {"--turbo", "--frames", "3", long_cue},
       {},
       {"could not open d/xxxxxxxx", "... (a path of 1106 characters: the path is too long)"}},
      {"a BIN too big for 32-bit sector addresses",
       [&] {
         std::ofstream(dir_ / "disc/huge.cue") << "FILE \"huge.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
         // resize_file needs a file that exists, so an empty one is made first.
         std::ofstream(dir_ / "disc/huge.bin").close();
         // 2^32 + 1 sectors of 2048 bytes, one more than 32 bits can count. The uint64_t matters:
         // a plain int cannot be shifted by 32.
         fs::resize_file(dir_ / "disc/huge.bin", (uint64_t{1} << 32) * 2048 + 2048);  // sparse
       },
       {"--turbo", "--frames", "3", "disc/huge.cue"},
       {},
       {"could not open the CD disc/huge.cue: track 1 does not fit in 32-bit sector addresses"}},
      {"a BIOS image that is not there", [] {}, {"--turbo", "--frames", "3", "--bios", "none.pce", cue_},
       {"BIOS image not loaded (none.pce): showing test pattern."},
       {}},
      {"a sheet named in another letter case",
       [&] { fs::copy_file(dir_ / "disc/quest.cue", dir_ / "disc/Game.Cue"); },
       {"--turbo", "--frames", "3", "disc/Game.Cue"},
       {"No save in saves/Game.brm: new save memory.", "Save written to saves/Game.brm."},
       {}},
      {"a window size no window can have", [] {}, {"--turbo", "--frames", "3", "--window-size", "100000", "100000", cue_},
       {"--window-size 100000 x 100000 is outside 320 x 240 to 16384 x 16384: the window size comes from the settings.",
        "Window closed after 3 frames."},
       {}},
      {"a fast forward the run's end cuts short", [] {}, {"--turbo", "--frames", "5", "--skip-at", "2", cue_},
       {"Fast forward: from frame 2 (the run ended before the next screen)."},
       {}},
      {"--prep-hashes on a full disk", [] {}, {"--turbo", "--frames", "30", "--prep-hashes", "/dev/full", cue_},
       {"--prep-hashes: could not write /dev/full: the disk is full"},
       {}},
  };
  for (const Row& r : rows) {
    std::error_code error;
    // Must come before prepare, because the first row builds its folder inside saves. Without it
    // that folder, or a save written by an earlier row, would still be there for the next run.
    fs::remove_all(dir_ / "saves", error);
    r.prepare();
    ChildRun done = run(r.words, {}, 30);
    SCOPED_TRACE(std::string(r.what) + "\n" + done.out);
    EXPECT_FALSE(done.timed_out);
    EXPECT_EQ(done.code, 0);
    for (const std::string& line : r.lines) {
      EXPECT_TRUE(has_line(done.out, line)) << line;
      // has_line asks for a whole line, and this adds that the text occurs nowhere else in the
      // output, not even inside a longer line.
      EXPECT_EQ(count_of(done.out, line), 1u) << line;
    }
    for (const std::string& part : r.parts) EXPECT_NE(done.out.find(part), std::string::npos) << part;
  }

  // The write-back beside a kept save names the reason no file could be made.
  write_file(dir_ / "plain", {1});
  // This call runs in the test's own process, so its output is captured here and not taken from a
  // child run.
  testing::internal::CaptureStdout();
  // "plain" is a one-byte regular file, so no path below it can be created, neither the save nor a
  // file beside it. The temporary from read_file lives until the call returns.
  save_ram_write_back(read_file(dir_ / "plain").data(), 1, (dir_ / "plain/quest.brm").c_str(), kSaveKeepWrongSize);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not write the save beside " +
                                                        (dir_ / "plain/quest.brm").string() +
                                                        ", which is kept as it is: a part of the path is not a folder.\n");
}

TEST_F(HostileInputs, ScreenDumpsMakeTheirFolder) {
  // Paced, so that the window shows the frames one by one.
  ChildRun done = run({"--frames", "10", "--screen-dump", "1", "2", "dumps/new", cue_}, {}, 30);
  EXPECT_FALSE(done.timed_out);
  // Checked apart from the folder's contents, so that one frame written does not hide another that
  // failed.
  EXPECT_EQ(done.out.find("--screen-dump: could not write"), std::string::npos) << done.out;
  // A loaded machine may still make the window skip a frame.
  EXPECT_FALSE(entries("dumps/new").empty()) << done.out;
}

TEST(HostileOptions, StallsLastAtMostAMinute) {
  struct Row {
    const char* word;
    int32_t ms;
  };
  // Values up to 60000 pass unchanged and larger ones become 60000, even 99999999999, which does
  // not fit in an int32_t. Negative numbers and words that are no number give 0.
  const Row rows[] = {{"250", 250}, {"60000", 60000}, {"60001", 60000}, {"99999999999", 60000}, {"-5", 0}, {"x", 0}};
  for (const Row& r : rows) EXPECT_EQ(options_stall_ms(r.word), r.ms) << r.word;
}

}  // namespace
