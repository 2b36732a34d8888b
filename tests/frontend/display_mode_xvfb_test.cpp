// Fullscreen on a real X server: under Xvfb a window that is not hidden goes
// borderless fullscreen at the screen's size, and --vrr's V-Sync-off flag
// shows in the plan line. The window work runs in a child process (this test
// binary again, running only the disabled child test) so that the X display
// and driver never leak into the other tests.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "frontend/display_mode.h"
#include "frontend/window_state.h"

namespace {

constexpr const char* kScreenSize = "1280x1024x24";
constexpr const char* kChildVrrVariable = "QUILLRUN_XVFB_CHILD_VRR";

std::string find_on_path(const char* name) {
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

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads fd until end of file, until stop_at_newline sees a line, or until the
// deadline; true when it did not run out of time.
bool read_until(int fd, std::string* out, Clock::time_point deadline, bool stop_at_newline) {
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
void stop_process(pid_t pid, int grace_ms) {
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

struct ChildRun {
  std::string output;
  bool finished = false;
};

// This test binary again, with only the child test, on the Xvfb display.
ChildRun run_child(int display, bool vrr) {
  ChildRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    const std::string display_name = ":" + std::to_string(display);
    setenv("DISPLAY", display_name.c_str(), 1);
    setenv("SDL_VIDEO_DRIVER", "x11", 1);
    setenv(kChildVrrVariable, vrr ? "1" : "0", 1);
    // The X and GL client libraries keep allocations past exit; under the
    // sanitizers that is their business, not this check's.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    execl("/proc/self/exe", "frontend_tests", "--gtest_filter=DisplayModeXvfb.DISABLED_Child",
          "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  run.finished = read_until(fds[0], &run.output, Clock::now() + std::chrono::seconds(60), false);
  close(fds[0]);
  if (run.finished) {
    int status = 0;
    waitpid(pid, &status, 0);
  } else {
    stop_process(pid, 1000);
  }
  return run;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(DisplayModeXvfb, BorderlessFullscreenAndVrr) {
  const std::string xvfb = find_on_path("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed: the X11 fullscreen check is skipped.";
  XvfbServer server;
  ASSERT_TRUE(server.start(xvfb)) << "Xvfb did not report a display number within 15 s";

  const ChildRun plain = run_child(server.display, false);
  ASSERT_TRUE(plain.finished) << "the child did not finish within 60 s:\n" << plain.output;
  EXPECT_TRUE(contains(plain.output, "Borderless fullscreen (1280x1024, ")) << plain.output;
  EXPECT_TRUE(contains(plain.output, " Hz from Windows).\n")) << plain.output;
  // A bare Xvfb has no window manager to confirm the fullscreen state, so the
  // window's own flag is printed for the record but not checked.
  if (contains(plain.output, "child: vsync_active 1\n")) {
    EXPECT_TRUE(contains(plain.output, "Hz: one game frame every ") ||
                contains(plain.output, "Hz: each image at the game position"))
        << plain.output;
  }

  const ChildRun vrr = run_child(server.display, true);
  ASSERT_TRUE(vrr.finished) << "the --vrr child did not finish within 60 s:\n" << vrr.output;
  EXPECT_TRUE(contains(vrr.output, "Borderless fullscreen (1280x1024, ")) << vrr.output;
  EXPECT_TRUE(contains(vrr.output, "child: vsync_active 0\n")) << vrr.output;
  EXPECT_TRUE(contains(vrr.output, ", V-Sync off (G-Sync/FreeSync): ")) << vrr.output;
}

// Runs only in the child that the test above starts.
TEST(DisplayModeXvfb, DISABLED_Child) {
  const char* vrr = std::getenv(kChildVrrVariable);
  ASSERT_NE(vrr, nullptr) << "runs only as the child of DisplayModeXvfb.BorderlessFullscreenAndVrr";
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  auto state = std::make_unique<WindowState>();
  ASSERT_TRUE(SDL_CreateWindowAndRenderer("Orvane Saga", 878, 726, SDL_WINDOW_RESIZABLE, &state->window,
                                          &state->renderer))
      << SDL_GetError();
  state->display.fullscreen = 1;
  state->display.vsync = 1;
  state->display.window_scale = 3;
  state->display.smooth_motion = 1;
  state->vsync_off = std::strcmp(vrr, "1") == 0 ? 1 : 0;  // what --vrr sets
  display_apply_window_mode(state.get(), 0);
  std::printf("child: fullscreen %d\n", (SDL_GetWindowFlags(state->window) & SDL_WINDOW_FULLSCREEN) != 0 ? 1 : 0);
  std::printf("child: vsync_active %d\n", state->vsync_active);
  int w = 0, h = 0;
  SDL_GetWindowSize(state->window, &w, &h);
  std::printf("child: window %dx%d\n", w, h);
  std::fflush(stdout);
  SDL_DestroyRenderer(state->renderer);
  SDL_DestroyWindow(state->window);
  SDL_Quit();
}
