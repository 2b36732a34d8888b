// A short digest of a console's observable state, so that runs can be
// compared across builds and machines.
#pragma once
#include <cstdint>

struct Console;

struct ConsoleDigest {
  uint32_t work_ram;
  uint32_t vram;
  uint32_t picture;
  uint32_t sound;
  uint32_t cd_ram;
};

ConsoleDigest console_digest(const Console* console);
// "work_ram=%08X vram=%08X picture=%08X sound=%08X cd_ram=%08X"
void console_digest_format(const ConsoleDigest* digest, char* out, int size);
