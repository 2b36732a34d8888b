// Temporary stand-ins for blocks that another branch is building (the CD
// audio player and the ADPCM unit), with the fields the CD unit
// and its drive use. Removed as soon as the real headers are merged.
#pragma once
#include <cstdint>

struct CdUnit;

struct CddaPlayer {
  CdUnit* unit;
  uint32_t state;
  uint32_t start;
  uint32_t end;
  uint32_t current;
  uint32_t reported;
  uint32_t sample_index;
  uint32_t end_mode;
  int32_t start_delay;
  int32_t preroll;
  int16_t left;
  int16_t right;
  uint8_t sector[2352];
  uint32_t loaded_sector;
  uint32_t loaded;
  uint32_t audio_valid;
  int16_t frame_buffer[2048];
  uint32_t frame_count;
  uint32_t cut;
  uint32_t cut_enabled;
  uint64_t read_ahead;
  uint8_t ahead_sector[2352];
  uint32_t ahead_loaded_sector;
  uint32_t ahead_loaded;
};

void cdda_advance_delays(CddaPlayer* player, uint32_t clocks);
void cdda_output_sample(CddaPlayer* player);

struct AdpcmUnit {
  CdUnit* unit;
  uint8_t ram[65536];
  int16_t delta_table[49][8];
  uint8_t read_slot_delay[36];
  uint8_t write_slot_delay[36];
  uint8_t read_latch;
  uint8_t write_latch;
  int32_t read_delay;
  int32_t write_delay;
  uint16_t read_addr;
  uint16_t write_addr;
  uint16_t addr_latch;
  uint8_t rate_reg;
  int32_t sample_period;
  uint8_t control;
  uint8_t dma;
  int32_t dma_timer;
  uint32_t end_flag;
  uint32_t playing;
  uint32_t start_pending;
  uint32_t nibble_phase;
  uint32_t length;
  int16_t value;
  uint8_t step;
  int32_t sample_phase;
  float out_state;
  float dc_in;
  float dc_out;
  float fade_gain;
  uint32_t custom_mix;
  int64_t accum;
  uint32_t accum_clocks;
  float lp_a1, lp_a2, lp_gain;
  float lp_y1, lp_y2;
  int16_t frame_buffer[2048];
  uint32_t frame_count;
};

void adpcm_init(AdpcmUnit* adpcm, CdUnit* unit);
void adpcm_write(AdpcmUnit* adpcm, uint32_t reg, uint8_t value);
void adpcm_advance(AdpcmUnit* adpcm, uint32_t clocks);
void adpcm_output_sample(AdpcmUnit* adpcm);
