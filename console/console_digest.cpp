/*
 * Reduces a console to five CRC-32 values and prints them as one line of text. The console is only
 * read, and each area is summed separately, so a mismatch shows which part differs.
 */
#include "console/console_digest.h"

#include <cstdio>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"

ConsoleDigest console_digest(const Console* console) {
  ConsoleDigest d{};
  d.work_ram = crc32(console->work_ram, sizeof(console->work_ram));
  d.vram = crc32(reinterpret_cast<const uint8_t*>(console->vdc.vram), sizeof(console->vdc.vram));
  int32_t w = console->vce.width, h = console->vce.height;
  // A size outside the frame buffer gives no pixels, and the CRC of no bytes is 0.
  size_t pixels = (w > 0 && h > 0 && w <= kFrameMaxWidth && h <= kFrameMaxHeight) ? static_cast<size_t>(w) * h : 0;
  d.picture = crc32(reinterpret_cast<const uint8_t*>(console->vce.argb_frame), pixels * sizeof(uint32_t));
  int32_t n = console->psg_sample_count;
  // An impossible sample count is treated as an empty buffer rather than read past the end.
  if (n < 0 || n > kPsgSampleCapacity) n = 0;
  d.sound = crc32(reinterpret_cast<const uint8_t*>(console->psg_samples), static_cast<size_t>(n) * sizeof(int16_t));
  d.cd_ram = console->cd_unit ? crc32(console->cd_unit->cd_ram, sizeof(console->cd_unit->cd_ram)) : 0;
  return d;
}

void console_digest_format(const ConsoleDigest* d, char* out, int size) {
  std::snprintf(out, static_cast<size_t>(size), "work_ram=%08X vram=%08X picture=%08X sound=%08X cd_ram=%08X",
                d->work_ram, d->vram, d->picture, d->sound, d->cd_ram);
}
