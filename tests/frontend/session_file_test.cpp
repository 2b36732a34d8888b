// The session file: a log written and read back, the event-line and
// button-line readers, and lines that the reader must not take apart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "frontend/session_file.h"
#include "frontend/session_log.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    char pattern[] = "/tmp/quillrun_session_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code error;
    fs::remove_all(path, error);
  }
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct LogFree {
  SessionLog log{};
  ~LogFree() { session_log_free(&log); }
};

// Reads text as a script file and returns the log.
void read_script(const TempDir& dir, const std::string& text, SessionLog* log) {
  const fs::path path = dir.path / "script.txt";
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(session_read_file(path.c_str(), log), 0);
}

TEST(SessionFile, WrittenBodyReadsBackAsTheSameLog) {
  LogFree a;
  SessionLog* log = &a.log;
  const int32_t v[6] = {3, 735, 7, 8, 9, 10};
  ASSERT_EQ(session_add_change(log, 10, 0x09), 0);
  ASSERT_EQ(session_add_change(log, 20, 0x00), 0);
  ASSERT_EQ(session_add_change(log, 30, 0xFF), 0);
  // Added out of frame order: the log keeps them by frame, equal frames in
  // the order they came; the value count is clamped to 0..4.
  ASSERT_EQ(session_add_event(log, "late", 99, v, 6), 0);
  ASSERT_EQ(session_add_event(log, "menu", 20, v, 2), 0);
  ASSERT_EQ(session_add_event(log, "dialog", 5, v, 1), 0);
  ASSERT_EQ(session_add_event(log, "dialog", 20, v + 2, 1), 0);
  ASSERT_EQ(session_add_event(log, "none", 30, v, -2), 0);
  const std::string body =
      "# dialog 5 3\n"
      "10 I+RUN\n"
      "20 -\n"
      "# menu 20 3 735\n"
      "# dialog 20 7\n"
      "30 I+II+SELECT+RUN+UP+RIGHT+DOWN+LEFT\n"
      "# none 30\n"
      "# late 99 3 735 7 8\n";
  TempDir dir;
  const fs::path path = dir.path / "s.txt";
  ASSERT_EQ(session_write_body(log, path.c_str(), "# header\n", 1), 0);
  EXPECT_EQ(read_text(path), "# header\n" + body);
  // The temporary file beside it is gone: the folder holds the log alone.
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path)) entries += entry.path() == path ? 0 : 1;
  EXPECT_EQ(entries, 0u);

  // "# none 30" has no values, so it reads back as a comment; the rest is
  // the same log.
  LogFree b;
  ASSERT_EQ(session_read_file(path.c_str(), &b.log), 0);
  ASSERT_EQ(b.log.count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b.log.frames[i], log->frames[i]);
    EXPECT_EQ(b.log.buttons[i], log->buttons[i]);
  }
  ASSERT_EQ(b.log.event_count, log->event_count - 1);
  const int from[] = {0, 1, 2, 4};
  for (int i = 0; i < b.log.event_count; ++i) {
    const SessionEvent& got = b.log.events[i];
    const SessionEvent& want = log->events[from[i]];
    EXPECT_STREQ(got.name, want.name);
    EXPECT_EQ(got.frame, want.frame);
    ASSERT_EQ(got.value_count, want.value_count) << i;
    for (int k = 0; k < got.value_count; ++k) EXPECT_EQ(got.values[k], want.values[k]);
  }

  // A body that cannot be written says so and leaves no file.
  EXPECT_EQ(session_write_body(log, (dir.path / "no/such/folder/s.txt").c_str(), nullptr, 1), -1);
}

TEST(SessionFile, EventLines) {
  struct Row {
    const char* line;
    int result;
    int32_t frame;
    int32_t values;  // count
  };
  const Row rows[] = {
      {"# menu 100 3", 1, 100, 1},
      {"#menu\t100\t3\t4\r\n", 1, 100, 2},
      {"# menu 1 2 3 4 5", 1, 1, 4},
      {"# snake_case 0 2147483647", 1, 0, 1},
      {"# menu 100", 0, 0, 0},
      {"# Menu 1 2", 0, 0, 0},
      {"# m3nu 1 2", 0, 0, 0},
      {"# menu 1 2 3 4 5 6", 0, 0, 0},
      {"# menu 99999999999 1", 0, 0, 0},
      {"# menu 2147483648 1", 0, 0, 0},
      {"# menu -1 2", 0, 0, 0},
      {"# menu 1 2x", 0, 0, 0},
      {"# fifteen_letters 1 2", 1, 1, 1},
      {"# sixteen_letters_ 1 2", 0, 0, 0},
      {"#  1 2", 0, 0, 0},
      {"menu 1 2", 0, 0, 0},
  };
  for (const Row& r : rows) {
    LogFree a;
    EXPECT_EQ(session_parse_event_line(&a.log, r.line), r.result) << r.line;
    ASSERT_EQ(a.log.event_count, r.result) << r.line;
    if (r.result == 1) {
      EXPECT_EQ(a.log.events[0].frame, r.frame) << r.line;
      EXPECT_EQ(a.log.events[0].value_count, r.values) << r.line;
    }
  }
}

TEST(SessionFile, ButtonLines) {
  struct Row {
    const char* line;
    int result;
    int32_t frame;
    uint8_t buttons;
  };
  const Row rows[] = {
      {"120 I+RUN", 1, 120, 0x09},
      {"120 -", 1, 120, 0x00},
      {"120 FOO", 1, 120, 0x00},
      {"120 UP+FOO+LEFT", 1, 120, 0x90},
      {"120 i", 1, 120, 0x00},
      {"  7\tII+SELECT\r\n", 1, 7, 0x06},
      {"120", 0, 0, 0},
      {"120   \r\n", 0, 0, 0},
      {"-5 I", 0, 0, 0},
      {"99999999999 I", 0, 0, 0},
      {"I 120", 0, 0, 0},
  };
  for (const Row& r : rows) {
    int32_t frame = -1;
    uint8_t buttons = 0xAA;
    EXPECT_EQ(session_parse_button_line(r.line, &frame, &buttons), r.result) << r.line;
    if (r.result == 1) {
      EXPECT_EQ(frame, r.frame) << r.line;
      EXPECT_EQ(buttons, r.buttons) << r.line;
    }
  }
}

TEST(SessionFile, ReaderTakesWholeLinesOfAnyLength) {
  TempDir dir;
  // The program's own comment lines run far past 255 characters; what lies
  // beyond belongs to them.
  std::string comment = "# marks (F12):";
  while (comment.size() < 255) comment += " 1";
  comment.resize(255);
  comment += " 4500 4600";
  comment.resize(600, ' ');
  std::string long_event = "# menu 40 2";
  long_event.resize(300, ' ');
  long_event += "7";
  LogFree a;
  read_script(dir,
              "10 I\r\n" + comment + "\n" + comment + "\r\n" + long_event + "\n\r\n  # dialog 30 1\r\n" +
                  "   \n20 RUN\r\n",
              &a.log);
  ASSERT_EQ(a.log.count, 2);
  EXPECT_EQ(a.log.frames[0], 10);
  EXPECT_EQ(a.log.buttons[0], 0x01);
  EXPECT_EQ(a.log.frames[1], 20);
  EXPECT_EQ(a.log.buttons[1], 0x08);
  // The long event line is read from its first 255 characters only.
  ASSERT_EQ(a.log.event_count, 2);
  EXPECT_STREQ(a.log.events[0].name, "dialog");
  EXPECT_STREQ(a.log.events[1].name, "menu");
  EXPECT_EQ(a.log.events[1].value_count, 1);

  // The reader does not sort: a script out of frame order stays as written.
  LogFree b;
  read_script(dir, "30 I\n10 II\n", &b.log);
  ASSERT_EQ(b.log.count, 2);
  EXPECT_EQ(b.log.frames[0], 30);

  LogFree c;
  EXPECT_EQ(session_read_file((dir.path / "missing.txt").c_str(), &c.log), -1);
}

}  // namespace
