// End-of-frame sound: PSG, ADPCM and CD audio mixed into Console.psg_samples.
#pragma once
#include <cstdint>

struct Console;
struct MixSettings;

void console_frame_audio(Console* console);
void audio_mix_streams(int16_t* dest, int32_t dest_count, const int16_t* a, int32_t a_count,
                       const int16_t* b, int32_t b_count, const MixSettings* settings);
uint8_t console_sfx_channel_mask(void* ctx);
