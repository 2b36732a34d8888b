/*
 * Turns a session log into lines of text and back. Writing merges the log's button changes and
 * events into one buffer in memory, and the file is opened only once that buffer is complete.
 * Reading offers each line to the event parser first and to the button parser after it, and hands
 * what they recognise to the log's add functions. A line that neither accepts is passed over,
 * while a failed add ends the reading.
 */
#include "frontend/session_file.h"

#include <cstdio>
#include <cstring>

#include "console/file_io.h"
#include "frontend/file_replace.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
// The terminator counts as a line end because the last line of a file may lack its newline.
bool is_line_end(char c) { return c == '\0' || c == '\r' || c == '\n'; }
bool is_space(char c) { return is_blank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Reads decimal digits at *p into *value (0..INT32_MAX). False when there is
// no digit or the number is out of range; *p is then undefined.
bool read_number(const char** p, int32_t* value) {
  const char* s = *p;
  if (*s < '0' || *s > '9') return false;
  int64_t n = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    n = n * 10 + (*s - '0');
    // Tested after each digit, so n stays far below the 64-bit limit however long the number is:
    // 2147483647 passes, 2147483648 does not.
    if (n > INT32_MAX) return false;
  }
  *value = static_cast<int32_t>(n);
  *p = s;
  return true;
}

// The button word of every pad byte ("I+RUN", "-" for none), made at
// compile time: a long session is mostly button lines.
constexpr int kButtonWordSize = 40;
// Indexed by the pad byte. The longest word, all eight names with seven plus signs, takes 27 + 7 =
// 34 characters of the 40.
struct ButtonWords {
  char text[256][kButtonWordSize];
  uint8_t length[256];
};

constexpr ButtonWords make_button_words() {
  ButtonWords words{};
  for (int b = 0; b < 256; ++b) {
    int n = 0;
    if (b == 0) words.text[b][n++] = '-';
    for (int bit = 0; bit < 8; ++bit) {
      // Bits are taken from 0 upwards, so byte 9 (bits 0 and 3) becomes "I+RUN".
      if ((b & (1 << bit)) == 0) continue;
      if (n > 0) words.text[b][n++] = '+';
      for (const char* s = kSessionButtonNames[bit]; *s != '\0'; ++s) words.text[b][n++] = *s;
    }
    words.length[b] = static_cast<uint8_t>(n);
  }
  return words;
}
constexpr ButtonWords kButtonWords = make_button_words();

// Writes "frame WORD\n" straight into the buffer.
void append_button_line(SessionText* out, int32_t frame, uint8_t buttons) {
  // The 16 cover a sign, ten digits, the space and the newline, 13 in all. The code below writes
  // without further checks and relies on this.
  if (session_text_reserve(out, 16 + kButtonWordSize) != 0) return;
  char* p = out->data + out->length;
  char digits[12];
  int n = 0;
  // Frames are never negative in a log we record; a hand-made one is
  // written as it stands.
  uint32_t value = frame < 0 ? 0u - static_cast<uint32_t>(frame) : static_cast<uint32_t>(frame);
  // Digits come out lowest first, 120 as 0, 2, 1, and are copied in reverse. The test at the end
  // gives frame 0 its one digit.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (frame < 0) *p++ = '-';
  while (n > 0) *p++ = digits[--n];
  *p++ = ' ';
  std::memcpy(p, kButtonWords.text[buttons], kButtonWords.length[buttons]);
  p += kButtonWords.length[buttons];
  *p++ = '\n';
  out->length = static_cast<size_t>(p - out->data);
}

void append_event(SessionText* out, const SessionEvent* event) {
  session_text_append(out, "# ", 2);
  session_text_append_str(out, event->name);
  session_text_append(out, " ", 1);
  session_text_append_number(out, event->frame);
  for (int32_t v = 0; v < event->value_count; ++v) {
    session_text_append(out, " ", 1);
    session_text_append_number(out, event->values[v]);
  }
  session_text_append(out, "\n", 1);
}

}  // namespace

// Relies on the events being sorted by frame, as session_add_event keeps them. Events at 5 and 10
// with button lines at 10 and 20 give event 5, button 10, event 10, button 20.
void session_format_body(const SessionLog* log, SessionText* out) {
  int32_t e = 0;
  for (int32_t i = 0; i < log->count; ++i) {
    const int32_t frame = log->frames[i];
    while (e < log->event_count && log->events[e].frame < frame) append_event(out, &log->events[e++]);
    append_button_line(out, frame, log->buttons[i]);
  }
  while (e < log->event_count) append_event(out, &log->events[e++]);
}

int session_write_text(const char* path, const SessionText* text, int sync) {
  // A text that failed may lack lines, so it is refused before the file at path is touched.
  if (text->failed) return -1;
  FileReplace replace;
  if (file_replace_open(&replace, path) != 0) return -1;
  replace.skip_sync = sync ? 0 : 1;
  file_replace_write(&replace, text->data, text->length);
  return file_replace_commit(&replace);
}

int session_write_body(const SessionLog* log, const char* path, const char* header_text, int sync) {
  SessionText text{};
  if (header_text != nullptr) session_text_append_str(&text, header_text);
  // Formatting returns no result; a failure in it shows in text.failed, which session_write_text
  // looks at.
  session_format_body(log, &text);
  const int result = session_write_text(path, &text, sync);
  session_text_free(&text);
  return result;
}

int session_parse_event_line(SessionLog* log, const char* line) {
  const char* p = line;
  if (*p != '#') return 0;
  ++p;
  while (is_blank(*p)) ++p;
  char name[kSessionEventNameSize];
  int length = 0;
  while ((*p >= 'a' && *p <= 'z') || *p == '_') {
    // Leaves room for the terminator: a sixteenth letter makes the line an ordinary comment.
    if (length == kSessionEventNameSize - 1) return 0;
    name[length++] = *p++;
  }
  if (length == 0 || !is_blank(*p)) return 0;
  name[length] = '\0';
  int32_t numbers[1 + kSessionEventValues];
  int count = 0;
  for (;;) {
    while (is_blank(*p)) ++p;
    if (is_line_end(*p)) break;
    // The array holds the frame and its values; one number more and the line is no event.
    if (count == 1 + kSessionEventValues) return 0;
    if (!read_number(&p, &numbers[count])) return 0;
    // A number must end at a blank or the line end, so "12x" rejects the whole line.
    if (!is_blank(*p) && !is_line_end(*p)) return 0;
    ++count;
  }
  if (count < 2) return 0;
  // The first number is the frame and the rest are values: "# mark 120 7" adds frame 120 with the
  // single value 7.
  return session_add_event(log, name, numbers[0], numbers + 1, count - 1) == 0 ? 1 : -1;
}

int session_parse_button_line(const char* line, int32_t* frame, uint8_t* buttons) {
  const char* p = line;
  while (is_space(*p)) ++p;
  int32_t number = 0;
  if (!read_number(&p, &number)) return 0;
  while (is_space(*p)) ++p;
  // The skip above also passes the newline, so a number alone on its line ends here.
  if (*p == '\0') return 0;
  // The word: up to 199 characters that are not white space, split at '+'.
  const char* end = p;
  while (*end != '\0' && !is_space(*end) && end - p < kSessionButtonWordSize) ++end;
  uint8_t bits = 0;
  while (p < end) {
    const char* part_end = p;
    while (part_end < end && *part_end != '+') ++part_end;
    const size_t part = static_cast<size_t>(part_end - p);
    for (int bit = 0; bit < 8; ++bit) {
      const char* name = kSessionButtonNames[bit];
      // Comparing the length first keeps "I" from matching "II". A part that matches no name adds
      // no bit, which is how "-" gives 0.
      if (std::strlen(name) == part && std::memcmp(name, p, part) == 0) bits |= static_cast<uint8_t>(1u << bit);
    }
    p = part_end < end ? part_end + 1 : end;
  }
  *frame = number;
  *buttons = bits;
  return 1;
}

int session_read_file(const char* path, SessionLog* log) {
  // Done before the open, so a file that cannot be opened leaves an empty log.
  session_log_free(log);
  FILE* file = file_open_utf8(path, "r");
  if (file == nullptr) return -1;
  char line[kSessionLineSize + 1];
  int result = 0;
  while (result == 0 && std::fgets(line, sizeof(line), file) != nullptr) {
    // The rest of a longer line belongs to it: it is dropped, never read as
    // a line of its own (a long comment could hold anything).
    if (std::strchr(line, '\n') == nullptr) {
      // An int, because EOF has to differ from every character.
      int c;
      do c = std::fgetc(file);
      while (c != '\n' && c != EOF);
    }
    const char* p = line;
    while (is_blank(*p)) ++p;
    const int event = session_parse_event_line(log, p);
    if (event < 0) result = -1;
    // Other lines starting with '#' are comments and never reach the button parser.
    if (event != 0 || *p == '#' || is_line_end(*p)) continue;
    int32_t frame = 0;
    uint8_t buttons = 0;
    if (session_parse_button_line(p, &frame, &buttons) && session_add_change(log, frame, buttons) != 0) result = -1;
  }
  // fgets returns null at the end of the file and on a read error alike; this tells them apart.
  // After a failure the log still holds the lines added before it.
  if (std::ferror(file)) result = -1;
  std::fclose(file);
  return result;
}
