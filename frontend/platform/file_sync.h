// Pushing a written file to the disk before it replaces the old one.
#pragma once
#include <cstdio>

// Flushes the stream and asks the system to put its bytes on the disk. 0, or
// -1 when either step reports an error.
int platform_file_sync(FILE* file);
