// Console timing, stepping and frames.
#pragma once
#include <cstdint>

#include "console/console.h"

void console_advance(void* ctx, int32_t master_clocks);
// The advance of master_clocks when it only adds to counts: no CPU VRAM
// access pending, and no timer tick, video event or sound sample falls within
// it. Then it is made (the same state as console_advance leaves) and true is
// returned; else nothing changes. Such an advance in one piece equals any
// split of it into smaller ones.
inline bool console_advance_quick(Console* console, int32_t master_clocks) {
  const uint32_t n = static_cast<uint32_t>(master_clocks);
  const uint32_t video = console->video_pending_clocks + n;
  const uint32_t sound = console->sound_pending_clocks + n;
  const bool timer = console->timer_running == 1;
  if (master_clocks <= 0 || console->vdc.pending_read || console->vdc.pending_write ||
      video >= console->next_video_event || sound >= console->sound_quiet_clocks ||
      (timer && console->timer_prescaler <= master_clocks)) {
    return false;
  }
  console->master_clock += n;
  if (timer) console->timer_prescaler -= master_clocks;
  console->video_pending_clocks = video;
  console->sound_pending_clocks = sound;
  return true;
}
// The clocks from which an advance is no longer quick: console_advance_quick
// makes an advance (or a sum of them) of fewer, and none of this many or
// more. 0 when it makes none.
inline uint32_t console_quick_room(const Console* console) {
  if (console->vdc.pending_read || console->vdc.pending_write) return 0;
  const uint32_t video = console->video_pending_clocks;
  const uint32_t sound = console->sound_pending_clocks;
  if (console->next_video_event <= video || console->sound_quiet_clocks <= sound) return 0;
  uint32_t room = console->next_video_event - video;
  const uint32_t quiet = console->sound_quiet_clocks - sound;
  if (quiet < room) room = quiet;
  if (console->timer_running == 1) {
    const int32_t prescaler = console->timer_prescaler;
    if (prescaler <= 0) return 0;
    if (static_cast<uint32_t>(prescaler) < room) room = static_cast<uint32_t>(prescaler);
  }
  return room;
}
// console_advance, without the call when the advance is quick.
inline void console_advance_inline(Console* console, int32_t master_clocks) {
  if (!console_advance_quick(console, master_clocks)) console_advance(console, master_clocks);
}
// Hands the CD unit and the PSG the clocks kept back from them while they
// were quiet. Called before anything reads or changes their state: their
// registers, the frame's sound.
void console_settle_sound(Console* console);
// After console_settle_sound and a change that leaves alone what keeps the
// CD unit and the PSG quiet (a PSG register write): works out at once how
// long they may wait again, as the next advance would.
void console_sound_quiet_again(Console* console);
void console_port_store(void* ctx, int port, uint8_t value);
void console_on_instruction(void* ctx, int phase);
// True when console_on_instruction(console, phase) would call nothing: no
// hook of any kind is set. The interpreter then skips the call; the two
// must list the same hooks.
inline bool console_instruction_idle(const Console* console, int phase) {
  return !console->step_hook && !console->coverage && (phase != 0 || !console->extra_hook);
}
// The step hook when it is the only hook console_on_instruction would call
// for this phase (else null): the interpreter then calls it directly. Kept in
// step with console_on_instruction like console_instruction_idle.
inline ConsoleHookFn console_sole_step_hook(const Console* console, int phase) {
  if (console->coverage || (phase == 0 && console->extra_hook)) return nullptr;
  return console->step_hook;
}
void console_reset(Console* console);
// A synthetic BIOS step: the routine for PC when the map has one (or the
// missing-routine report), run as one step. Returns 0, having done nothing,
// when there is none there.
int console_bios_step(Console* console, BiosRoutineMap* map);
uint32_t console_step(Console* console);
int console_run_frame(Console* console);
