// Card images and console set-up.
#pragma once
#include <cstddef>
#include <cstdint>

struct Console;

constexpr uint64_t kRomMaxSize = 1048576;
constexpr uint32_t kRomHeaderSize = 512;
constexpr uint32_t kRomPageSize = 8192;

// The standard CRC-32 (reflected, polynomial 0xEDB88320, starting from all
// ones, inverted at the end). crc32_update continues a CRC over more bytes:
// crc32_update(crc32(a), b) is the CRC of a followed by b; 0 starts one.
uint32_t crc32(const uint8_t* bytes, size_t size);
uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t size);
int rom_load(Console* console, const uint8_t* bytes, uint64_t size);
int rom_load_file(Console* console, const char* path);
void rom_map_pages(Console* console);
int console_setup(Console* console, const char* bios_path, const char* cue_path);
void console_teardown(Console* console);
