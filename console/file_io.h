// Opening files named by paths that came from the user or the settings.
#pragma once
#include <cstdio>

// Opens the file at a UTF-8 path with a stdio mode ("rb", "wb", ...); null on
// failure (or a null argument). Linux takes UTF-8 paths directly, so this is
// the plain open; reads of large files go through 64-bit fseeko/ftello.
FILE* file_open_utf8(const char* path, const char* mode);
