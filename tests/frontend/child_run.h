// The program run as its own process in a fresh working folder that holds the
// demo program as a disc called "quest" (so its save is "saves/quest.brm").
// What it printed and left on the disk is checked afterwards. A child that
// does not end in time is killed and reported as timed out, so that a hang
// fails the test instead of stopping the suite.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/save_ram.h"

extern char** environ;

namespace child_run {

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

struct ChildRun {
  int code = -1;
  int signal = 0;
  bool timed_out = false;
  std::string out;
};

// How a child is started beyond its words.
struct ChildSetup {
  std::vector<std::string> env_extra;
  std::string out_name = "out.txt";  // its standard output and error, in the test's folder
  long file_size_limit = 0;          // > 0: no file it writes may grow past this (RLIMIT_FSIZE)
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
    words.insert(words.begin(), kBinary);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      if (entry.rfind("SDL_VIDEO_DRIVER=", 0) == 0 || entry.rfind("SDL_AUDIO_DRIVER=", 0) == 0 ||
          entry.rfind(std::string(kSaveDelayEnv) + "=", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("SDL_VIDEO_DRIVER=dummy");
    env.push_back("SDL_AUDIO_DRIVER=dummy");
    for (const std::string& e : setup.env_extra) env.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string out_path = (dir_ / setup.out_name).string();
    std::string work = dir_.string();
    const long limit = setup.file_size_limit;
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || chdir(work.c_str()) != 0) _exit(127);
      dup2(fd, 1);
      dup2(fd, 2);
      if (limit > 0) {
        // A write past the limit then fails with EFBIG instead of a signal.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        setrlimit(RLIMIT_FSIZE, &rl);
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    return pid;
  }

  // Waits for the child; after timeout_s it is killed and marked timed out.
  ChildRun finish(pid_t pid, const std::string& out_name = "out.txt", int timeout_s = 60) {
    ChildRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    pid_t got = 0;
    while ((got = waitpid(pid, &status, WNOHANG)) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        run.timed_out = true;
        kill(pid, SIGKILL);
        got = waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (got != pid) return run;
    if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    std::ifstream in(dir_ / out_name);
    run.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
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

// True once the process has started its "game" thread: SDL is up and its
// quit signal handlers with it.
inline bool wait_for_game_thread(pid_t pid) {
  for (int i = 0; i < 400; ++i) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name == "game") return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

}  // namespace child_run
