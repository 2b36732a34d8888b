// Helpers of the tests that run part of the program on a real X server: an
// Xvfb of its own, finding programs on PATH, reading a child's output with a
// deadline, ending a process, and the program itself on the display.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace xvfb {

constexpr const char* kScreenSize = "1280x1024x24";

inline std::string find_on_path(const char* name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string rest = path;
  size_t start = 0;
  while (start <= rest.size()) {
    const size_t end = rest.find(':', start);
    const std::string dir = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

using Clock = std::chrono::steady_clock;

inline int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads fd until end of file, until stop_at_newline sees a line, or until the
// deadline; true when it did not run out of time.
inline bool read_until(int fd, std::string* out, Clock::time_point deadline, bool stop_at_newline) {
  char buffer[4096];
  for (;;) {
    if (stop_at_newline && out->find('\n') != std::string::npos) return true;
    const int left = remaining_ms(deadline);
    if (left == 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return !stop_at_newline;
    out->append(buffer, static_cast<size_t>(got));
  }
}

// Ends a process: a polite signal first, a kill if it does not go within the grace time.
inline void stop_process(pid_t pid, int grace_ms) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (remaining_ms(deadline) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    usleep(10000);
  }
}

// An Xvfb server on a display number it picks itself (-displayfd), so that
// tests running side by side never meet on one display.
struct XvfbServer {
  pid_t pid = -1;
  int display = -1;

  bool start(const std::string& binary) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      const std::string fd_text = std::to_string(fds[1]);
      execl(binary.c_str(), "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", kScreenSize, "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    const bool got = read_until(fds[0], &number, Clock::now() + std::chrono::seconds(15), true);
    close(fds[0]);
    if (!got) return false;
    display = std::atoi(number.c_str());
    return true;
  }
  ~XvfbServer() { stop_process(pid, 3000); }
};

// In a forked child: the Xvfb display and SDL's X11 driver. The X and GL
// client libraries keep allocations past exit; under the sanitizers that is
// their business, not the tests'.
inline void set_child_environment(int display) {
  const std::string display_name = ":" + std::to_string(display);
  setenv("DISPLAY", display_name.c_str(), 1);
  setenv("SDL_VIDEO_DRIVER", "x11", 1);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
}

// A variable a spawned child gets on top of the display's.
struct ChildVariable {
  const char* name;
  const char* value;
};

// Starts program with words (argv[0] first) on the Xvfb display, with the
// X11 driver and the variables set, its standard output (and its standard
// error too when with_stderr) on a pipe. The process id, or -1; *read_fd is
// the pipe's end to read. The argument list is built before the fork.
inline pid_t spawn_on_display(int display, const std::string& program, const std::vector<std::string>& words,
                              std::initializer_list<ChildVariable> variables, bool with_stderr, int* read_fd) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    if (with_stderr) dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    set_child_environment(display);
    for (const ChildVariable& v : variables) setenv(v.name, v.value, 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  *read_fd = fds[0];
  return pid;
}

// This test binary again, running only the test that filter names, with its
// standard output on a pipe, on the Xvfb display, with the X11 driver and the
// variable set (so the child test knows it is the child). The process id, or
// -1; *read_fd is the pipe's end to read.
inline pid_t start_test_child(int display, const char* filter, const char* variable, const char* value,
                              int* read_fd) {
  return spawn_on_display(display, "/proc/self/exe",
                          {"frontend_tests", std::string("--gtest_filter=") + filter, "--gtest_also_run_disabled_tests"},
                          {{variable, value}}, false, read_fd);
}

// Stops a started child when the test leaves early; pid -1 once the test
// has collected it itself.
struct ChildGuard {
  pid_t pid;
  ~ChildGuard() { stop_process(pid, 3000); }
};

// An Xvfb server started, or a test failure: CI has Xvfb (scripts/setup.sh
// installs it), so without it the test must fail rather than skip.
inline bool start_or_fail(XvfbServer* server) {
  const std::string binary = find_on_path("Xvfb");
  if (binary.empty()) {
    ADD_FAILURE() << "Xvfb is not installed (scripts/setup.sh installs it)";
    return false;
  }
  if (!server->start(binary)) {
    ADD_FAILURE() << "Xvfb did not report a display number within 15 s";
    return false;
  }
  return true;
}

struct ProgramRun {
  std::string output;  // standard output and standard error
  bool finished = false;
  int status = -1;
};

inline bool exited_zero(const ProgramRun& run) {
  return run.finished && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

// Reads a child's pipe to its end (or the deadline) and collects its status.
inline ProgramRun finish_child(pid_t pid, int fd, int timeout_s) {
  ProgramRun run;
  run.finished = read_until(fd, &run.output, Clock::now() + std::chrono::seconds(timeout_s), false);
  close(fd);
  if (run.finished) {
    waitpid(pid, &run.status, 0);
  } else {
    stop_process(pid, 1000);
  }
  return run;
}

// start_test_child's child run to its end (or killed after timeout_s).
inline ProgramRun run_test_child(int display, const char* filter, const char* variable, const char* value,
                                 int timeout_s) {
  int fd = -1;
  const pid_t pid = start_test_child(display, filter, variable, value, &fd);
  if (pid < 0) return {};
  return finish_child(pid, fd, timeout_s);
}

// A child test that ran its one test to a pass on the opengl renderer (it
// prints "child: renderer NAME").
inline void expect_opengl_child_passed(const ProgramRun& run, int timeout_s) {
  if (!run.finished) {
    ADD_FAILURE() << "the child did not start or finish within " << timeout_s << " s:\n" << run.output;
    return;
  }
  EXPECT_TRUE(exited_zero(run)) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("child: renderer opengl"), std::string::npos) << run.output;
}

// The program itself on the Xvfb display with the opengl renderer, as a
// player would start it, its standard output and error on a pipe. The
// process id, or -1; *read_fd is the pipe's end to read.
inline pid_t start_program(int display, const std::vector<std::string>& words, int* read_fd) {
  const std::string program = std::string(QUILLRUN_PROGRAM_DIR) + "/../quillrun";
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), words.begin(), words.end());
  return spawn_on_display(display, program, argv, {{"SDL_RENDER_DRIVER", "opengl"}, {"SDL_AUDIO_DRIVER", "dummy"}}, true,
                          read_fd);
}

// Runs a shell command with the display set; its standard output, and
// whether it exited with 0.
inline bool run_command(int display, const std::string& command, std::string* out) {
  const std::string line = "DISPLAY=:" + std::to_string(display) + " timeout 30 " + command;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[256];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, got);
  return pclose(pipe) == 0;
}

// The program's mapped window ("Orvane Saga") found and given the focus,
// with xdotool; its id, or empty when it did not appear or take the focus.
inline std::string focus_program_window(int display, const std::string& xdotool) {
  std::string window;
  if (!run_command(display, xdotool + " search --sync --onlyvisible --name '^Orvane Saga$'", &window)) return {};
  window = window.substr(0, window.find('\n'));
  std::string ignored;
  for (int i = 0; i < 50; ++i) {
    if (run_command(display, xdotool + " windowfocus --sync " + window + " 2>/dev/null", &ignored)) return window;
    usleep(100000);
  }
  return {};
}

inline ProgramRun run_program(int display, const std::vector<std::string>& words, int timeout_s) {
  int fd = -1;
  const pid_t pid = start_program(display, words, &fd);
  if (pid < 0) return {};
  return finish_child(pid, fd, timeout_s);
}

}  // namespace xvfb
