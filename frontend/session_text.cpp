/*
 * Appends text to a buffer that grows by doubling; after a failed allocation further appends do
 * nothing until the text is cleared.
 */
#include "frontend/session_text.h"

#include <cstdlib>
#include <cstring>

int session_text_reserve(SessionText* text, size_t size) {
  if (text->failed) return -1;
  if (text->capacity - text->length >= size) return 0;
  // With 4,096 bytes allocated and 4,000 used, a request for 200 more doubles the capacity once,
  // to 8,192.
  size_t capacity = text->capacity > 0 ? text->capacity : 4096;
  while (capacity - text->length < size) capacity *= 2;
  // On failure realloc leaves the old block alone, so data stays valid and is still freed by
  // session_text_free.
  void* data = std::realloc(text->data, capacity);
  if (data == nullptr) {
    text->failed = 1;
    return -1;
  }
  text->data = static_cast<char*>(data);
  text->capacity = capacity;
  return 0;
}

void session_text_append(SessionText* text, const char* bytes, size_t size) {
  if (size == 0 || session_text_reserve(text, size) != 0) return;
  std::memcpy(text->data + text->length, bytes, size);
  text->length += size;
}

void session_text_append_str(SessionText* text, const char* str) { session_text_append(text, str, std::strlen(str)); }

void session_text_append_number(SessionText* text, long value) {
  char digits[24];
  int at = static_cast<int>(sizeof(digits));
  // Negative numbers are built from the negative side so that LONG_MIN fits.
  const bool negative = value < 0;
  // Filled from the end: -47 stores '7', then '4', then the sign. The body runs once even for 0.
  do {
    const long digit = value % 10;
    digits[--at] = static_cast<char>('0' + (negative ? -digit : digit));
    value /= 10;
  } while (value != 0);
  if (negative) digits[--at] = '-';
  session_text_append(text, digits + at, sizeof(digits) - static_cast<size_t>(at));
}

void session_text_clear(SessionText* text) {
  text->length = 0;
  text->failed = 0;
}

void session_text_free(SessionText* text) {
  std::free(text->data);
  *text = SessionText{};
}
