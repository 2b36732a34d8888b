#include "console/console_step.h"

#include <cstring>

#include "console/bios_services.h"
#include "console/bus.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/coverage.h"
#include "console/cpu.h"
#include "console/frame_audio.h"
#include "console/interp.h"
#include "console/psg.h"
#include "console/psg_channel.h"
#include "console/vce.h"
#include "console/vdc.h"
#include "console/vdc_frame_log.h"

namespace {

// Ticks as often as the prescaler is due, so that a long direct advance (a
// paused copy's) loses no interrupt; within 3,072 clocks this is one tick.
[[gnu::noinline]] void timer_ticks(Console* console) {
  while (console->timer_prescaler <= 0) {
    console->timer_prescaler += kTimerPrescale;
    if (console->timer_counter == 0) {
      console->timer_counter = console->timer_reload;
      console->cpu.irq_request |= kIrqTimer;
    } else {
      console->timer_counter -= 1;
    }
  }
}

// Runs every instruction: only the count down stays inline.
inline void timer_step(Console* console, int32_t clocks) {
  if (console->timer_running != 1) return;
  console->timer_prescaler -= clocks;
  if (console->timer_prescaler <= 0) timer_ticks(console);
}

// How many clocks the CD unit and the PSG may be kept waiting for: while the
// unit's drive, ADPCM and CD audio delays are idle and no PSG sample (or
// filter tick) falls due, their advances only add clocks up, and handing over
// several pieces at once gives the same state bit for bit. 0 when not so.
[[gnu::noinline]] uint32_t sound_quiet_clocks(const Console* console) {
  const PsgState* psg = &console->psg;
  const CdUnit* cd = console->cd_unit;
  if (psg->clock_callback && !(psg->clock_callback == cdunit_clock_callback && psg->callback_context == cd)) return 0;
  if (cd && !cdunit_quiet(cd)) return 0;
  const uint64_t phase = psg->oversampling ? psg->tick_accumulator : psg->sample_phase;
  const uint64_t step = psg->oversampling ? static_cast<uint64_t>(kOversampledRate) : kPsgDirectStep;
  if (phase >= kPsgPhaseWrap) return 0;
  // Fewer clocks than this leave the phase below the wrap: no sample.
  const uint64_t quiet = (kPsgPhaseWrap - phase + step - 1) / step;
  return quiet < 0x7FFFFFFF ? static_cast<uint32_t>(quiet) : 0x7FFFFFFF;
}

// The CD unit's and the PSG's share of an advance, in the order the
// hardware runs them.
inline void sound_advance(Console* console, uint32_t clocks) {
  if (console->cd_unit) cdunit_advance(console->cd_unit, clocks);
  psgchip_advance(&console->psg, clocks);
}

// The whole advance when no CPU VRAM access is pending.
inline void advance_directly(Console* console, int32_t clocks) {
  const uint32_t n = static_cast<uint32_t>(clocks);
  console->master_clock += n;
  timer_step(console, clocks);
  console->video_pending_clocks += n;
  if (console->video_pending_clocks >= console->next_video_event) console_sync_video(console);
  // Quiet sound hardware only gathers clocks; the piece that reaches its
  // next sample hands them all over, so that sample comes at its own advance.
  const uint32_t pending = console->sound_pending_clocks + n;
  if (pending < console->sound_quiet_clocks) {
    console->sound_pending_clocks = pending;
    return;
  }
  console->sound_pending_clocks = 0;
  sound_advance(console, pending);
  console->sound_quiet_clocks = sound_quiet_clocks(console);
}

// A CPU VRAM access is pending: move in slots of at most 3 clocks so the
// access completes at its exact clock. Out of line so that the common advance
// saves no registers for it.
[[gnu::noinline]] void advance_in_slots(Console* console, int32_t remaining) {
  console_settle_sound(console);
  while (remaining > 0) {
    if (!console->vdc.pending_read && !console->vdc.pending_write) {
      advance_directly(console, remaining);
      return;
    }
    int32_t c = remaining < 3 ? remaining : 3;
    console_sync_video(console);
    console->master_clock += static_cast<uint32_t>(c);
    timer_step(console, c);
    vdc_access_step(&console->vdc, c);
    if (vce_run(&console->vce, &console->vdc, c)) {
      console->frame_done = 1;
      console->cpu.stop = 1;
    }
    console_compute_next_video_event(console);
    sound_advance(console, static_cast<uint32_t>(c));
    remaining -= c;
  }
}

}  // namespace

void console_advance(void* ctx, int32_t master_clocks) {
  Console* console = static_cast<Console*>(ctx);
  if (master_clocks <= 0) return;
  if (console->vdc.pending_read || console->vdc.pending_write) {
    advance_in_slots(console, master_clocks);
    return;
  }
  advance_directly(console, master_clocks);
}

void console_settle_sound(Console* console) {
  const uint32_t pending = console->sound_pending_clocks;
  console->sound_pending_clocks = 0;
  // The caller may change what is quiet: the next advance works it out again.
  console->sound_quiet_clocks = 0;
  if (pending != 0) sound_advance(console, pending);
}

void console_sound_quiet_again(Console* console) {
  if (console->sound_pending_clocks == 0) console->sound_quiet_clocks = sound_quiet_clocks(console);
}

namespace {

[[gnu::noinline]] void psg_write_any(Console* console, uint32_t offset, uint8_t value) {
  const uint32_t pending = console->sound_pending_clocks;
  const uint32_t quiet = console->sound_quiet_clocks;
  console->sound_pending_clocks = 0;
  if (pending != 0) sound_advance(console, pending);
  psgchip_write_inline(&console->psg, offset, value);
  // A quiet span (not 0) was worked out with nothing pending, and only clocks
  // fewer than it have come since, all handed over now: they move the sample
  // phase by whole steps and leave the CD unit idle, and the write changes
  // nothing that decides the span, so what is left of it is the rest.
  if (quiet != 0) {
    console->sound_quiet_clocks = quiet - pending;
  } else {
    console_sound_quiet_again(console);
  }
}

}  // namespace

void console_psg_write(Console* console, uint32_t offset, uint8_t value) {
  PsgState* psg = &console->psg;
  const uint32_t quiet = console->sound_quiet_clocks;
  const uint32_t pending = console->sound_pending_clocks;
  const uint64_t phase = psg->sample_phase + static_cast<uint64_t>(pending) * kPsgDirectStep;
  if (quiet == 0 || psg->clock_callback || phase >= kPsgPhaseWrap || !psgchip_frequency_write(psg, offset)) {
    psg_write_any(console, offset, value);
    return;
  }
  // psg_write_any for a card's frequency write in a quiet span, without a
  // call: no sample falls in the clocks kept back, and with a CD unit the
  // span means its drive is idle, so its advance would do nothing.
  console->sound_pending_clocks = 0;
  psgchip_count_clocks(psg, pending);
  psg->sample_phase = phase;
  psgchip_write_frequency(psg, offset, value);
  console->sound_quiet_clocks = quiet - pending;
}

void console_port_store(void* ctx, int port, uint8_t value) {
  Console* console = static_cast<Console*>(ctx);
  CpuState* cpu = &console->cpu;
  // Two of the instruction's base cycles pass before the bus cycle.
  cpu_advance_now(cpu, 2 * static_cast<int32_t>(kSpeedClocks[cpu->speed & 1]));
  console_sync_video(console);
  vdc_write(&console->vdc, port, value);
  console_sync_video(console);
  cpu_charge_now(&console->cpu, 1);
}

// Keep console_instruction_idle in step with the hooks called here.
void console_on_instruction(void* ctx, int phase) {
  Console* console = static_cast<Console*>(ctx);
  if (phase == 0 && console->extra_hook) console->extra_hook(console, 0);
  if (console->coverage) {
    if (phase == 0) coverage_before(console->coverage, console);
    else coverage_after(console->coverage, console);
  }
  if (console->step_hook) console->step_hook(console, phase);
}

void console_reset(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu->ctx = console;
  cpu->stop = 0;
  cpu->read = bus_read_callback;
  cpu->write = bus_write_callback;
  cpu->port_store = console_port_store;
  cpu->advance = console_advance;
  cpu->on_instruction = console_on_instruction;

  console->io_latch = 0xFF;
  console->joy_sel = 1;
  console->joy_clr = 1;
  console->timer_running = 0;
  console->timer_reload = 0;
  console->timer_counter = 0;
  console->timer_prescaler = 0;
  console->master_clock = 0;
  console->frame_done = 0;

  vce_reset(&console->vce);
  psgchip_reset(&console->psg);
  console->psg_sample_count = 0;
  vdc_reset(&console->vdc, &console->vce, console);

  console->video_pending_clocks = 0;
  console->sound_pending_clocks = 0;
  console->sound_quiet_clocks = 0;
  console_compute_next_video_event(console);

  cpu->p = static_cast<uint8_t>((cpu->p & 0xC7) | kFlagI);
  cpu->mpr[7] = 0x00;
  cpu->speed = 0;
  cpu->irq_request = 0;
  cpu->irq_disable = 0;
  cpu->irq_pending = 0;
  cpu->block_transfer = 0;

  uint8_t lo = cpu->read(cpu->ctx, 0x001FFE);
  uint8_t hi = cpu->read(cpu->ctx, (static_cast<uint32_t>(cpu->mpr[7]) << 13) | 0x1FFF);
  cpu->pc = static_cast<uint16_t>(lo | (hi << 8));

  write_generation_counter += 1;
  console->write_generation = write_generation_counter;
  for (uint32_t& count : console->page_write_count) count += 1;

  console->cd_attached = console->cd_unit ? 1 : 0;
  if (console->cd_unit) {
    cdunit_reset(console->cd_unit);
    console->psg.clock_callback = cdunit_clock_callback;
    console->psg.sample_callback = cdunit_sample_callback;
    console->psg.callback_context = console->cd_unit;
  }
}

// Out of line: most steps are not on the card.
[[gnu::noinline]] int console_bios_step(Console* console, BiosRoutineMap* map) {
  CpuState* cpu = &console->cpu;
  BiosRoutineFn routine = map->routines[cpu->pc - 0xE000];
  if (!routine && map->active && cpu->pc != kBiosNmiReturn) routine = sbios_missing_routine;
  if (!routine) return 0;
  if (console->step_hook) console->step_hook(console, 0);
  map->bulk_cycles = 0;
  cpu->p &= static_cast<uint8_t>(~kFlagT);
  cpu->sbios_i_at_entry = (cpu->p & kFlagI) ? 1 : 0;
  cpu->extra_clocks = 0;
  cpu->clocks_done = 0;
  cpu->insn_cycles = 0;
  cpu->sbios_irq_sampled = 0;
  cpu_update_pending(cpu);
  if (cpu->pc < 0xE100) {
    // The jump table's JMP into the routine.
    cpu_charge_now(cpu, 4);
  }
  routine(console);
  if (cpu->sbios_irq_sampled) {
    cpu->irq_pending = cpu->sbios_i_at_entry ? 0 : static_cast<uint8_t>(cpu->sbios_irq_sample & ~cpu->irq_disable);
  } else if (cpu->sbios_i_at_entry) {
    cpu->irq_pending = 0;
  } else {
    cpu_update_pending(cpu);
  }
  if (cpu->irq_pending || (cpu->irq_request & kIrqTimer)) cpu_take_irq(cpu);
  cpu_catch_up(cpu);
  cpu->cycles += static_cast<uint64_t>(cpu->insn_cycles);
  if (console->step_hook) console->step_hook(console, 1);
  return 1;
}

// Compiled code for PC, when there is some and it ran: returns 0 otherwise.
[[gnu::noinline]] static int step_compiled(Console* console) {
  CpuState* cpu = &console->cpu;
  const int slot = cpu->pc >> 13;
  CompiledEntry entry = console->code_lookup(slot, cpu->mpr[slot], cpu->pc & 0x1FFF);
  if (!entry) return 0;
  const uint64_t before = cpu->cycles;
  cpu->stop = 0;
  console->compiled_entries += 1;
  entry(cpu);
  return cpu->cycles != before ? 1 : 0;
}

// One step, shared by console_step and the frame loop so that the loop runs
// it without a call of its own.
static inline void step_once(Console* console) {
  CpuState* cpu = &console->cpu;
  BiosRoutineMap* map = console->sbios_table;
  if (map && cpu->pc >= 0xE000 && cpu->mpr[7] == 0x00 && console_bios_step(console, map)) return;
  if (console->code_lookup && step_compiled(console)) return;
  console->interpreter_fallbacks += 1;
  interp_step(cpu);
}

uint32_t console_step(Console* console) {
  const uint64_t start = console->master_clock;
  step_once(console);
  return static_cast<uint32_t>(console->master_clock - start);
}

int console_run_frame(Console* console) {
  console->frame_done = 0;
  vdc_frame_log_begin_frame(&console->vdc);
  for (int64_t i = 0; i < kMaxFrameSteps && console->frame_done == 0;) {
    // Plain interpreted steps in one run, any other step on its own.
    const int64_t run = interp_run_console(console, kMaxFrameSteps - i);
    if (run > 0) {
      i += run;
      continue;
    }
    step_once(console);
    ++i;
  }
  int result = console->frame_done;
  console->frame_done = 0;
  if (result == 1) console_frame_audio(console);
  return result;
}
