// Opening files named by paths that came from the user or the settings.
#pragma once
#include <cstdio>

// Reasons of our own beside the system's error numbers (negative, so that
// they never meet one).
constexpr int kFileErrorNotRegular = -1;  // a device, pipe or socket where a file was expected
constexpr int kFileErrorReadOnly = -2;    // a file that its owner made read-only
constexpr int kFileErrorTooLarge = -3;    // larger than any file of its kind can be

// Opens the file at a UTF-8 path with a stdio mode ("rb", "wb", ...); null on
// failure (or a null argument). Linux takes UTF-8 paths directly, so this is
// the plain open; reads of large files go through 64-bit fseeko/ftello.
// A read ("r" modes) takes only a plain file: a folder, a device or a pipe is
// refused at once, without blocking, errno then being EISDIR for a folder and
// kFileErrorNotRegular for the others.
FILE* file_open_utf8(const char* path, const char* mode);

// A short text for a system error number or one of the reasons above, to go
// after a message's colon: "permission denied", "the disk is full" ...
const char* file_error_text(int error);
