// The session file: the body of a SessionLog as text (event lines and
// button lines in frame order) and the reader that turns a session file or a
// hand-written input script back into a SessionLog.
#pragma once
#include <cstdint>

#include "frontend/session_log.h"
#include "frontend/session_text.h"

// Lines are read in pieces of this many characters; the rest of a longer
// line is dropped with it.
constexpr int kSessionLineSize = 255;
constexpr int kSessionButtonWordSize = 199;
// The PadButtons bit names, bits 0..7.
constexpr const char* kSessionButtonNames[8] = {"I", "II", "SELECT", "RUN", "UP", "RIGHT", "DOWN", "LEFT"};

// Appends the body: "# name frame values..." event lines and "frame BUTTONS"
// lines. An event goes before the first button line whose frame is later
// than its own, so events of a button line's frame follow that line; the
// events after the last button line end the body.
void session_format_body(const SessionLog* log, SessionText* out);

// Writes header_text (when not null) and the body to path through a
// temporary file and a rename. sync: the file is pushed to the disk before
// the rename. 0, or -1 when the file could not be written (the old one then
// stays).
int session_write_body(const SessionLog* log, const char* path, const char* header_text, int sync);

// Writes text to path through a temporary file and a rename, as
// session_write_body does. 0 or -1.
int session_write_text(const char* path, const SessionText* text, int sync);

// An event line ("# name frame [values...]", a lower-case name of at most 15
// letters or '_', then 2 to 5 numbers of 0..2,147,483,647) is added to log:
// 1 when it was added, 0 when the line is not one, -1 when adding it failed.
int session_parse_event_line(SessionLog* log, const char* line);

// A button line ("frame WORD", WORD the button names joined by '+', or "-"):
// 1 with the frame and the byte, 0 when the line is not one.
int session_parse_button_line(const char* line, int32_t* frame, uint8_t* buttons);

// Empties log and fills it from the file. Comment lines and lines that are
// neither events nor button changes are skipped. 0, or -1 when the file
// cannot be opened or memory runs out.
int session_read_file(const char* path, SessionLog* log);
