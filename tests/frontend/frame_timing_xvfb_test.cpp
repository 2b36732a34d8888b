// --frame-timing on a real X server: a paced run of 300 frames prints every
// report of the frame hand-over at its end, with counts that agree with one
// another.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/frontend/child_run_folder.h"
#include "tests/frontend/xvfb_support.h"

namespace {

using namespace child_folder;
using FrameTimingXvfb = ChildRunFolder;

// The line that starts with head, or "" when none does.
std::string line_starting(const std::string& text, const std::string& head) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(head, 0) == 0) return line;
  }
  return "";
}

// The count of a "Drawing, NAME: COUNT, ..." line; -1 without one.
long drawing_count(const std::string& text, const std::string& name) {
  const std::string head = "Drawing, " + name + ": ";
  const std::string line = line_starting(text, head);
  return line.empty() ? -1 : std::stol(line.substr(head.size()));
}

// The sum of the " B: N" buckets between head and the end of its part (the
// next ';' or the end of the line).
long bucket_sum(const std::string& line, const std::string& head) {
  const size_t at = line.find(head);
  if (at == std::string::npos) return -1;
  std::string part = line.substr(at + head.size());
  part = part.substr(0, part.find(';'));
  long sum = 0;
  for (size_t colon = part.find(':'); colon != std::string::npos; colon = part.find(':', colon + 1)) {
    sum += std::stol(part.substr(colon + 1));
  }
  return sum;
}

TEST_F(FrameTimingXvfb, ThreeHundredFramesReportEveryFigure) {
  const std::string binary = xvfb::find_on_path("Xvfb");
  ASSERT_FALSE(binary.empty()) << "Xvfb is needed (Debian's xvfb package)";
  xvfb::XvfbServer server;
  ASSERT_TRUE(server.start(binary));
  ChildSetup setup;
  setup.env_extra = {"DISPLAY=:" + std::to_string(server.display), "SDL_VIDEO_DRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"};
  ChildRun done = run({"--frame-timing", "--frames", "300", cue_}, setup, 120);
  ASSERT_FALSE(done.timed_out) << done.out;
  ASSERT_EQ(done.code, 0) << done.out;
  const std::string& out = done.out;
  SCOPED_TRACE(out);
  EXPECT_TRUE(has_line(out, "Window closed after 300 frames."));

  // The timers this build runs, and none of the others.
  const long uploads = drawing_count(out, "new frame on the window (texture upload)");
  const long images = drawing_count(out, "whole image");
  const long prepared = drawing_count(out, "whole prep");
  // How many of the 300 frames the window shows depends on the machine's load.
  EXPECT_GT(uploads, 0);
  EXPECT_GE(images, uploads);
  EXPECT_EQ(drawing_count(out, "prep: motion and GPU"), -1);

  // Every frame prepared once, on the prep thread or the window's.
  std::string prep_line;
  for (std::istringstream in(out); std::getline(in, prep_line);) {
    if (prep_line.rfind("New-frame preparation: ", 0) == 0 && prep_line.find(" on the window's.") != std::string::npos) {
      break;
    }
  }
  long by_thread = 0, inline_count = 0;
  ASSERT_EQ(std::sscanf(prep_line.c_str(), "New-frame preparation: %ld on its own thread, %ld on the window's.",
                        &by_thread, &inline_count),
            2)
      << prep_line;
  EXPECT_EQ(prepared, by_thread + inline_count);
  EXPECT_EQ(drawing_count(out, "prep: copy of the console frame"), by_thread > 0 ? by_thread : -1);

  // Each histogram holds what it counts: the images with a new frame, the
  // presents.
  const std::string drawing = line_starting(out, "Drawing with the new frame, by ms:");
  EXPECT_EQ(bucket_sum(drawing, "by ms:"), uploads);
  const std::string plan = line_starting(out, "  in the plan, ms until the refresh:");
  EXPECT_GT(bucket_sum(plan, "refresh:"), 0);
  EXPECT_EQ(bucket_sum(plan, "refresh:"), bucket_sum(plan, "since the previous one:"));
  EXPECT_EQ(bucket_sum(line_starting(out, "Delivery (SDL_RenderPresent), ms:"), "ms:"), images);
  EXPECT_TRUE(has_line(out, "Image on screen minus planned time (swap chain statistics): not available on this platform"));
  EXPECT_TRUE(has_line(out, "GPU (Direct3D 11 timestamps): not available on this platform"));
  EXPECT_TRUE(has_line(out, "Images with a shrunk window missing its outside sprites: 0; torn frames inside the game's "
                            "windows: 0 (0 fixed)."));
  // The pacing report: its frames are those after the first 120 shown (a
  // heavily loaded machine may show fewer, and then it has none).
  const std::string pacing = line_starting(out, "Pacing on screen (");
  if (uploads <= 120) {
    EXPECT_TRUE(pacing.empty());
    return;
  }
  ASSERT_FALSE(pacing.empty());
  const long on_screen = std::stol(pacing.substr(pacing.find("): ") + 3));
  EXPECT_EQ(on_screen, uploads - 120);
  EXPECT_EQ(bucket_sum(line_starting(out, "  refreshes per frame:"), "frame:"), on_screen);
  EXPECT_EQ(bucket_sum(line_starting(out, "  ms per frame:"), "frame:"), on_screen);
  EXPECT_FALSE(line_starting(out, "Single clock (").empty());
}

}  // namespace
