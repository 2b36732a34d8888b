/*
 * Checks two consoles for equal state and names the first mismatch in a fixed order. Scalar values
 * go first through one table, then whole arrays byte by byte, and last the digests that stand for
 * VRAM, the picture and CD RAM. The search stops at the first difference, so one name comes back
 * even when many parts differ.
 */
#include "tests/support/console_compare.h"

#include <cstring>

#include "console/bios_services.h"
#include "console/console.h"
#include "console/console_digest.h"

std::string console_compare_state(const Console* a, const Console* b) {
  const CpuState& x = a->cpu;
  const CpuState& y = b->cpu;
  struct Field {
    const char* name;
    // Values of different widths share one 64-bit form, so a single loop can compare them. Brace
    // initialization refuses narrowing, so a signed member needs the explicit cast in the table;
    // both sides convert alike, which keeps equal values equal.
    uint64_t va, vb;
  };
  const Field fields[] = {
      {"A", x.a, y.a},
      {"X", x.x, y.x},
      {"Y", x.y, y.y},
      {"S", x.s, y.s},
      {"P", x.p, y.p},
      {"PC", x.pc, y.pc},
      {"MPR latch", x.mpr_latch, y.mpr_latch},
      {"speed", x.speed, y.speed},
      {"cycles", x.cycles, y.cycles},
      {"irq_request", x.irq_request, y.irq_request},
      {"irq_disable", x.irq_disable, y.irq_disable},
      {"irq_pending", x.irq_pending, y.irq_pending},
      {"interrupts_taken", static_cast<uint64_t>(x.interrupts_taken), static_cast<uint64_t>(y.interrupts_taken)},
      {"insn_cycles", static_cast<uint64_t>(x.insn_cycles), static_cast<uint64_t>(y.insn_cycles)},
      {"extra_clocks", static_cast<uint64_t>(x.extra_clocks), static_cast<uint64_t>(y.extra_clocks)},
      {"clocks_done", static_cast<uint64_t>(x.clocks_done), static_cast<uint64_t>(y.clocks_done)},
      {"sbios_i_at_entry", x.sbios_i_at_entry, y.sbios_i_at_entry},
      {"sbios_irq_sampled", x.sbios_irq_sampled, y.sbios_irq_sampled},
      {"sbios_irq_sample", x.sbios_irq_sample, y.sbios_irq_sample},
      {"master_clock", a->master_clock, b->master_clock},
      {"video_pending_clocks", a->video_pending_clocks, b->video_pending_clocks},
      {"next_video_event", a->next_video_event, b->next_video_event},
      {"sound_pending_clocks", a->sound_pending_clocks, b->sound_pending_clocks},
      {"sound_quiet_clocks", a->sound_quiet_clocks, b->sound_quiet_clocks},
      {"timer_counter", a->timer_counter, b->timer_counter},
      {"timer_prescaler", static_cast<uint64_t>(a->timer_prescaler), static_cast<uint64_t>(b->timer_prescaler)},
      {"io_latch", a->io_latch, b->io_latch},
      {"VCE line clock", static_cast<uint64_t>(a->vce.line_clock), static_cast<uint64_t>(b->vce.line_clock)},
      {"PSG sample phase", a->psg.sample_phase, b->psg.sample_phase},
      {"PSG pending clocks", static_cast<uint64_t>(a->psg.pending_clocks), static_cast<uint64_t>(b->psg.pending_clocks)},
      {"psg_sample_count", static_cast<uint64_t>(a->psg_sample_count), static_cast<uint64_t>(b->psg_sample_count)},
      {"interpreter_fallbacks", a->interpreter_fallbacks, b->interpreter_fallbacks},
      {"BIOS bulk mode", a->sbios_table ? a->sbios_table->bulk_cycles : 0, b->sbios_table ? b->sbios_table->bulk_cycles : 0},
  };
  for (const Field& f : fields) {
    if (f.va != f.vb) return f.name;
  }
  // The lengths come from sizeof on the members, so each must stay an array in its struct: for a
  // pointer, only as many bytes as a pointer has would be compared.
  if (std::memcmp(x.mpr, y.mpr, sizeof x.mpr) != 0) return "MPRs";
  if (std::memcmp(a->work_ram, b->work_ram, sizeof a->work_ram) != 0) return "work RAM";
  if (std::memcmp(a->page_write_count, b->page_write_count, sizeof a->page_write_count) != 0) return "page write counts";
  // The whole buffer counts, not just the part up to psg_sample_count, so leftover samples must
  // match as well.
  if (std::memcmp(a->psg_samples, b->psg_samples, sizeof a->psg_samples) != 0) return "sound samples";
  // Reached only when everything above agrees, so a mismatch found earlier costs no digest.
  const ConsoleDigest da = console_digest(a);
  const ConsoleDigest db = console_digest(b);
  if (da.vram != db.vram) return "VRAM";
  if (da.picture != db.picture) return "picture";
  if (da.cd_ram != db.cd_ram) return "CD RAM";
  return "";
}
