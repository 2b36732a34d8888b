// An Xvfb server for tests that need a real X display (the X11 video driver,
// the opengl renderer through Mesa), and the child-process helpers they share.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using XvfbClock = std::chrono::steady_clock;

// The full path of an executable found on PATH, or empty.
std::string xvfb_find_on_path(const char* name);

// Reads fd until end of file, until stop_at_newline sees a line, or until the
// deadline; true when it did not run out of time.
bool xvfb_read_until(int fd, std::string* out, XvfbClock::time_point deadline, bool stop_at_newline);

// Ends a process: a polite signal first, a kill if it does not go within the grace time.
void xvfb_stop_process(pid_t pid, int grace_ms);

// An Xvfb server on a display number it picks itself (-displayfd), so that
// tests running side by side never meet on one display.
struct XvfbServer {
  pid_t pid = -1;
  int display = -1;
  // screen: "WxHxDEPTH". False when Xvfb did not report a display within 15 s.
  bool start(const std::string& binary, const char* screen);
  ~XvfbServer();
};

struct XvfbChild {
  std::string output;  // standard output (and standard error when asked)
  bool finished = false;
  int status = -1;
};

// Runs program with args on the server's display (SDL's X11 driver), with
// the extra environment NAME=VALUE entries, for at most timeout_s seconds.
// The X and GL client libraries keep allocations past exit, so the leak
// check is off in the child.
XvfbChild xvfb_run_child(int display, const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, int timeout_s, bool with_stderr);
