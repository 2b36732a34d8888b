// Xvfb server and child processes for tests on a real X display.
#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Whole milliseconds left, rounded down and never negative: callers take 0 as expired, and a
// negative timeout would make poll wait forever.
int remaining_ms(XvfbClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - XvfbClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::string xvfb_find_on_path(const char* name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string rest = path;
  size_t start = 0;
  // The <= lets a trailing empty entry be searched too: after "/bin:" start equals the size, and
  // an empty entry means the current directory.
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

bool xvfb_read_until(int fd, std::string* out, XvfbClock::time_point deadline, bool stop_at_newline) {
  char buffer[4096];
  for (;;) {
    // Tested before the clock, so a line that arrived with the last read counts even if the
    // deadline has just passed.
    if (stop_at_newline && out->find('\n') != std::string::npos) return true;
    const int left = remaining_ms(deadline);
    if (left == 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, left);
    // An interrupted poll goes round again with the time left worked out anew, so signals do not
    // extend the deadline.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // End of file is the success case when reading everything, but a failure while a line is still
    // awaited.
    if (got <= 0) return !stop_at_newline;
    out->append(buffer, static_cast<size_t>(got));
  }
}

void xvfb_stop_process(pid_t pid, int grace_ms) {
  // kill treats 0 and negative numbers as groups of processes, so a server that never forked (-1)
  // must stop here.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const XvfbClock::time_point deadline = XvfbClock::now() + std::chrono::milliseconds(grace_ms);
  int status = 0;
  // WNOHANG polls every 10 ms and also reaps the child, so no zombie is left once it has gone.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (remaining_ms(deadline) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    usleep(10000);
  }
}

bool XvfbServer::start(const std::string& binary, const char* screen) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_RDWR);
    // Silences the server's standard streams; the pipe's write end stays open across exec for
    // -displayfd.
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    const std::string fd_text = std::to_string(fds[1]);
    execl(binary.c_str(), "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without this the parent would hold a writer itself, and a server that died early would cost
  // the full 15 s instead of giving end of file.
  close(fds[1]);
  std::string number;
  const bool got = xvfb_read_until(fds[0], &number, XvfbClock::now() + std::chrono::seconds(15), true);
  close(fds[0]);
  // pid stays set on failure, so the destructor still ends the process.
  if (!got) return false;
  display = std::atoi(number.c_str());
  return true;
}

XvfbServer::~XvfbServer() { xvfb_stop_process(pid, 3000); }

XvfbChild xvfb_run_child(int display, const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, int timeout_s, bool with_stderr) {
  XvfbChild run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    if (with_stderr) dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    const std::string display_name = ":" + std::to_string(display);
    setenv("DISPLAY", display_name.c_str(), 1);
    setenv("SDL_VIDEO_DRIVER", "x11", 1);
    // Applied after DISPLAY and the driver, so an entry of the same name replaces them.
    for (const std::string& e : environment) {
      const size_t eq = e.find('=');
      if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Built after the caller's entries and appended last, so their ASAN_OPTIONS are kept while the
    // leak setting takes effect.
    const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  // Output is drained before waiting: a child blocked on a full pipe would never exit.
  run.finished = xvfb_read_until(fds[0], &run.output, XvfbClock::now() + std::chrono::seconds(timeout_s), false);
  close(fds[0]);
  if (run.finished) {
    waitpid(pid, &run.status, 0);
  } else {
    // On a timeout status keeps its -1, while the output read so far is returned.
    xvfb_stop_process(pid, 1000);
  }
  return run;
}
