// A console with only its video blocks running: the VCE and VDC reset and
// wired as console_reset wires them, and an advance callback that moves a
// pending VRAM access and the video on in 3-clock chunks as the console does.
#pragma once
#include <cstdint>
#include <memory>

#include "console/console.h"
#include "console/vce.h"
#include "console/vdc.h"

struct VideoRigCore {
  Console console;
  int32_t batch;  // largest run of dots the VCE asks for
};

inline int video_rig_run(VideoRigCore* core, int64_t clocks) {
  Console* c = &core->console;
  c->master_clock += static_cast<uint64_t>(clocks);
  int ended = vce_run_batched(&c->vce, &c->vdc, clocks, core->batch);
  if (ended) c->frame_done = 1;
  return ended;
}

inline void video_rig_advance(void* ctx, int32_t clocks) {
  VideoRigCore* core = static_cast<VideoRigCore*>(ctx);
  while (clocks > 0) {
    int32_t chunk = clocks < 3 ? clocks : 3;
    vdc_access_step(&core->console.vdc, chunk);
    video_rig_run(core, chunk);
    clocks -= chunk;
  }
}

struct VideoRig {
  std::unique_ptr<VideoRigCore> core{new VideoRigCore{}};
  Console* console = &core->console;

  VideoRig() {
    core->batch = kVceMaxBatch;
    vce_reset(&vce());
    vdc_reset(&vdc(), &vce(), console);
    console->cpu.ctx = core.get();
    console->cpu.advance = video_rig_advance;
  }
  VceState& vce() { return console->vce; }
  VdcState& vdc() { return console->vdc; }
  CpuState& cpu() { return console->cpu; }
  void set_batch(int32_t batch) { core->batch = batch; }

  // Runs the video alone (no CPU access moves on); returns vce_run's result.
  int run(int64_t clocks) { return video_rig_run(core.get(), clocks); }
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
  // Display timing as a game sets it: a 256-dot display, 240 lines, and a
  // vertical sequence longer than the frame, so the VCE's forced sync leads.
  void typical_timing() {
    set_reg(kVdcHsr, 0x0202);
    set_reg(kVdcHdr, 0x041F);
    set_reg(kVdcVsr, 0x0F02);
    set_reg(kVdcVdr, 0x00EF);
    set_reg(kVdcVcr, 0x0004);
  }
  void vce_control(uint8_t value) { vce_port_write(&vce(), 0, value); }
  bool irq1() const { return (console->cpu.irq_request & kIrq1) != 0; }
};
