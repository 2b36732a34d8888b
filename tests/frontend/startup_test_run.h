// Runs the front end's start-up in this process, as the program would run
// with the given words, and keeps what it printed.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontend/startup.h"

struct StartupRun {
  int code = -1;
  std::string out;
  std::string err;
};

// The dummy video driver draws into memory with SDL's own code; the
// offscreen one goes through Mesa, whose uninstrumented threads the race
// detector cannot follow.
inline StartupRun startup_run_words(std::vector<std::string> words, const char* video_driver = "dummy") {
  words.insert(words.begin(), "quillrun");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  std::unique_ptr<FrontendState> state(new FrontendState());
  StartupRun run;
  const char* old = std::getenv("SDL_VIDEO_DRIVER");
  std::string saved = old ? old : "";
  setenv("SDL_VIDEO_DRIVER", video_driver, 1);
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.code = frontend_main(state.get(), static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  run.err = testing::internal::GetCapturedStderr();
  run.out = testing::internal::GetCapturedStdout();
  if (old) setenv("SDL_VIDEO_DRIVER", saved.c_str(), 1);
  else unsetenv("SDL_VIDEO_DRIVER");
  return run;
}

inline bool has_line(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

inline std::string program_path(const char* name) { return std::string(QUILLRUN_PROGRAM_DIR) + "/" + name; }
