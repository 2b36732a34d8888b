// Where RAM bytes came from on the disc, for the coverage collector.
#pragma once
#include <cstdint>

constexpr int kOriginMapBytes = 73728;  // 64 KiB CD RAM, then 8 KiB work RAM

struct OriginMap {
  int32_t byte_origin[kOriginMapBytes];
  uint8_t opcode;
  int32_t store_register;
  int32_t last_read_valid;
  uint8_t last_read_value;
  int32_t last_read_origin;
  uint8_t register_value[3];
  int32_t register_origin[3];
  int32_t cached_sector;
  int32_t cached_sector_valid;
  uint8_t sector[2048];
  uint64_t bytes_checked;
  uint64_t bytes_differing;
};

// Index of a physical RAM address in byte_origin, or -1 for anything not CD
// RAM or work RAM.
inline int32_t origin_map_index(uint32_t phys) {
  uint32_t bank = (phys >> 13) & 0xFF;
  uint32_t offset = phys & 0x1FFF;
  if (bank >= 0x80 && bank <= 0x87) return static_cast<int32_t>(((bank - 0x80) << 13) | offset);
  if (bank >= 0xF8 && bank <= 0xFB) return static_cast<int32_t>(0x10000 | offset);
  return -1;
}
