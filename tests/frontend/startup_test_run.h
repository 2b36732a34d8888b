// Runs the front end's start-up in this process, as the program would run
// with the given words, and keeps what it printed.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/startup.h"

struct StartupRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline StartupRun startup_run_words(std::vector<std::string> words) {
  words.insert(words.begin(), "quillrun");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  std::unique_ptr<FrontendState> state(new FrontendState());
  StartupRun run;
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.code = frontend_main(state.get(), static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  run.err = testing::internal::GetCapturedStderr();
  run.out = testing::internal::GetCapturedStdout();
  return run;
}

inline bool has_line(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

inline std::string program_path(const char* name) { return std::string(QUILLRUN_PROGRAM_DIR) + "/" + name; }
