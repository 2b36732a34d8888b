// Recorded sessions and input scripts in whole runs of the program: a replay
// recorded again gives the script back, replays agree with each other, the
// marks, the record folder from the settings, the session's copy of the
// save, and writes that fail or are cut short by a kill.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/session_recorder.h"
#include "tests/support/child_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = std::string(QUILLRUN_BINARY_DIR) + "/quillrun";
const std::string kPad = std::string(QUILLRUN_PROGRAM_DIR) + "/pad.bin";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

std::string line_starting(const std::string& text, const std::string& head) {
  const size_t at = ("\n" + text).find("\n" + head);
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

// The body: everything after the statistics, which end with the marks line.
std::string body_of(const std::string& session) {
  const size_t marks = session.find("# marks (F12):");
  if (marks == std::string::npos) return "(no marks line)";
  return session.substr(session.find('\n', marks) + 1);
}

// The session files (".txt") a folder holds, and everything else in it.
std::vector<fs::path> files_in(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == extension) found.push_back(entry.path());
  }
  return found;
}

class SessionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBinary)) << kBinary << " is built with the program; build everything first";
    char pattern[] = "/tmp/quillrun_sessions_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  pid_t start(const std::vector<std::string>& words, const std::vector<std::string>& env = {}) {
    return child_start(kBinary, words, dir_.string(), (dir_ / "out.txt").string(), env, {kSessionDelayEnv});
  }
  ChildRun finish(pid_t pid) { return child_finish(pid, (dir_ / "out.txt").string()); }
  ChildRun run(const std::vector<std::string>& words, const std::vector<std::string>& env = {}) {
    return finish(start(words, env));
  }
  // The one session a run left in folder.
  std::string session_in(const std::string& folder) {
    const std::vector<fs::path> found = files_in(dir_ / folder, ".txt");
    if (found.size() != 1) return "(" + std::to_string(found.size()) + " sessions in " + folder + ")";
    return read_text(found[0]);
  }
  // The demo program on a disc named quest.cue (its save is saves/quest.brm).
  std::string demo_disc() {
    fs::create_directories(dir_ / "disc");
    fs::copy_file(std::string(QUILLRUN_PROGRAM_DIR) + "/demo.bin", dir_ / "disc/demo.bin");
    std::ofstream(dir_ / "disc/quest.cue") << "FILE \"demo.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
    return (dir_ / "disc/quest.cue").string();
  }
  fs::path dir_;
};

TEST_F(SessionRun, ReplayRecordedAgainGivesTheScriptInNormalForm) {
  // Hand-written: comments, CRLF, a change that changes nothing, a release
  // before anything was pressed, a "dialog" event without a value (consumed,
  // changes nothing), one with a value, and a change past the last frame.
  std::ofstream(dir_ / "s.txt", std::ios::binary) << "# a script\r\n0 -\r\n12 I\r\n20 I\r\n31 I+RUN\r\n"
                                                     "# dialog 33\n# dialog 40 1\n55 UP+LEFT\n80 -\n500 II\n";
  const std::string normal = "12 I\n31 I+RUN\n# dialog 40 1\n55 UP+LEFT\n80 -\n";
  ChildRun first = run({"--turbo", "--input", "s.txt", "--record", "D", "--frames", "300", kPad});
  ASSERT_EQ(first.code, 0) << first.out;
  const std::string session = session_in("D");
  EXPECT_EQ(body_of(session), normal) << session;
  EXPECT_TRUE(has_line(session, "# frames: 300")) << session;
  EXPECT_TRUE(has_line(session, "# bios: -")) << session;
  EXPECT_TRUE(has_line(session, "# game: " + kPad)) << session;
  EXPECT_TRUE(files_in(dir_ / "D", ".tmp").empty());
  EXPECT_TRUE(has_line(first.out, "Session recorded to " + files_in(dir_ / "D", ".txt")[0].string().substr(
                                                                dir_.string().size() + 1) +
                                      " (300 frames, 4 button changes)."))
      << first.out;
  const std::string state = line_starting(first.out, "Console state: ");
  ASSERT_FALSE(state.empty()) << first.out;

  // The script again, and the recorded session as a script, reach the same
  // console; without input the game sees no button and ends elsewhere.
  fs::copy_file(files_in(dir_ / "D", ".txt")[0], dir_ / "recorded.txt");
  ChildRun again = run({"--turbo", "--input", "s.txt", "--frames", "300", kPad});
  ChildRun recorded = run({"--turbo", "--input", "recorded.txt", "--frames", "300", kPad});
  ChildRun live = run({"--turbo", "--frames", "300", kPad});
  EXPECT_EQ(line_starting(again.out, "Console state: "), state) << again.out;
  EXPECT_EQ(line_starting(recorded.out, "Console state: "), state) << recorded.out;
  EXPECT_NE(line_starting(live.out, "Console state: "), state) << live.out;

  ChildRun missing = run({"--turbo", "--input", "missing.txt", "--frames", "30", kPad});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(has_line(missing.out, "Could not read the script missing.txt")) << missing.out;
  EXPECT_EQ(missing.out.find("Window closed"), std::string::npos) << missing.out;
}

TEST_F(SessionRun, MarkTestMarksTheShownFrame) {
  ChildRun done = run({"--record", "D", "--mark-test", "30", "--frames", "120", kPad});
  ASSERT_EQ(done.code, 0) << done.out;
  const std::string line = line_starting(done.out, "F12: mark on frame ");
  ASSERT_FALSE(line.empty()) << done.out;
  const long mark = std::stol(line.substr(std::strlen("F12: mark on frame ")));
  EXPECT_GE(mark, 30);
  const std::string session = session_in("D");
  EXPECT_TRUE(has_line(session, "# marks (F12): " + std::to_string(mark))) << session;
  // The game ran with the menu closed: the way it was drawn is noted.
  const std::string motion = line_starting(session, "# motion:");
  EXPECT_TRUE(motion == "# motion: off" || motion == "# motion: new" || motion == "# motion: new-cpu") << session;

  // Without a session F12 marks nothing.
  ChildRun plain = run({"--mark-test", "30", "--frames", "60", kPad});
  EXPECT_EQ(plain.out.find("F12: mark"), std::string::npos) << plain.out;
}

TEST_F(SessionRun, RecordSessionsSettingRecordsBesideTheSettings) {
  fs::create_directories(dir_ / "cfg");
  const std::string config = (dir_ / "cfg/Quillrun.ini").string();
  std::ofstream(config) << "record_sessions=1\n";
  std::ofstream(dir_ / "s.txt") << "5 I\n";
  ChildRun setting = run({"--turbo", "--config", config, "--frames", "20", kPad});
  EXPECT_EQ(setting.code, 0) << setting.out;
  EXPECT_EQ(files_in(dir_ / "cfg/sessions", ".txt").size(), 1u) << setting.out;
  fs::remove_all(dir_ / "cfg/sessions");

  // --record names the folder instead; --input replays and records nothing.
  ChildRun record = run({"--turbo", "--config", config, "--record", "E", "--frames", "20", kPad});
  EXPECT_EQ(files_in(dir_ / "E", ".txt").size(), 1u) << record.out;
  ChildRun replay = run({"--turbo", "--config", config, "--input", "s.txt", "--frames", "20", kPad});
  EXPECT_EQ(replay.code, 0) << replay.out;
  EXPECT_FALSE(fs::exists(dir_ / "cfg/sessions")) << record.out << replay.out;
}

TEST_F(SessionRun, LoadedSaveIsCopiedBesideTheSession) {
  const std::string cue = demo_disc();
  ChildRun fresh = run({"--turbo", "--record", "D", "--frames", "10", cue});
  ASSERT_EQ(fresh.code, 0) << fresh.out;
  EXPECT_TRUE(files_in(dir_ / "D", ".brm").empty());
  EXPECT_EQ(session_in("D").find("# save:"), std::string::npos);

  // The save written by that run is loaded by the next one and copied.
  const std::string save = read_text(dir_ / "saves/quest.brm");
  ASSERT_EQ(save.size(), 2048u) << fresh.out;
  ChildRun loaded = run({"--turbo", "--record", "E", "--frames", "10", cue});
  ASSERT_EQ(loaded.code, 0) << loaded.out;
  const std::vector<fs::path> copies = files_in(dir_ / "E", ".brm");
  ASSERT_EQ(copies.size(), 1u) << loaded.out;
  EXPECT_EQ(read_text(copies[0]), save);
  EXPECT_TRUE(has_line(session_in("E"), "# save: E/" + copies[0].filename().string())) << session_in("E");
  EXPECT_TRUE(files_in(dir_ / "E", ".tmp").empty());
}

TEST_F(SessionRun, FolderThatCannotBeWrittenIsReported) {
  // A file where the folder goes stops root too.
  std::ofstream(dir_ / "blocked") << "a file";
  ChildRun done = run({"--turbo", "--record", "blocked", "--frames", "20", kPad});
  EXPECT_EQ(done.code, 0) << done.out;
  EXPECT_NE(done.out.find("Could not write the session to blocked/session_"), std::string::npos) << done.out;
  EXPECT_EQ(done.out.find("Session recorded"), std::string::npos) << done.out;
  EXPECT_EQ(read_text(dir_ / "blocked"), "a file");
}

TEST_F(SessionRun, KillBeforeTheRenameLeavesThePreviousSession) {
  // The periodic write at frame 3,600 is complete; the final one is held
  // before its rename and the process killed there.
  pid_t pid = start({"--turbo", "--record", "D", "--frames", "3700", kPad},
                    {std::string(kSessionDelayEnv) + "=20000"});
  // Up to five minutes for the 3,700 frames: a sanitizer build on a loaded
  // machine needs far more than the few seconds a plain one takes.
  bool held = false;
  for (int i = 0; i < 12000 && !held; ++i) {
    for (const fs::path& temp : files_in(dir_ / "D", ".tmp")) held = has_line(read_text(temp), "# frames: 3700");
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  kill(pid, SIGKILL);
  ChildRun killed = finish(pid);
  ASSERT_TRUE(held) << killed.out;
  EXPECT_EQ(killed.signal, SIGKILL);
  const std::string session = session_in("D");
  EXPECT_TRUE(has_line(session, "# frames: 3600")) << session;
  // A live run records the instant-dialog setting as it starts.
  EXPECT_EQ(body_of(session), "# dialog 0 1\n") << session;
}

// The game thread's periodic write reads what the window thread counts (the
// clock, the switches, the display modes, the marks) while both run.
TEST_F(SessionRun, ThreadedPeriodicWriteBesideTheWindow) {
  ChildRun done = run({"--turbo", "--record", "D", "--mark-test", "3000", "--frames", "3700", kPad});
  ASSERT_EQ(done.code, 0) << done.out;
  EXPECT_EQ(done.out.find("ThreadSanitizer"), std::string::npos) << done.out;
  const std::string session = session_in("D");
  EXPECT_TRUE(has_line(session, "# frames: 3700")) << session;
  EXPECT_NE(line_starting(session, "# marks (F12): "), "") << session;
}

}  // namespace
