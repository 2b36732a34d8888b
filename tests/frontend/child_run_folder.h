// The program run as its own process (tests/support/child_run.h) in a fresh
// working folder that holds the demo program as a disc called "quest", so
// that its save is "saves/quest.brm"; what it printed and left on the disk is
// checked afterwards.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/save_ram.h"
#include "tests/frontend/child_ready.h"
#include "tests/support/child_run.h"

namespace child_folder {

namespace fs = std::filesystem;

inline const std::string kBinary = std::string(QUILLRUN_BINARY_DIR) + "/quillrun";
inline const std::string kSave = "saves/quest.brm";

inline std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool has_line(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

// How a child is started beyond its words.
struct ChildSetup {
  std::vector<std::string> env_extra;  // replaces a variable of the test's own of the same name
  std::string out_name = "out.txt";  // its standard output and error, in the test's folder
  long file_size_limit = 0;          // > 0: no file it writes may grow past this
};

class ChildRunFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBinary)) << kBinary << " is built with the program; build everything first";
    char pattern[] = "/tmp/quillrun_child_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "disc");
    fs::copy_file(std::string(QUILLRUN_PROGRAM_DIR) + "/demo.bin", dir_ / "disc/demo.bin");
    std::ofstream(dir_ / "disc/quest.cue") << "FILE \"demo.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
    cue_ = (dir_ / "disc/quest.cue").string();
  }
  void TearDown() override {
    std::error_code error;
    fs::permissions(dir_ / "saves", fs::perms::owner_all, error);
    fs::remove_all(dir_, error);
  }

  pid_t start(std::vector<std::string> words, const ChildSetup& setup = {}) {
    std::vector<std::string> drop = {kSaveDelayEnv};
    for (const std::string& e : setup.env_extra) drop.push_back(e.substr(0, e.find('=')));
    return child_start(kBinary, std::move(words), dir_.string(), (dir_ / setup.out_name).string(), setup.env_extra,
                       drop, setup.file_size_limit);
  }

  // Waits for the child; after timeout_s it is killed and marked timed out.
  ChildRun finish(pid_t pid, const std::string& out_name = "out.txt", int timeout_s = 60) {
    return child_finish(pid, (dir_ / out_name).string(), timeout_s);
  }

  ChildRun run(std::vector<std::string> words, const ChildSetup& setup = {}, int timeout_s = 60) {
    return finish(start(std::move(words), setup), setup.out_name, timeout_s);
  }

  // The names in a folder of the test's, sorted.
  std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir_ / folder, error)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::string cue_;
};

}  // namespace child_folder
