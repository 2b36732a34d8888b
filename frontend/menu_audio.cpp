// The options menu's music copy and effect player, on the game thread.
#include "frontend/menu_audio.h"

#include <cstring>

#include "bios/psg_driver.h"
#include "bios/work_ram.h"
#include "console/console_clone.h"
#include "console/console_step.h"
#include "console/cpu.h"
#include "console/psg.h"

namespace {

// The copy's time step: the clock the menu's music has always been recorded
// with (recorded sessions repeat these steps exactly).
constexpr double kShadowClockHz = 21477270.0;
// Timer requests and frame ends are checked once per chunk, so this bounds how late a sound tick
// can start.
constexpr int32_t kChunkClocks = 256;
constexpr int32_t kAdvanceClocks = 12;
constexpr int kTickStepLimit = 200000;
constexpr uint16_t kTickReturn = 0x3FFE;  // the sentinel return address ends the tick
constexpr int kStackPageFirst = 0x100, kStackPageEnd = 0x200;

int16_t mix_buffer[2 * kPsgSampleCapacity];

int16_t clamp16(int32_t v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

int take_copy(ShadowMachine* shadow, Console* console, int n) {
  if (console_clone(&shadow->console, console, &shadow->routine_map) != 0) return -1;
  // The copied chip's flag callback must get the copy, not the paused console.
  shadow->console.psg.flag_context = &shadow->console;
  shadow->clock_remainder = 0;
  shadow->copied = 1;
  shadow->step_count = 0;
  shadow->samples_per_step = (uint32_t)n;
  shadow->ticks_run = 0;
  return 0;
}

}  // namespace

void menuaudio_run_sound_tick(Console* c) {
  CpuState* cpu = &c->cpu;
  const uint8_t saved_p = cpu->p;
  // A return address that brings PC to $3FFE when the tick's RTS runs.
  cpu_push(cpu, 0x3F);
  // RTS adds one to the address it pulls, and the high byte goes on the stack first: $3FFD + 1 is
  // $3FFE.
  cpu_push(cpu, 0xFD);
  cpu->p |= kFlagI;
  cpu_update_pending(cpu);
  cpu->pc = kPsgTick;
  for (int i = 0; i < kTickStepLimit && cpu->pc != kTickReturn; i++) console_step(c);
  // Only the status register is put back; pc stays where the tick ended. A merge takes no CPU
  // state from the copy.
  cpu->p = saved_p;
  cpu_update_pending(cpu);
}

void menuaudio_advance_shadow(ShadowMachine* shadow, Console* console, int16_t* out, int n) {
  if (!shadow->copied && take_copy(shadow, console, n) != 0) return;
  Console* copy = &shadow->console;
  shadow->step_count++;
  copy->mix = console->mix;
  psgchip_set_oversampling(&copy->psg, copy->mix.custom_volumes && copy->mix.chip_filter ? 1 : 0);

  // The fraction of a clock is carried so the copy does not drift from the sample rate. For n =
  // 737 the first step gives about 358,928.53: 358,928 clocks run, and the rest makes the next
  // step 358,929.
  const double c = n * kShadowClockHz / 44100.0 + shadow->clock_remainder;
  const uint64_t whole = (uint64_t)c;
  shadow->clock_remainder = c - (double)whole;
  const uint64_t target = copy->master_clock + whole;
  while (copy->master_clock < target) {
    uint64_t chunk = target - copy->master_clock;
    if (chunk > (uint64_t)kChunkClocks) chunk = kChunkClocks;
    while (chunk > 0) {
      const int32_t step = chunk > (uint64_t)kAdvanceClocks ? kAdvanceClocks : (int32_t)chunk;
      console_advance(copy, step);
      chunk -= (uint64_t)step;
    }
    // This byte picks what runs the tick: at 0x01 the frame end, otherwise the timer request. Both
    // events are cleared whichever is in use, so a stale one cannot fire later.
    const uint8_t status = copy->work_ram[kBiosPsgStatus & 0x1FFF];
    if (copy->cpu.irq_request & kIrqTimer) {
      copy->cpu.irq_request = (uint8_t)(copy->cpu.irq_request & ~kIrqTimer);
      cpu_update_pending(&copy->cpu);
      if (status != 0x01) {
        menuaudio_run_sound_tick(copy);
        shadow->ticks_run++;
      }
    }
    if (copy->frame_done) {
      copy->frame_done = 0;
      if (status == 0x01) {
        menuaudio_run_sound_tick(copy);
        shadow->ticks_run++;
      }
    }
  }

  const float gains[2] = {copy->mix.chip_music_gain, copy->mix.effects_gain};
  // k counts single samples, two to a stereo frame. The mix runs before the test of out, so a step
  // without output works the chip the same way.
  const int32_t k = psgchip_mix_frame(&copy->psg, mix_buffer, copy->mix.custom_volumes ? gains : nullptr);
  if (out == nullptr || n <= 0) return;
  if (k < 2) {
    std::memset(out, 0, (size_t)n * 4);
    return;
  }
  // Past the end the last left and right samples repeat: with k = 6, i = 6 reads sample 4 and i =
  // 7 reads sample 5.
  for (int i = 0; i < 2 * n; i++) out[i] = i < k ? mix_buffer[i] : mix_buffer[k - 2 + (i & 1)];
}

int menuaudio_merge_shadow(ShadowMachine* shadow, Console* console) {
  if (!shadow->copied) return 0;
  shadow->copied = 0;
  Console* copy = &shadow->console;
  // Work RAM but the stack page. A byte the copy changed counts as a write
  // for the compiled code's guards, as one through the bus would.
  for (int i = 0; i < (int)sizeof console->work_ram; i++) {
    // The stack page holds the paused game's own return addresses; the copy's holds what the sound
    // ticks pushed.
    if (i >= kStackPageFirst && i < kStackPageEnd) continue;
    if (console->work_ram[i] == copy->work_ram[i]) continue;
    console->work_ram[i] = copy->work_ram[i];
    console->page_write_count[console_work_ram_page(i)]++;
  }
  // The sound chip from the copy; the console keeps its own output rings,
  // ring index, callbacks and channel-flag ring.
  static PsgState saved;
  saved = console->psg;
  console->psg = copy->psg;
  for (int ch = 0; ch < kPsgChannels; ch++)
    std::memcpy(console->psg.channels[ch].ring, saved.channels[ch].ring, sizeof saved.channels[ch].ring);
  console->psg.ring_position = saved.ring_position;
  console->psg.clock_callback = saved.clock_callback;
  console->psg.sample_callback = saved.sample_callback;
  console->psg.callback_context = saved.callback_context;
  console->psg.flag_callback = saved.flag_callback;
  console->psg.flag_context = saved.flag_context;
  std::memcpy(console->psg.sample_flags, saved.sample_flags, sizeof saved.sample_flags);
  console_clone_release(copy);
  return (int)shadow->step_count;
}

void menuaudio_mix_effect(MenuEffectPlayer* player, const LauncherAudio* clips, int16_t* frame) {
  // Swapping in 0 takes a request exactly once; a request for an absent clip lets the current one
  // play on.
  const int r = SDL_SetAtomicInt(&player->request, 0);
  if (r >= 1 && r <= kLauncherClips && clips != nullptr && clips->clips[r - 1] != nullptr) {
    player->current = r - 1;
    player->position = 0;
  }
  if (player->current < 0 || clips == nullptr || clips->clips[player->current] == nullptr) {
    player->current = -1;
    return;
  }
  const int16_t* clip = clips->clips[player->current];
  const int32_t frames = clips->clip_frames[player->current];
  int32_t f = frames - player->position;
  if (f > kMenuSoundFrames) f = kMenuSoundFrames;
  for (int i = 0; i < 2 * f; i++) {
    const int32_t add = (int32_t)(clip[2 * player->position + i] * player->effects_gain);
    frame[i] = clamp16(frame[i] + add);
  }
  // A whole frame is counted even when the clip ran out inside it. A clip of 1000 frames adds 737,
  // then 263, and stops as position reaches 1474.
  player->position += kMenuSoundFrames;
  if (player->position >= frames) player->current = -1;
}
