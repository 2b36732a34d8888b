/*
 * Checks one console against another, instruction by instruction and then frame by frame. A hook
 * call with phase 0 records the main console's state; the following call with another phase steps
 * the reference and compares the two, so the calls must come in pairs around one main instruction.
 * The frame check then compares memory, picture and sound, which the CPU snapshots do not cover.
 * Everything passes through one LockstepState, whose diverged flag latches at the first report and
 * turns later hook calls into no-ops.
 */
#include "console/lockstep.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/bus.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_step.h"
#include "console/frame_audio.h"

namespace {

LockstepSnapshot take_snapshot(const Console* console) {
  const CpuState& cpu = console->cpu;
  LockstepSnapshot s{};
  s.pc = cpu.pc;
  s.a = cpu.a;
  s.x = cpu.x;
  s.y = cpu.y;
  s.s = cpu.s;
  s.p = cpu.p;
  s.speed = cpu.speed;
  std::memcpy(s.mpr, cpu.mpr, sizeof(s.mpr));
  s.irq_request = cpu.irq_request;
  s.cycles = cpu.cycles;
  s.master_clock = console->master_clock;
  return s;
}

// Compares field by field, because a memcmp of the whole struct would also read its padding bytes.
// A difference in the clock counts alone is enough to fail.
bool same_state(const LockstepSnapshot& a, const LockstepSnapshot& b) {
  return a.pc == b.pc && a.a == b.a && a.x == b.x && a.y == b.y && a.s == b.s && a.p == b.p &&
         a.speed == b.speed && std::memcmp(a.mpr, b.mpr, sizeof(a.mpr)) == 0 && a.irq_request == b.irq_request &&
         a.cycles == b.cycles && a.master_clock == b.master_clock;
}

}  // namespace

void lockstep_start(LockstepState* state, Console* main, Console* reference) {
  // Zeroing also empties the report text, which lockstep_printf relies on to find its append
  // position.
  std::memset(static_cast<void*>(state), 0, sizeof(*state));
  state->main = main;
  state->reference = reference;
  // The reference keeps to the callbacks, so the main console's inline bus
  // route is checked against them.
  if (reference) {
    reference->cpu.read = bus_read_reference;
    reference->cpu.write = bus_write_reference;
  }
}

// Appends at the current terminator and truncates at the buffer's end; once the text is full,
// further calls do nothing.
void lockstep_printf(LockstepState* state, const char* format, ...) {
  size_t length = std::strlen(state->text);
  if (length >= kLockstepTextSize - 1) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(state->text + length, kLockstepTextSize - length, format, args);
  va_end(args);
}

void lockstep_print_state(LockstepState* state, const char* label, const LockstepSnapshot* s) {
  lockstep_printf(state,
                  "  %-11s PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X V=%d IRQ=%X "
                  "M=%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X cycles=%llu master=%llu\n",
                  label, s->pc, s->a, s->x, s->y, s->s, s->p, s->speed, s->irq_request, s->mpr[0], s->mpr[1],
                  s->mpr[2], s->mpr[3], s->mpr[4], s->mpr[5], s->mpr[6], s->mpr[7],
                  static_cast<unsigned long long>(s->cycles), static_cast<unsigned long long>(s->master_clock));
}

// Starts the text afresh, so callers must append their own details after this call, not before it.
void lockstep_report(LockstepState* state, const char* reason) {
  state->diverged = 1;
  if (state->main) state->main->cpu.stop = 1;
  std::snprintf(state->text, kLockstepTextSize,
                "DIVERGENCE between the recompiled code and the interpreter: %s\n"
                "  after %llu compared instructions, at frame %llu\n",
                reason, static_cast<unsigned long long>(state->compared),
                static_cast<unsigned long long>(state->frames));
  lockstep_printf(state,
                  "Last instructions of the recompiled code (state BEFORE each one, the last is the one that "
                  "diverged):\n");
  for (int k = 0; k < kLockstepRing; ++k) {
    // ring_index is the next slot to overwrite, hence the oldest entry once the ring is full. With
    // ring_index 3 the walk goes 3 to 15, then 0 to 2, ending on the newest.
    const LockstepSnapshot& slot = state->ring[(state->ring_index + k) % kLockstepRing];
    // A slot with both values zero is taken as never filled, as happens when fewer than
    // kLockstepRing instructions have run.
    if (slot.cycles == 0 && slot.pc == 0) continue;
    lockstep_print_state(state, "", &slot);
  }
}

void lockstep_hook(Console* console, int phase) {
  LockstepState* state = console->lockstep;
  if (!state || state->diverged) return;
  if (phase == 0) {
    state->before = take_snapshot(console);
    state->ring[state->ring_index] = state->before;
    state->ring_index = (state->ring_index + 1) % kLockstepRing;
    return;
  }
  Console* reference = state->reference;
  // The reference has not run this instruction yet, so its present state must equal what the main
  // console had at phase 0. A mismatch here means something changed between instructions.
  LockstepSnapshot ref = take_snapshot(reference);
  if (!same_state(ref, state->before)) {
    lockstep_report(state, "state BEFORE the instruction");
    lockstep_print_state(state, "recompiled", &state->before);
    lockstep_print_state(state, "reference", &ref);
    return;
  }
  // The inputs are copied just before the step, so that both consoles run the instruction with the
  // same buttons and extra hook.
  reference->joy_buttons = console->joy_buttons;
  reference->extra_hook = console->extra_hook;
  console_step(reference);
  state->compared += 1;
  LockstepSnapshot main_after = take_snapshot(console);
  LockstepSnapshot ref_after = take_snapshot(reference);
  if (same_state(main_after, ref_after)) return;
  lockstep_report(state, "CPU state after the instruction");
  lockstep_printf(state, "After the instruction at %04X:\n", state->before.pc);
  lockstep_print_state(state, "recompiled", &main_after);
  lockstep_print_state(state, "reference", &ref_after);
}

// Returns 0 when the blocks match, or files a report and returns 1. The unit only scales the
// reported position: byte 5 with unit 2 is position 2, and unit 0 gives the byte offset.
int lockstep_compare_memory(LockstepState* state, const char* name, const void* main_block,
                            const void* reference_block, size_t size, size_t unit) {
  const uint8_t* a = static_cast<const uint8_t*>(main_block);
  const uint8_t* b = static_cast<const uint8_t*>(reference_block);
  size_t i = 0;
  while (i < size && a[i] == b[i]) ++i;
  if (i == size) return 0;
  char reason[128];
  std::snprintf(reason, sizeof(reason), "%s differs at the end of the frame (position %zu)", name,
                unit ? i / unit : i);
  lockstep_report(state, reason);
  return 1;
}

int32_t lockstep_frame_check(LockstepState* state) {
  if (state->diverged) return 1;
  Console* main = state->main;
  Console* ref = state->reference;
  ref->frame_done = 0;
  console_frame_audio(ref);
  // Counted before the comparisons, so a memory difference found at the end of the first frame is
  // reported as frame 1, whereas a CPU difference during it says frame 0.
  state->frames += 1;
  if (main->cd_unit && ref->cd_unit) {
    if (lockstep_compare_memory(state, "CD RAM", main->cd_unit->cd_ram, ref->cd_unit->cd_ram,
                                sizeof(main->cd_unit->cd_ram), 1) ||
        lockstep_compare_memory(state, "save RAM", main->cd_unit->save_ram, ref->cd_unit->save_ram,
                                sizeof(main->cd_unit->save_ram), 1) ||
        lockstep_compare_memory(state, "ADPCM RAM", main->cd_unit->adpcm.ram, ref->cd_unit->adpcm.ram,
                                sizeof(main->cd_unit->adpcm.ram), 1)) {
      return 1;
    }
  }
  int32_t count = main->psg_sample_count;
  // An out-of-range count falls back to the full capacity, which bounds the sound comparison
  // below.
  if (count < 0 || count > kPsgSampleCapacity) count = kPsgSampleCapacity;
  // The chain stops at the first difference; going on would let a later report overwrite the text
  // of the first.
  if (lockstep_compare_memory(state, "RAM", main->work_ram, ref->work_ram, sizeof(main->work_ram), 1) ||
      lockstep_compare_memory(state, "VRAM", main->vdc.vram, ref->vdc.vram, sizeof(main->vdc.vram), 2) ||
      lockstep_compare_memory(state, "sprite attribute table", main->vdc.sat, ref->vdc.sat, sizeof(main->vdc.sat), 2) ||
      lockstep_compare_memory(state, "VDC registers", main->vdc.regs, ref->vdc.regs, 40, 2) ||
      lockstep_compare_memory(state, "palette", main->vce.palette, ref->vce.palette, sizeof(main->vce.palette), 2) ||
      lockstep_compare_memory(state, "image", main->vce.argb_frame, ref->vce.argb_frame,
                              static_cast<size_t>(kFrameMaxWidth) * kFrameMaxHeight * 4, 4) ||
      lockstep_compare_memory(state, "sound", main->psg_samples, ref->psg_samples,
                              static_cast<size_t>(count) * 2, 2)) {
    return 1;
  }
  // The sound comparison used the main console's count, so a reference with the same opening
  // samples but a different total is caught only here.
  if (main->psg_sample_count != ref->psg_sample_count) {
    lockstep_report(state, "sound sample count differs");
    return 1;
  }
  return 0;
}
