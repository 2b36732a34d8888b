// Readiness of the program run as a child: its "game" thread exists once SDL
// is up with its quit signal handlers, so a signal sent after that is a
// player's quit, never an early kill.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

// True once the process runs a thread named "game"; false after about ten
// seconds without one.
inline bool child_game_thread_started(pid_t pid) {
  for (int i = 0; i < 400; ++i) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name == "game") return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}
