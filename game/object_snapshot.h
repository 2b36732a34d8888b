// One copy of the game's object table, taken when the game's object loop
// ends: the objects' positions and looks, the SAT they wrote, the enemy
// slots and the map block the occlusion masks read. Guest addresses are work
// RAM in bank $F8; [i] is the object index 0..63, [s] the enemy slot 0..47.
#pragma once
#include <cstdint>
#include <type_traits>

constexpr int kObjectCount = 64;
constexpr int kEnemySlotCount = 48;
constexpr int kObjectMapABytes = 256;
constexpr int kObjectMapBBytes = 2048;
constexpr uint8_t kNoObject = 255;

struct ObjectSnapshot {
  int32_t seq;           // commit number 1, 2, 3, ...; 0 in a cleared snapshot
  uint16_t sat_address;  // VDC SATB at the commit: VRAM word address of the game's SAT
  uint16_t camera_x;     // word at $2C33
  uint16_t camera_y;     // word at $2C35
  int32_t sat_used;      // byte at $2216: SAT entries the game filled
  uint8_t present[kObjectCount];
  uint16_t x[kObjectCount];  // high byte $2FB8[i], low byte $2F78[i]
  uint16_t y[kObjectCount];  // high byte $3038[i], low byte $2FF8[i]
  uint8_t flags[kObjectCount];  // $2F38[i]: bit 3 no HP bar, bit 5 not an object sprite for the windows
  uint8_t anim[kObjectCount];   // $2EF8[i]
  uint8_t kind[kObjectCount];   // $2EB6[i]: 'P' marks the hero
  uint8_t sat_object[kObjectCount];  // object that wrote each SAT entry, kNoObject for none
  uint16_t sat[kObjectCount][4];     // the SAT read from VRAM at sat_address
  uint8_t enemy_object[kEnemySlotCount];  // $2736[s]; 64 or more: none
  uint8_t enemy_a[kEnemySlotCount];       // $2A66[s]
  uint8_t enemy_b[kEnemySlotCount];       // $2ADF[s]
  uint8_t enemy_c[kEnemySlotCount];       // $2B3F[s]
  uint8_t state_byte;                     // $2092
  uint8_t enemy_d[kEnemySlotCount];       // $2B9F[s]
  uint8_t enemy_e[kEnemySlotCount];       // $2BCF[s]
  uint8_t enemy_hp[kEnemySlotCount];      // $2A36[s]
  uint8_t enemy_max_hp[kEnemySlotCount];  // $28E6[s]; 0: no enemy in the slot
  uint16_t map_word_a;                    // word at $205F
  uint16_t map_word_b;                    // word at $205D; 0 when a map copy was refused
  uint8_t map_a[kObjectMapABytes];        // CD RAM bank byte $2C52, offset word $2052
  uint8_t map_b[kObjectMapBBytes];        // CD RAM bank byte $2C57, offset word $2C55
  uint8_t remap[kObjectCount];            // slot reassignments since the previous commit (kNoObject: none)
  uint8_t hero;                           // object index of the hero (kNoObject: none seen)
};

static_assert(std::is_standard_layout_v<ObjectSnapshot> && std::is_trivially_copyable_v<ObjectSnapshot>,
              "snapshots are copied whole into frame records");
