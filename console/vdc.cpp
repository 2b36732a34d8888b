/*
 * Keeps the display controller in step with the beam: register ports, CPU access to VRAM, DMA and
 * line and frame timing. Port accesses queue memory work, which vdc_access_step finishes once
 * vdc_slot_open finds a free slot, while DMA moves on one dot per vdc_next_pixel call. That dot
 * step also counts down the horizontal phase and one waiting line event, and these events drive
 * scroll latching, blanking and the vertical phases. The methods share VdcState and read the
 * encoder's line_clock and clocks_per_pixel, so vdc_reset must come first. vdc_vce_line_end must
 * then run at every encoder line end to restart the dot count.
 */
#include "console/vdc.h"

#include <cstring>

#include "console/console.h"
#include "console/cpu.h"
#include "console/io_map.h"
#include "console/vce.h"

// Bits a register write keeps; R3 and R4 hold nothing.
static constexpr uint16_t kVdcRegisterMask[kVdcRegisterCount] = {
    0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x1FFF, 0x03FF, 0x03FF, 0x01FF, 0x00FF,
    0x7F1F, 0x7F7F, 0xFF1F, 0x01FF, 0x00FF, 0x001F, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
};
// Master clocks a CPU access waits before it may take a slot, by dot clock.
static constexpr int32_t kVdcReadDelay[4] = {24, 24, 15, 15};
// Both delay tables hold multiples of 3, because vdc_access_step counts them down in 3-clock
// steps: 24 takes eight steps.
static constexpr int32_t kVdcWriteDelay[4] = {21, 18, 12, 12};
// Address step in words, picked by CR bits 11-12 at the moment an access completes, not when it is
// queued.
static constexpr uint16_t kVdcIncrement[4] = {1, 32, 64, 128};

static inline int32_t vdc_cpp(const VdcState* vdc) { return vdc->vce->clocks_per_pixel; }
static inline int32_t vdc_position(const VdcState* vdc) { return vdc->vce->line_clock; }
static inline uint16_t vdc_increment(const VdcState* vdc) { return kVdcIncrement[(vdc->regs[kVdcCr] >> 11) & 3]; }
static inline bool vdc_access_pending(const VdcState* vdc) { return vdc->pending_read || vdc->pending_write; }
static inline void vdc_set_busy(VdcState* vdc, bool busy) {
  vdc->status = static_cast<uint16_t>(busy ? (vdc->status | kVdcStatusBusy) : (vdc->status & ~kVdcStatusBusy));
}

// Causes add up in status until vdc_read_status clears them together, so one interrupt can stand
// for several causes.
void vdc_raise_status(VdcState* vdc, uint16_t bits) {
  vdc->status |= bits;
  if (vdc->console) vdc->console->cpu.irq_request |= kIrq1;
}

void vdc_reset(VdcState* vdc, VceState* vce, Console* console) {
  std::memset(vdc, 0, sizeof *vdc);
  vdc->regs[kVdcHdr] = 31;
  vdc->hdw = 31;
  vdc->regs[kVdcVdr] = 239;
  vdc->vdw = 239;
  vdc->read_latch = 0xFFFF;
  // With window_end at 0 from the memset this makes an empty window, which no beam position can
  // fall inside. The -1 positions below likewise mean that no latch has happened on this line.
  vdc->window_start = kLineClocks;
  vdc->byr_low_position = -1;
  vdc->y_latch_position = -1;
  vdc->x_latch_position = -1;
  vdc->vertical_phase = kVdcVds;
  vdc->horizontal_phase = kVdcHds;
  vdc->vertical_count = vdc->vds + 2;
  // The first dot step uses up this count and moves straight from HDS into the display phase.
  vdc->horizontal_count = 1;
  vdc->event_countdown = -1;
  vdc->line_event = kVdcEventNone;
  vdc->vce = vce;
  vdc->console = console;
  vdc->frame_log = nullptr;
}

// ---- CPU VRAM access ----

static void vdc_start_read(VdcState* vdc) {
  vdc->pending_read = 1;
  vdc_set_busy(vdc, true);
  vdc->access_delay = kVdcReadDelay[vdc->vce->dot_clock & 3];
}

static void vdc_start_write(VdcState* vdc) {
  vdc->pending_write = 1;
  vdc_set_busy(vdc, true);
  vdc->access_delay = kVdcWriteDelay[vdc->vce->dot_clock & 3];
}

// Tells whether the CPU may use VRAM at the current beam position. It changes nothing, so the
// answer stays the same until the beam or the VDC state moves. Either DMA channel shuts the CPU
// out completely while it has dots left.
bool vdc_slot_open(const VdcState* vdc) {
  if (vdc->sat_dma_remaining > 0 || vdc->vram_dma_remaining > 0) return false;
  const int32_t p = vdc_position(vdc);
  const int32_t c = vdc_cpp(vdc);
  const bool in_window = !vdc->burst && vdc->window_start <= p && p < vdc->window_end && vdc->raster_line >= 14 &&
                         vdc->raster_line <= 255;
  bool odd_rule = true;
  if (vdc->vertical_phase == kVdcVdisplay && !vdc->burst) {
    if (in_window) {
      // The background fetch owns the window; the CPU gets the slots its
      // access mode leaves free.
      const int32_t q = (p - vdc->window_start) / c;
      // q is the dot within the window, and dot 0 is closed in every mode. Mode 0 opens dots 1, 3,
      // 5 and so on; modes 1 and 2 open dots 3 and 4 of each eight (3, 4, 11, 12); mode 3 opens
      // none.
      if (q < 1) return false;
      switch (vdc->mwr_latched & 3) {
        case 0:
          if ((q - 1) % 2 != 0) return false;
          break;
        case 1:
        case 2: {
          const int32_t m = (q - 1) % 8;
          if (m != 2 && m != 3) return false;
          break;
        }
        default:
          return false;
      }
      // The window has its own slot pattern, so the even-dot rule below must not narrow it
      // further.
      odd_rule = false;
    } else if ((vdc->cr_latched & kVdcCrSprites) && vdc->sprite_count > 0) {
      // After the window the sprite fetch of the next line takes its dots.
      int32_t diff = p - vdc->window_end;
      // A position at or before the window end is taken to be on the following line, so the
      // distance since the window closed wraps by one line.
      if (p <= vdc->window_end) diff += kLineClocks;
      const int32_t d = diff / c;
      const int32_t mode = (vdc->mwr_latched >> 2) & 3;
      const int32_t k = mode <= 1 ? 4 : (mode == 2 ? 8 : 16);
      // Each sprite takes 4, 8 or 16 dots depending on the mode. Five sprites in mode 0 close the
      // first 20 dots after the window.
      if (d < k * vdc->sprite_count) return false;
    }
  }
  // Outside the window, and throughout burst or vertical blanking, the CPU gets even dots only.
  if (odd_rule && ((p / c) & 1)) return false;
  if (vdc->horizontal_phase == kVdcHsw) {
    // Closes the first 8 dots of horizontal sync, looking 3 clocks ahead with wrap at the line
    // end. With 4 clocks per dot and a start at 0, positions 0 to 28 are closed, and so are the
    // last three of the line.
    int32_t ahead = p + 3;
    if (ahead >= kLineClocks) ahead = p - (kLineClocks - 3);
    int32_t t = ahead - vdc->line_start_position;
    if (t < 0) t += kLineClocks;
    if (t < 8 * c) return false;
  }
  return true;
}

void vdc_access_step(VdcState* vdc, int32_t clocks) {
  // Clocks short of a full step are carried over: a carry of 2 plus 5 new clocks gives two steps
  // and leaves 1. The beam does not move inside this loop, so all steps of one call test the same
  // position; small calls give finer timing.
  int32_t n = vdc->access_carry + clocks;
  while (vdc_access_pending(vdc)) {
    if (n < 3) {
      vdc->access_carry = n;
      return;
    }
    n -= 3;
    if (vdc->access_delay > 0) {
      vdc->access_delay -= 3;
      if (vdc->access_delay > 0) continue;
      // The step that ends the delay goes on to try for a slot itself, so no extra step is lost.
      vdc->access_delay = 0;
    }
    if (!vdc_slot_open(vdc)) continue;
    // A read goes first when both kinds are waiting, and the loop then carries on with the write.
    if (vdc->pending_read) {
      const uint16_t a = vdc->regs[kVdcMarr];
      // An address of $8000 or above leaves bus_latch alone, so the read returns the last word
      // that was on the bus. The address register still advances.
      if (a < kVramWords) vdc->bus_latch = vdc->vram[a];
      vdc->read_latch = vdc->bus_latch;
      vdc->regs[kVdcMarr] = static_cast<uint16_t>(a + vdc_increment(vdc));
      vdc->pending_read = 0;
      vdc_set_busy(vdc, vdc->pending_write);
    } else {
      const uint16_t a = vdc->regs[kVdcMawr];
      // A write beyond VRAM is dropped and not logged, but its address advances as usual.
      if (a < kVramWords) {
        vdc->vram[a] = vdc->regs[kVdcVwr];
        vdc_log_write(vdc, a, vdc->regs[kVdcVwr]);
      }
      vdc->regs[kVdcMawr] = static_cast<uint16_t>(a + vdc_increment(vdc));
      vdc->pending_write = 0;
      vdc_set_busy(vdc, vdc->pending_read);
    }
  }
  // Spare clocks are discarded once nothing is waiting, so the next access starts from a whole
  // step.
  vdc->access_carry = 0;
}

void vdc_drain_access(VdcState* vdc) {
  Console* console = vdc->console;
  CpuState* cpu = console ? &console->cpu : nullptr;
  // The limit keeps the wait finite. On the direct path below nothing moves the beam, so a slot
  // that is closed stays closed for the whole loop.
  for (int32_t i = 0; i < kVdcDrainLimit && vdc_access_pending(vdc); ++i) {
    if (cpu && cpu->advance) {
      // The wait is part of the instruction: counted in its extra clocks and
      // already handed to the hardware.
      cpu->extra_clocks += 3;
      cpu_advance_now(cpu, 3);
    } else {
      vdc_access_step(vdc, 3);
    }
  }
}

// ---- Ports ----

static void vdc_write_bxr(VdcState* vdc) {
  // X has not been latched on this line yet, so the coming latch will pick up the register by
  // itself. The flag also turns off the late Y update in vdc_write_byr.
  if (vdc->x_latch_position < 0) {
    vdc->bxr_early = 1;
    return;
  }
  const int32_t c = vdc_cpp(vdc);
  const int32_t p = vdc_position(vdc);
  // s is the first clock of the dot in which X was latched. With 4 clocks per dot and a latch at
  // 100, only a write at position 101 still gets through.
  const int32_t s = vdc->x_latch_position - vdc->x_latch_position % c;
  // Within the first half of the latch's own dot the write still reaches it.
  if (s < p && p < s + (c + 1) / 2) vdc->bg_x = vdc->regs[kVdcBxr];
}

static void vdc_write_byr(VdcState* vdc, bool high) {
  // Makes the next Y latch reload from BYR + 1 instead of stepping the counter.
  vdc->byr_written = 1;
  const int32_t c = vdc_cpp(vdc);
  const int32_t p = vdc_position(vdc);
  const int32_t byr = vdc->regs[kVdcByr];
  const int32_t ylp = vdc->y_latch_position;
  if (ylp >= 0) {
    const int32_t s = ylp - ylp % c;
    if (s < p && p < s + (c + 1) / 2) {
      int32_t v = byr;
      if (vdc->display_line != 0) {
        v = byr + 1;
        vdc->byr_written = 0;
      }
      vdc->bg_y_counter = v;
      vdc->bg_y = v;
      vdc->y_step_pending = 0;
      vdc->byr_low_position = -1;
      return;
    }
  }
  if (!high) {
    if (ylp >= 0) {
      int32_t dist = p - ylp;
      if (dist < 0) dist += kLineClocks;
      // Remembers a low byte only if it came within four dots after the Y latch; the high byte is
      // then timed from here.
      vdc->byr_low_position = dist <= 4 * c ? p : -1;
    }
    return;
  }
  // A low byte just after the Y latch followed closely by the high byte still
  // sets this line's Y.
  if (vdc->byr_low_position >= 0 && !vdc->bxr_early && vdc->horizontal_phase == kVdcHsw) {
    int32_t dist = p - vdc->byr_low_position;
    if (dist < 0) dist += kLineClocks;
    // Only bg_y changes, not bg_y_counter. byr_written is still set, so the next line reloads the
    // counter from the register.
    if (dist <= 6 * c) vdc->bg_y = byr + (vdc->display_line != 0 ? 1 : 0);
  }
  vdc->byr_low_position = -1;
}

void vdc_write(VdcState* vdc, uint32_t port, uint8_t value) {
  port &= 3;
  if (port == 0) {
    vdc->address_register = value & 0x1F;
    return;
  }
  if (port == 1) return;
  const int reg = vdc->address_register;
  if (reg >= kVdcRegisterCount) return;
  // A waiting access still uses MAWR, MARR or VWR, so it must finish before one of them is
  // overwritten.
  if (reg <= kVdcVwr && vdc_access_pending(vdc)) vdc_drain_access(vdc);
  const bool high = port == 3;
  const uint16_t old = vdc->regs[reg];
  const uint16_t merged = high ? static_cast<uint16_t>((old & 0x00FF) | value << 8)
                               : static_cast<uint16_t>((old & 0xFF00) | value);
  vdc->regs[reg] = merged & kVdcRegisterMask[reg];
  switch (reg) {
    case kVdcMarr:
      // Only the high byte starts an access or a DMA, so software writes the low byte first.
      if (high) vdc_start_read(vdc);
      break;
    case kVdcVwr:
      if (high) vdc_start_write(vdc);
      break;
    case kVdcBxr:
      vdc_write_bxr(vdc);
      break;
    case kVdcByr:
      vdc_write_byr(vdc, high);
      break;
    case kVdcLenr:
      if (high) {
        // Four dots per word for LENR + 1 words: a length of 0 gives 4 dots and moves one word.
        vdc->vram_dma_remaining = vdc->regs[kVdcLenr] * 4 + 4;
        vdc->dma_source = vdc->regs[kVdcSour];
        vdc->dma_destination = vdc->regs[kVdcDesr];
      }
      break;
    case kVdcSatb:
      // Only a request; the transfer starts in vdc_blanking_check at the next vertical blanking.
      if (high) vdc->sat_dma_request = 1;
      break;
    default:
      break;
  }
}

static uint8_t vdc_read_status(VdcState* vdc) {
  const bool pending = vdc_access_pending(vdc);
  const uint8_t result = static_cast<uint8_t>((vdc->status & 0x3F) | (pending ? kVdcStatusBusy : 0));
  // Reading acknowledges every cause at once and drops IRQ1. Busy alone survives, rebuilt from the
  // accesses still waiting.
  vdc->status = pending ? kVdcStatusBusy : 0;
  if (vdc->console) vdc->console->cpu.irq_request &= static_cast<uint8_t>(~kIrq1);
  return result;
}

uint8_t vdc_read(VdcState* vdc, uint32_t port) {
  switch (port & 3) {
    case 0:
      return vdc_read_status(vdc);
    case 1:
      return 0;
    case 2:
      if (vdc->pending_read) vdc_drain_access(vdc);
      return static_cast<uint8_t>(vdc->read_latch);
    default:
      if (vdc->pending_read) vdc_drain_access(vdc);
      // Reading the high byte queues the next word, but only while VWR is selected. The latch does
      // not change until that access completes, so the byte returned below still belongs to the
      // current word.
      if (vdc->address_register == kVdcVwr) vdc_start_read(vdc);
      return static_cast<uint8_t>(vdc->read_latch >> 8);
  }
}

// ---- DMA ----

static void vdc_start_sat_dma(VdcState* vdc) {
  vdc->sat_dma_count++;
  vdc->sat_dma_source = vdc->regs[kVdcSatb];
  vdc->sat_dma_request = 0;
  vdc->sat_dma_remaining = kSatDmaDots;
}

static void vdc_dma_step(VdcState* vdc) {
  // Sprite table DMA comes first; a VRAM transfer in progress stands still until it is done.
  if (vdc->sat_dma_remaining > 0) {
    const uint16_t r = --vdc->sat_dma_remaining;
    if ((r & 3) == 0) {
      // The count falls from 1024, so the first word moves on the fourth dot: r = 1020 gives i =
      // 0, and r = 0 gives i = 255.
      const int32_t i = 255 - r / 4;
      // SATB is read at every word, so a change during the DMA moves its source.
      const uint16_t a = static_cast<uint16_t>(vdc->regs[kVdcSatb] + i);
      if (a < kVramWords) vdc->bus_latch = vdc->vram[a];
      vdc->sat[i] = vdc->bus_latch;
      // Sprite table words are logged from $8000 up, just past the last VRAM address, so the two
      // cannot be confused.
      vdc_log_write(vdc, static_cast<uint16_t>(0x8000 + i), vdc->bus_latch);
    }
    if (r == 0 && (vdc->regs[kVdcDcr] & kVdcDcrSatDoneIrq)) vdc_raise_status(vdc, kVdcStatusSatDma);
    return;
  }
  if (vdc->vram_dma_remaining > 0) {
    const int32_t r = --vdc->vram_dma_remaining;
    if ((r & 3) == 0) {
      const uint16_t dst = vdc->dma_destination;
      const uint16_t src = vdc->dma_source;
      if (dst < kVramWords) {
        if (src < kVramWords) vdc->bus_latch = vdc->vram[src];
        vdc->vram[dst] = vdc->bus_latch;
        vdc_log_write(vdc, dst, vdc->bus_latch);
      }
      // Read again for each word, so a direction change takes effect in the middle of a transfer.
      // The addresses step even when the word was not stored.
      const uint16_t dcr = vdc->regs[kVdcDcr];
      vdc->dma_source = static_cast<uint16_t>(src + ((dcr & kVdcDcrSourceDown) ? -1 : 1));
      vdc->dma_destination = static_cast<uint16_t>(dst + ((dcr & kVdcDcrDestinationDown) ? -1 : 1));
      vdc->regs[kVdcSour] = vdc->dma_source;
      vdc->regs[kVdcDesr] = vdc->dma_destination;
      // The registers follow the transfer. A length of 2 reads back as 1, then 0, then $FFFF after
      // its last word.
      vdc->regs[kVdcLenr] = static_cast<uint16_t>(r / 4 - 1);
    }
    if (r == 0 && (vdc->regs[kVdcDcr] & kVdcDcrVramDoneIrq)) vdc_raise_status(vdc, kVdcStatusVramDma);
  }
}

// ---- Timing ----

void vdc_end_line(VdcState* vdc) {
  vdc->vertical_count--;
  vdc->display_line++;
  vdc->y_step_pending = 1;
  vdc->display_started = 0;
  // A loop, because a phase of zero lines must be passed over within the same line end. It stops
  // at VDS at the latest, which lasts at least two lines.
  while (vdc->vertical_count <= 0) {
    vdc->vertical_phase = (vdc->vertical_phase + 1) & 3;
    switch (vdc->vertical_phase) {
      case kVdcVds:
        vdc->vertical_count = vdc->vds + 2;
        break;
      case kVdcVdisplay:
        vdc->vertical_count = vdc->vdw + 1;
        vdc->display_line = 0;
        vdc->vblank_done = 0;
        break;
      case kVdcVcrPhase:
        vdc->vertical_count = vdc->vcr;  // 0 skips the phase
        break;
      default:
        // The length comes from the vsw latched earlier; the line below that reloads vsw takes
        // effect for later syncs. vdc_force_vsync loads first and so counts with the new value.
        vdc->vertical_count = vdc->vsw + 1;
        vdc->mwr_latched = vdc->regs[kVdcMwr];
        vdc->vds = vdc->regs[kVdcVsr] >> 8;
        vdc->vdw = vdc->regs[kVdcVdr] & 0x1FF;
        vdc->vcr = vdc->regs[kVdcVcr] & 0xFF;
        vdc->vsw = vdc->regs[kVdcVsr] & 0x1F;
        break;
    }
  }
  if ((vdc->regs[kVdcCr] & kVdcCrRasterIrq) && static_cast<int32_t>(vdc->regs[kVdcRcr]) - 64 == vdc->display_line) {
    vdc_raise_status(vdc, kVdcStatusRaster);
  }
}

void vdc_force_vsync(VdcState* vdc) {
  vdc->mwr_latched = vdc->regs[kVdcMwr];
  vdc->vds = vdc->regs[kVdcVsr] >> 8;
  vdc->vdw = vdc->regs[kVdcVdr] & 0x1FF;
  vdc->vcr = vdc->regs[kVdcVcr] & 0xFF;
  vdc->vsw = vdc->regs[kVdcVsr] & 0x1F;
  vdc->vertical_phase = kVdcVsw;
  // Drops the step owed by the last line end, so the sync itself does not move the background
  // down.
  vdc->y_step_pending = 0;
  vdc->vertical_count = vdc->vsw + 1;
}

void vdc_start_line(VdcState* vdc) {
  const int32_t c = vdc_cpp(vdc);
  vdc->line_start_position = vdc_position(vdc);
  vdc->window_start = kLineClocks;
  vdc->window_end = 0;
  vdc->hsw = vdc->regs[kVdcHsr] & 0x1F;
  vdc->hds = (vdc->regs[kVdcHsr] >> 8) & 0x7F;
  vdc->hdw = vdc->regs[kVdcHdr] & 0x7F;
  vdc->hde = (vdc->regs[kVdcHdr] >> 8) & 0x7F;
  vdc->line_event = kVdcEventNone;
  vdc->event_countdown = -1;
  // f: the dot, counted from the VCE line start, 8 dots before the display.
  const int32_t f = vdc->horizontal_count + vdc->hds * 8 + vdc->line_dots;
  // The display would start too far past the line end, so the line gets no event and its window
  // stays empty.
  if ((f - 16) * c >= kLineClocks) return;
  int32_t event;
  int32_t dot;
  if (vdc->vertical_phase == kVdcVdisplay) {
    // With 32 sync dots, hds 2 and hdw 31 from dot 0, f is 48: the window opens at dot 40 and
    // lasts 272 dots, and Y is latched at dot 20.
    vdc->window_start = (f - 8) * c;
    const int32_t end = vdc->window_start + (vdc->hdw + 3) * 8 * c;
    vdc->window_end = end < kLineClocks ? end : kLineClocks;
    event = kVdcEventLatchY;
    dot = f - 28;
  } else {
    event = kVdcEventBlanking;
    dot = f - 18;
  }
  vdc->line_event = event;
  // If the event's dot has already passed, it runs at once rather than being lost.
  if (dot > vdc->line_dots) {
    vdc->event_countdown = dot - vdc->line_dots;
  } else {
    vdc_line_event(vdc);
  }
}

static void vdc_latch_y(VdcState* vdc) {
  vdc->line_event = kVdcEventLatchX;
  vdc->event_countdown = 2;
  vdc->y_latch_position = vdc_position(vdc);
  if (vdc->display_line == 0) {
    vdc->bg_y_counter = vdc->regs[kVdcByr];
  } else if (vdc->byr_written) {
    vdc->bg_y_counter = vdc->regs[kVdcByr] + 1;
    vdc->byr_written = 0;
  } else if (vdc->y_step_pending) {
    vdc->bg_y_counter++;
  }
  vdc->bg_y = vdc->bg_y_counter;
  vdc->y_step_pending = 0;
}

static void vdc_blanking_check(VdcState* vdc) {
  vdc->line_event = kVdcEventNone;
  vdc->event_countdown = -1;
  // Runs once per frame, on the first check outside the display phase; entering the display phase
  // arms it again.
  if (vdc->vertical_phase != kVdcVdisplay && !vdc->vblank_done) {
    vdc->vblank_done = 1;
    if (vdc->regs[kVdcCr] & kVdcCrVblankIrq) vdc_raise_status(vdc, kVdcStatusVblank);
    if (vdc->sat_dma_request || (vdc->regs[kVdcDcr] & kVdcDcrSatRepeat)) vdc_start_sat_dma(vdc);
  }
  if (vdc->overflow_pending) {
    vdc->overflow_pending = 0;
    if (vdc->regs[kVdcCr] & kVdcCrOverflowIrq) vdc_raise_status(vdc, kVdcStatusOverflow);
  }
}

static void vdc_event_end_line(VdcState* vdc) {
  vdc->line_event = kVdcEventNone;
  vdc->event_countdown = -1;
  // The line must end first, because that can change the vertical phase: sprites are chosen only
  // if the line that follows is still displayed.
  vdc_end_line(vdc);
  if (vdc->vertical_phase == kVdcVdisplay && !vdc->burst) vdc_eval_sprites(vdc);
}

void vdc_line_event(VdcState* vdc) {
  switch (vdc->line_event) {
    case kVdcEventLatchY:
      vdc_latch_y(vdc);
      break;
    case kVdcEventLatchX:
      // A displayed line runs Y latch, X latch two dots later, then this check after six more. The
      // end-of-line event is set separately by the display phase.
      vdc->line_event = kVdcEventBlanking;
      vdc->event_countdown = 6;
      vdc->bg_x = vdc->regs[kVdcBxr];
      vdc->x_latch_position = vdc_position(vdc);
      break;
    case kVdcEventBlanking:
      vdc_blanking_check(vdc);
      break;
    case kVdcEventEndLine:
      vdc_event_end_line(vdc);
      break;
    default:
      break;
  }
}

uint16_t vdc_next_pixel(VdcState* vdc) {
  vdc_dma_step(vdc);
  vdc->line_dots++;
  if (--vdc->horizontal_count <= 0) {
    vdc->horizontal_phase = (vdc->horizontal_phase + 1) & 3;
    switch (vdc->horizontal_phase) {
      case kVdcHds:
        vdc->output_index = 0;
        vdc->horizontal_count = vdc->hds * 8 + 8;
        // Background and sprite enables are taken here once per line, so a later CR write waits
        // for the next line. In burst they stay as the frame start left them.
        if (!vdc->burst) vdc->cr_latched = vdc->regs[kVdcCr] & 0x1FFF;
        break;
      case kVdcHdisplay:
        // Replaces any event still waiting, since there is room for only one.
        vdc->line_event = kVdcEventEndLine;
        vdc->display_started = 1;
        vdc->horizontal_count = vdc->hdw * 8 + 8;
        // Ends the line before the display phase is over: hdw 31 gives 256 dots and a count of
        // 242, one of which is taken in this same step. An hdw of 0 gives -6, so the line ends at
        // once.
        vdc->event_countdown = vdc->hdw * 8 - 6;
        if (vdc->event_countdown <= 0) vdc_event_end_line(vdc);
        if (vdc->line_active) vdc_record_line(vdc);
        break;
      case kVdcHde:
        vdc->horizontal_count = vdc->hde * 8 + 8;
        break;
      default:
        // Must be set before vdc_start_line, which works out the event dots from this count. It
        // uses the hsw latched earlier, as that call reloads it from HSR.
        vdc->horizontal_count = vdc->hsw * 8 + 8;
        vdc_start_line(vdc);
        break;
    }
  }
  if (vdc->event_countdown > 0 && --vdc->event_countdown == 0) vdc_line_event(vdc);
  return vdc_output_pixel(vdc);
}

void vdc_vce_line_end(VdcState* vdc, int32_t lines_263) {
  vdc->raster_line++;
  vdc->line_dots = 0;
  vdc->y_latch_position = -1;
  vdc->x_latch_position = -1;
  vdc->bxr_early = 0;
  vdc->byr_low_position = -1;
  // The display phase began but its end-of-line event fell past the line end.
  if (vdc->display_started) vdc_end_line(vdc);
  if (vdc->raster_line >= (lines_263 ? 263 : 262)) {
    vdc->raster_line = 0;
    // Both enables off at the frame start puts the whole frame into burst, and turning one on
    // later has no effect on that until the next frame.
    const uint16_t enables = vdc->regs[kVdcCr] & (kVdcCrBackground | kVdcCrSprites);
    vdc->cr_latched = static_cast<uint16_t>((vdc->cr_latched & ~(kVdcCrBackground | kVdcCrSprites)) | enables);
    vdc->burst = enables == 0 ? 1 : 0;
  }
  vdc->line_active =
      (vdc->vertical_phase == kVdcVdisplay && vdc->raster_line >= 14 && vdc->raster_line <= 255) ? 1 : 0;
  // Horizontal sync is forced whatever phase the VDC had reached, so a line programmed too long or
  // too short is realigned here.
  vdc->horizontal_phase = kVdcHsw;
  vdc->horizontal_count = vdc_cpp(vdc) == 3 ? 32 : 24;
  vdc_start_line(vdc);
}
