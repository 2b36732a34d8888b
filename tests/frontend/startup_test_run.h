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

// Sets a variable for the life of the record, then puts the old value back.
struct EnvironmentOverride {
  std::string name;
  bool had = false;
  std::string old;
  EnvironmentOverride(const char* n, const char* value) : name(n) {
    const char* current = std::getenv(n);
    had = current != nullptr;
    if (had) old = current;
    setenv(n, value, 1);
  }
  ~EnvironmentOverride() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

struct StartupRun {
  int code = -1;
  std::string out;
  std::string err;
};

// The dummy video driver and SDL's software renderer draw into memory with
// SDL's own code; the offscreen driver and the GL renderers go through Mesa,
// whose uninstrumented threads the race detector cannot follow.
// Sound goes to the dummy audio driver unless the test names another.
// The state is the caller's, to read what the run left in it.
inline StartupRun startup_run_state(FrontendState* state, std::vector<std::string> words,
                                    const char* video_driver = "dummy", const char* audio_driver = "dummy") {
  words.insert(words.begin(), "quillrun");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  StartupRun run;
  EnvironmentOverride video("SDL_VIDEO_DRIVER", video_driver);
  EnvironmentOverride audio("SDL_AUDIO_DRIVER", audio_driver);
  EnvironmentOverride renderer("SDL_RENDER_DRIVER", "software");
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.code = frontend_main(state, static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  run.err = testing::internal::GetCapturedStderr();
  run.out = testing::internal::GetCapturedStdout();
  return run;
}

inline StartupRun startup_run_words(std::vector<std::string> words, const char* video_driver = "dummy",
                                    const char* audio_driver = "dummy") {
  std::unique_ptr<FrontendState> state(new FrontendState());
  return startup_run_state(state.get(), std::move(words), video_driver, audio_driver);
}

inline bool has_line(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

inline std::string program_path(const char* name) { return std::string(QUILLRUN_PROGRAM_DIR) + "/" + name; }
