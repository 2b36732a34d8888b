#include <cstring>

#include "console/bios_services.h"

namespace {

void put_word(uint8_t* image, uint32_t offset, uint16_t value) {
  image[offset] = static_cast<uint8_t>(value & 0xFF);
  image[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

void sbios_build_rom(uint8_t* image) {
  std::memset(image, 0xFF, kBiosRomSize);
  // Bank $00 is seen at $E000-$FFFF: each jump-table slot jumps to itself, so
  // a slot without a native routine stays put.
  for (uint32_t slot = 0xE000; slot + 2 < 0xE100; slot += 3) {
    uint32_t at = slot - 0xE000;
    image[at] = 0x4C;
    put_word(image, at + 1, static_cast<uint16_t>(slot));
  }
  image[kBiosNmiReturn - 0xE000] = 0x40;  // RTI
  image[0xFFF5 - 0xE000] = 0x80;
  put_word(image, 0xFFF6 - 0xE000, 0xE74F);  // IRQ2
  put_word(image, 0xFFF8 - 0xE000, 0xE889);  // IRQ1
  put_word(image, 0xFFFA - 0xE000, 0xE6CC);  // timer
  put_word(image, 0xFFFC - 0xE000, 0xE8F7);  // NMI
  put_word(image, 0xFFFE - 0xE000, 0xE0F3);  // reset: the boot routine
}
