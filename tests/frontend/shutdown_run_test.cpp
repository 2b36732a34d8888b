// The end of a run as the player sees it: the program is run as its own
// process in a fresh working folder, and what it printed and left on the disk
// is checked afterwards (including after it was killed mid-write).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/save_ram.h"
#include "tests/frontend/child_run_folder.h"

namespace {

using namespace child_folder;
using ShutdownRun = ChildRunFolder;

// A save the demo program never touches: a valid header with room to spare,
// then bytes that show any change.
std::vector<uint8_t> patterned_save(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  const uint8_t header[] = {'H', 'U', 'B', 'M', 0x00, 0x88, 0x10, 0x80};
  for (size_t i = 0; i < sizeof(header) && i < size; ++i) bytes[i] = header[i];
  if (size > 0x11) bytes[0x10] = bytes[0x11] = 0;  // an empty file list
  return bytes;
}

// A fresh save memory: the header "HUBM", end $8800, next free $8010, zeros.
std::vector<uint8_t> fresh_save() {
  std::vector<uint8_t> bytes(2048, 0);
  const uint8_t header[] = {'H', 'U', 'B', 'M', 0x00, 0x88, 0x10, 0x80};
  std::memcpy(bytes.data(), header, sizeof(header));
  return bytes;
}

// Every "Console state: %08X" line of the output.
std::vector<std::string> state_lines(const std::string& out) {
  std::vector<std::string> lines;
  const std::string head = "Console state: ";
  for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    std::string line = out.substr(at, out.find('\n', at) - at);
    bool hex = line.size() == head.size() + 8;
    for (size_t i = head.size(); hex && i < line.size(); ++i) hex = std::isxdigit(line[i]) && !std::islower(line[i]);
    if (hex) lines.push_back(line);
  }
  return lines;
}

TEST_F(ShutdownRun, ConsoleStateLineRepeatsOnlyUnderFrames) {
  // Sound pacing (no --turbo) and turbo must reach the same console.
  ChildRun turbo = run({"--turbo", "--frames", "300", cue_});
  fs::remove_all(dir_ / "saves");
  ChildRun paced = run({"--frames", "300", cue_});
  ASSERT_EQ(turbo.code, 0) << turbo.out;
  ASSERT_EQ(paced.code, 0) << paced.out;
  EXPECT_TRUE(has_line(turbo.out, "Window closed after 300 frames.")) << turbo.out;
  std::vector<std::string> a = state_lines(turbo.out), b = state_lines(paced.out);
  ASSERT_EQ(a.size(), 1u) << turbo.out;
  ASSERT_EQ(b.size(), 1u) << paced.out;
  EXPECT_EQ(a[0], b[0]);

  // Closed by the player (SDL turns SIGINT into a quit): no state line, and
  // the save is still written.
  fs::remove_all(dir_ / "saves");
  pid_t pid = start({cue_});
  ASSERT_TRUE(child_game_thread_started(pid));
  kill(pid, SIGINT);
  ChildRun closed = finish(pid);
  EXPECT_EQ(closed.code, 0) << closed.out;
  EXPECT_NE(closed.out.find("Window closed after "), std::string::npos) << closed.out;
  EXPECT_TRUE(state_lines(closed.out).empty()) << closed.out;
  EXPECT_TRUE(has_line(closed.out, "Save written to " + kSave + ".")) << closed.out;
}

TEST_F(ShutdownRun, CdRunWritesTheSaveAndTheNextRunLoadsIt) {
  ChildRun first = run({"--turbo", "--frames", "30", cue_});
  EXPECT_EQ(first.code, 0) << first.out;
  EXPECT_TRUE(has_line(first.out, "No save in " + kSave + ": new save memory.")) << first.out;
  EXPECT_TRUE(has_line(first.out, "Save written to " + kSave + ".")) << first.out;
  EXPECT_EQ(read_file(dir_ / kSave), fresh_save());
  EXPECT_EQ(entries("saves"), std::vector<std::string>{"quest.brm"});

  // What was loaded is what goes back (the demo program leaves the save alone).
  const std::vector<uint8_t> mine = patterned_save(2048);
  write_file(dir_ / kSave, mine);
  ChildRun second = run({"--turbo", "--frames", "30", cue_});
  EXPECT_TRUE(has_line(second.out, "Save loaded from " + kSave + ".")) << second.out;
  EXPECT_TRUE(has_line(second.out, "Save written to " + kSave + ".")) << second.out;
  EXPECT_EQ(read_file(dir_ / kSave), mine);

  // --save into folders that are not there yet.
  ChildRun nested = run({"--turbo", "--frames", "5", "--save", "new/deeper/mine.brm", cue_});
  EXPECT_TRUE(has_line(nested.out, "Save written to new/deeper/mine.brm.")) << nested.out;
  EXPECT_EQ(read_file(dir_ / "new/deeper/mine.brm"), fresh_save());
}

TEST_F(ShutdownRun, RunsThatWriteNoSave) {
  struct Row {
    const char* what;
    std::vector<std::string> words;
  };
  const std::string card = std::string(QUILLRUN_PROGRAM_DIR) + "/busy.bin";
  // A replay presses buttons the player never pressed: it must not reach the save.
  std::ofstream(dir_ / "script.txt") << "2 RUN\n4 -\n";
  const Row rows[] = {
      {"a replay", {"--turbo", "--frames", "5", "--input", "script.txt", cue_}},
      {"a card game", {"--turbo", "--frames", "5", card}},
      {"the test pattern", {"--frames", "3", "missing.cue"}},
  };
  for (const Row& r : rows) {
    ChildRun done = run(r.words);
    EXPECT_EQ(done.code, 0) << r.what << "\n" << done.out;
    EXPECT_FALSE(fs::exists(dir_ / "saves")) << r.what;
    EXPECT_EQ(done.out.find("Save written"), std::string::npos) << r.what << "\n" << done.out;
  }
  // A replay leaves an existing save as it was, too.
  fs::create_directories(dir_ / "saves");
  const std::vector<uint8_t> mine = patterned_save(2048);
  write_file(dir_ / kSave, mine);
  ChildRun replay = run({"--turbo", "--frames", "5", "--input", "script.txt", cue_});
  EXPECT_TRUE(has_line(replay.out, "Save loaded from " + kSave + ".")) << replay.out;
  EXPECT_EQ(read_file(dir_ / kSave), mine);
}

TEST_F(ShutdownRun, FailedWriteKeepsTheOldSaveAndSaysWhy) {
  struct Row {
    const char* what;
    bool needs_non_root;
    const char* save;  // the --save path; nullptr: the default
    std::function<void(const fs::path&)> block;
    long size_limit;
    const char* reason;
  };
  const Row rows[] = {
      {"a file where the folder goes", false, "blocker/quest.brm",
       [](const fs::path& d) { write_file(d / "blocker", {1, 2, 3}); }, 0, "a part of the path is not a folder"},
      // The size limit fails the write as a full disk would.
      {"no room for the file", false, nullptr, [](const fs::path&) {}, 2000,
       "the file is larger than the system allows"},
      {"a read-only folder", true, nullptr,
       [](const fs::path& d) { fs::permissions(d / "saves", fs::perms::owner_read | fs::perms::owner_exec); }, 0,
       "permission denied"},
  };
  const std::vector<uint8_t> mine = patterned_save(2048);
  for (const Row& r : rows) {
    if (r.needs_non_root && geteuid() == 0) continue;  // root writes anywhere
    std::error_code error;
    fs::permissions(dir_ / "saves", fs::perms::owner_all, error);
    fs::remove_all(dir_ / "saves");
    fs::remove_all(dir_ / "blocker");
    fs::create_directories(dir_ / "saves");
    write_file(dir_ / kSave, mine);
    r.block(dir_);
    const std::string save = r.save != nullptr ? r.save : kSave;
    const std::vector<uint8_t> before = read_file(dir_ / save);
    std::vector<std::string> words = {"--turbo", "--frames", "5"};
    if (r.save != nullptr) words.insert(words.end(), {"--save", r.save});
    words.push_back(cue_);
    ChildSetup setup;
    setup.file_size_limit = r.size_limit;
    ChildRun done = run(words, setup);
    EXPECT_EQ(done.code, 0) << r.what << "\n" << done.out;
    EXPECT_TRUE(has_line(done.out, "Could not write the save to " + save + ": " + r.reason))
        << r.what << "\n" << done.out;
    EXPECT_EQ(done.out.find("Save written"), std::string::npos) << r.what << "\n" << done.out;
    EXPECT_EQ(read_file(dir_ / kSave), mine) << r.what;
    EXPECT_EQ(read_file(dir_ / save), before) << r.what;
    if (r.save == nullptr) {
      EXPECT_EQ(entries("saves"), std::vector<std::string>{"quest.brm"}) << r.what;
    }
  }
}

TEST_F(ShutdownRun, KilledBeforeTheRenameLeavesTheOldSave) {
  fs::create_directories(dir_ / "saves");
  const std::vector<uint8_t> mine = patterned_save(2048);
  write_file(dir_ / kSave, mine);
  pid_t pid = start({"--turbo", "--frames", "5", cue_}, ChildSetup{{std::string(kSaveDelayEnv) + "=20000"}});
  // The temporary file, complete, waiting for its rename.
  bool complete = false;
  for (int i = 0; i < 800 && !complete; ++i) {
    for (const std::string& name : entries("saves")) {
      std::error_code error;
      if (name != "quest.brm" && fs::file_size(dir_ / "saves" / name, error) == 2048 && !error) complete = true;
    }
    if (!complete) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  kill(pid, SIGKILL);
  ChildRun killed = finish(pid);
  ASSERT_TRUE(complete) << killed.out;
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_EQ(read_file(dir_ / kSave), mine);

  // The leftover temporary file does not stand in the next save's way.
  ChildRun next = run({"--turbo", "--frames", "5", cue_});
  EXPECT_TRUE(has_line(next.out, "Save loaded from " + kSave + ".")) << next.out;
  EXPECT_TRUE(has_line(next.out, "Save written to " + kSave + ".")) << next.out;
  EXPECT_EQ(read_file(dir_ / kSave), mine);
}

TEST_F(ShutdownRun, TwoInstancesOnOneSaveEachWriteTheirOwnFile) {
  fs::create_directories(dir_ / "saves");
  const std::vector<uint8_t> mine = patterned_save(2048);
  write_file(dir_ / kSave, mine);
  ChildSetup first_setup, second_setup;
  first_setup.out_name = "first.txt";
  second_setup.out_name = "second.txt";
  pid_t first = start({"--frames", "3000", cue_}, first_setup);
  ASSERT_TRUE(child_game_thread_started(first));
  // The second one ends while the first still runs, then the first ends.
  ChildRun second = run({"--turbo", "--frames", "5", cue_}, second_setup);
  kill(first, SIGTERM);
  ChildRun first_run = finish(first, first_setup.out_name);
  EXPECT_EQ(first_run.code, 0) << first_run.out;
  EXPECT_EQ(second.code, 0) << second.out;
  EXPECT_TRUE(has_line(second.out, "The save " + kSave +
                                       " is in use by another Quillrun: it is kept as it is and this run's save goes "
                                       "beside it."))
      << second.out;
  EXPECT_TRUE(has_line(second.out, "Save written to saves/quest-new.brm (" + kSave +
                                       " is in use by another Quillrun: it is kept as it is)."))
      << second.out;
  EXPECT_EQ(first_run.out.find("in use"), std::string::npos) << first_run.out;
  EXPECT_TRUE(has_line(first_run.out, "Save written to " + kSave + ".")) << first_run.out;
  EXPECT_EQ(read_file(dir_ / kSave), mine);
  EXPECT_EQ(read_file(dir_ / "saves/quest-new.brm"), mine);
  EXPECT_EQ(entries("saves"), (std::vector<std::string>{"quest-new.brm", "quest.brm"}));

  // With the first one gone, the save is free again.
  ChildRun third = run({"--turbo", "--frames", "5", cue_});
  EXPECT_TRUE(has_line(third.out, "Save written to " + kSave + ".")) << third.out;
}

TEST_F(ShutdownRun, LinksModesAndDevicesAtTheWrittenPaths) {
  const std::vector<uint8_t> mine = patterned_save(2048);
  // A save and a settings file that are links into another folder.
  fs::create_directories(dir_ / "real");
  fs::create_directories(dir_ / "saves");
  write_file(dir_ / "real/quest.brm", mine);
  std::ofstream(dir_ / "real/Quillrun.ini") << "; Quillrun settings\nvolume_master=40\n";
  fs::create_symlink("../real/quest.brm", dir_ / kSave);
  fs::create_symlink("real/Quillrun.ini", dir_ / "link.ini");
  ChildRun linked = run({"--turbo", "--frames", "5", "--config", "link.ini", cue_});
  EXPECT_TRUE(has_line(linked.out, "Save written to " + kSave + ".")) << linked.out;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / kSave)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "link.ini")));
  EXPECT_EQ(read_file(dir_ / "real/quest.brm"), mine);
  // The missing keys were added to the file the link points at.
  std::ifstream settings(dir_ / "real/Quillrun.ini");
  std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("volume_master=40\nvolume_music=100\n"), std::string::npos) << text;
  EXPECT_EQ(entries("real"), (std::vector<std::string>{"Quillrun.ini", "quest.brm"}));

  // A private save stays private.
  fs::remove(dir_ / kSave);
  write_file(dir_ / kSave, mine);
  fs::permissions(dir_ / kSave, fs::perms::owner_read | fs::perms::owner_write);
  ChildRun private_run = run({"--turbo", "--frames", "5", cue_});
  EXPECT_TRUE(has_line(private_run.out, "Save written to " + kSave + ".")) << private_run.out;
  EXPECT_EQ(fs::status(dir_ / kSave).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // A save the player made read-only is kept, even by root; the run's save
  // goes beside it.
  fs::permissions(dir_ / kSave, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ChildRun read_only = run({"--turbo", "--frames", "5", cue_});
  EXPECT_TRUE(has_line(read_only.out, "Save written to saves/quest-new.brm (" + kSave +
                                          " is read-only: it is kept as it is)."))
      << read_only.out;
  EXPECT_EQ(read_file(dir_ / kSave), mine);
  EXPECT_EQ(read_file(dir_ / "saves/quest-new.brm"), mine);

  // --audio-wav naming a device: the device stays (root could replace a
  // device node of its own making; anyone else only /dev/null, which they
  // cannot replace).
  std::string device = "/dev/null";
  if (geteuid() == 0) {
    device = (dir_ / "null-device").string();
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  ChildRun wav = run({"--frames", "30", "--audio-wav", device, cue_});
  EXPECT_TRUE(has_line(wav.out, "--audio-wav: could not write " + device)) << wav.out;
  EXPECT_TRUE(fs::is_character_file(device));
}

TEST_F(ShutdownRun, AClosedTerminalEndsTheRunWithItsSave) {
  pid_t pid = start({cue_});
  ASSERT_TRUE(child_game_thread_started(pid));
  kill(pid, SIGHUP);
  ChildRun closed = finish(pid);
  EXPECT_EQ(closed.code, 0) << closed.out;
  EXPECT_NE(closed.out.find("Window closed after "), std::string::npos) << closed.out;
  EXPECT_TRUE(has_line(closed.out, "Save written to " + kSave + ".")) << closed.out;
}

TEST_F(ShutdownRun, SaveOfTheWrongSizeIsKeptAndTheNewOneGoesBeside) {
  for (size_t size : {size_t{2047}, size_t{2049}}) {
    fs::remove_all(dir_ / "saves");
    fs::create_directories(dir_ / "saves");
    const std::vector<uint8_t> odd = patterned_save(size);
    write_file(dir_ / kSave, odd);
    ChildRun done = run({"--turbo", "--frames", "5", cue_});
    EXPECT_EQ(done.code, 0) << done.out;
    EXPECT_TRUE(has_line(done.out, "No save in " + kSave + ": new save memory.")) << done.out;
    EXPECT_TRUE(has_line(done.out, "Save written to saves/quest-new.brm (" + kSave +
                                       " is not a save of 2,048 bytes: it is kept as it is)."))
        << done.out;
    EXPECT_EQ(read_file(dir_ / kSave), odd) << size;
    EXPECT_EQ(read_file(dir_ / "saves/quest-new.brm"), fresh_save()) << size;
  }
  // The save written beside it last time is not written over either.
  const std::vector<uint8_t> earlier = read_file(dir_ / "saves/quest-new.brm");
  ChildRun again = run({"--turbo", "--frames", "5", cue_});
  EXPECT_TRUE(has_line(again.out, "Save written to saves/quest-new2.brm (" + kSave +
                                      " is not a save of 2,048 bytes: it is kept as it is)."))
      << again.out;
  EXPECT_TRUE(has_line(again.out, "The newest progress of earlier runs is in saves/quest-new.brm: it is not loaded "
                                      "(give it with --save, or put it in place of " + kSave + ", to go on from it)."))
      << again.out;
  EXPECT_EQ(read_file(dir_ / "saves/quest-new.brm"), earlier);
  EXPECT_EQ(read_file(dir_ / "saves/quest-new2.brm").size(), 2048u);
  // The newest is the one written last, whatever its number.
  fs::last_write_time(dir_ / "saves/quest-new.brm", fs::file_time_type::clock::now() - std::chrono::hours(1));
  ChildRun later = run({"--turbo", "--frames", "5", cue_});
  EXPECT_NE(later.out.find("The newest progress of earlier runs is in saves/quest-new2.brm:"), std::string::npos)
      << later.out;
}

TEST(SaveRamPaths, AlternateNamesGoBeforeTheExtension) {
  struct Row {
    const char* path;
    int n;
    const char* want;
  };
  const Row rows[] = {
      {"saves/quest.brm", 1, "saves/quest-new.brm"},   {"saves/quest.brm", 2, "saves/quest-new2.brm"},
      {"a.b/save", 1, "a.b/save-new"},                 {"dir\\game.v1.brm", 3, "dir\\game.v1-new3.brm"},
      {".brm", 1, ".brm-new"},                         {"saves/.hidden", 1, "saves/.hidden-new"},
  };
  for (const Row& r : rows) {
    char out[64];
    ASSERT_EQ(save_ram_alternate_path(out, sizeof(out), r.path, r.n), 0) << r.path;
    EXPECT_STREQ(out, r.want) << r.path;
  }
  char small[8];
  EXPECT_EQ(save_ram_alternate_path(small, sizeof(small), "quest.brm", 1), -1);
  EXPECT_STREQ(small, "");
}

}  // namespace
