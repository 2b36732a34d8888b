// A console with only its video blocks running: the VCE and VDC reset and
// wired as console_reset wires them, and an advance callback that moves a
// pending VRAM access and the video on in 3-clock chunks as the console does.
#pragma once
#include <cstdint>
#include <memory>

#include "console/console.h"
#include "console/vce.h"
#include "console/vdc.h"

inline void video_rig_advance(void* ctx, int32_t clocks) {
  Console* c = static_cast<Console*>(ctx);
  while (clocks > 0) {
    int32_t chunk = clocks < 3 ? clocks : 3;
    c->master_clock += static_cast<uint64_t>(chunk);
    vdc_access_step(&c->vdc, chunk);
    if (vce_run(&c->vce, &c->vdc, chunk)) c->frame_done = 1;
    clocks -= chunk;
  }
}

struct VideoRig {
  std::unique_ptr<Console> console{new Console{}};

  VideoRig() {
    vce_reset(&vce());
    vdc_reset(&vdc(), &vce(), console.get());
    console->cpu.ctx = console.get();
    console->cpu.advance = video_rig_advance;
  }
  VceState& vce() { return console->vce; }
  VdcState& vdc() { return console->vdc; }
  CpuState& cpu() { return console->cpu; }

  // Runs the video alone (no CPU access moves on); returns vce_run's result.
  int run(int64_t clocks, int32_t batch = kVceMaxBatch) {
    console->master_clock += static_cast<uint64_t>(clocks);
    return vce_run_batched(&vce(), &vdc(), clocks, batch);
  }
  // Runs until the VCE's line counter reaches `line` at position 0.
  void run_to_line(int32_t line) {
    do {
      run(kLineClocks - vce().line_clock);
    } while (vce().line != line);
  }
  void select(int reg) { vdc_write(&vdc(), 0, static_cast<uint8_t>(reg)); }
  void set_reg(int reg, uint16_t value) {
    select(reg);
    vdc_write(&vdc(), 2, static_cast<uint8_t>(value));
    vdc_write(&vdc(), 3, static_cast<uint8_t>(value >> 8));
  }
  void vce_control(uint8_t value) { vce_port_write(&vce(), 0, value); }
  bool irq1() const { return (console->cpu.irq_request & kIrq1) != 0; }
};
