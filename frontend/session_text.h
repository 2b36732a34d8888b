// A growing text buffer for building a session file in memory, so that the
// file is written in one piece and formatting never waits on the disk.
#pragma once
#include <cstddef>
#include <cstdint>

struct SessionText {
  char* data;  // not NUL-terminated
  size_t length;
  size_t capacity;
  int32_t failed;  // an append could not grow the buffer
};

// Makes room for at least size more bytes. 0, or -1 (failed is then set).
int session_text_reserve(SessionText* text, size_t size);
void session_text_append(SessionText* text, const char* bytes, size_t size);
void session_text_append_str(SessionText* text, const char* str);
// A decimal number, as "%ld" writes it.
void session_text_append_number(SessionText* text, long value);
// Empties the text and keeps its buffer.
void session_text_clear(SessionText* text);
void session_text_free(SessionText* text);
