// The ADPCM routines (ad_trans, ad_read, ad_play, ad_cplay, ad_stop,
// ad_stat) and the CD interrupt (irq_cd, irq_cd_2), which serves the drive
// and ADPCM causes and keeps a continuous play fed from the disc.
//
// Every block is one machine step at the card's own address; waits on the
// unit or the drive stay at their block, so interrupts and the hardware run
// between the polls as they would on the console.
#include "bios/adpcm_ops.h"
#include "bios/bios.h"
#include "bios/cd_ops.h"
#include "bios/cd_routines_internal.h"
#include "bios/irq.h"
#include "bios/routines.h"
#include "bios/work_ram.h"
#include "console/bus.h"
#include "console/console.h"
#include "console/cpu.h"
#include "console/io_map.h"

namespace {

// CD interface and ADPCM ports, through the I/O page at MPR0.

constexpr uint8_t kSignalBsy = 0x80;
constexpr uint8_t kSignalReq = 0x40;
constexpr uint8_t kPhaseMessageIn = 0xF8;
constexpr uint8_t kCauseHalf = 0x04;
constexpr uint8_t kCauseEnd = 0x08;
constexpr uint8_t kCause10 = 0x10;
constexpr uint8_t kCauseStatus = 0x20;
constexpr uint8_t kCauseDataIn = 0x40;
constexpr uint8_t kAck = 0x80;

constexpr uint16_t kRefillStatus = 0x227B;
constexpr uint16_t kCause10Value = 0x227E;
constexpr uint16_t kScsiSendPastWait = 0xE91C;
constexpr uint16_t kAdTransBlock = 0xF3BC;
constexpr uint16_t kAdTransWait = 0xF3E9;
constexpr uint16_t kAdReadByte = 0xF417;
constexpr uint16_t kAdCplayTrans = 0xF3AC;
constexpr uint8_t kOpRead6 = 0x08;
constexpr uint8_t kTma = 0x43;
constexpr uint8_t kTam = 0x53;
constexpr uint8_t kRts = 0x60;
constexpr uint8_t kMaxRate = 16;
constexpr uint8_t kCplayFirstSectors = 32;
constexpr uint8_t kRefillSectors = 16;

inline uint8_t load(Console* console, uint16_t logical) { return sbios_read_charged(console, logical); }
inline void store(Console* console, uint16_t logical, uint8_t value) { sbios_write_charged(console, logical, value); }

inline void bulk(Console* console) { console->sbios_table->bulk_cycles = 1; }

// TSB / TRB of n: A keeps n.
inline void set_bits(Console* console, uint16_t logical, uint8_t n) {
  console->cpu.a = n;
  sbios_tsb_trb(console, logical, 1);
}

inline void clear_bits(Console* console, uint16_t logical, uint8_t n) {
  console->cpu.a = n;
  sbios_tsb_trb(console, logical, 0);
}

inline void load_a(CpuState* cpu, uint8_t value) { sbios_cd_load_a(cpu, value); }

inline void cli(CpuState* cpu) { cpu->p = static_cast<uint8_t>(cpu->p & ~kFlagI); }

// Z set, N clear: what the dummy read of $180A leaves.
inline void z_set_n_clear(CpuState* cpu) { cpu->p = static_cast<uint8_t>((cpu->p & ~kFlagN) | kFlagZ); }

// ADC without decimal mode, carry in and out.
uint8_t add_with_carry(CpuState* cpu, uint8_t a, uint8_t m) {
  const int r = a + m + (cpu->p & kFlagC);
  sbios_cd_set_carry(cpu, r > 0xFF);
  const uint8_t result = static_cast<uint8_t>(r);
  cpu_set_nz(cpu, result);
  return result;
}

// SBC without decimal mode: carry set means no borrow.
uint8_t subtract_with_borrow(CpuState* cpu, uint8_t a, uint8_t m) {
  const int r = a - m - ((cpu->p & kFlagC) ? 0 : 1);
  sbios_cd_set_carry(cpu, r >= 0);
  const uint8_t result = static_cast<uint8_t>(r);
  cpu_set_nz(cpu, result);
  return result;
}

// The TMA/TAM stub in RAM: the opcode byte is rewritten, then run with the
// MPR bit it holds (fetched as the stub's operand, not a charged access), so
// the MPR touched is always one the stub names.
void run_mpr_stub(Console* console, uint8_t opcode) {
  CpuState* cpu = &console->cpu;
  store(console, kBiosMprStub, opcode);
  const uint8_t mask = cpu_read(cpu, kBiosMprStub + 1);
  if (opcode == kTam) {
    cpu_tam(cpu, mask);
  } else {
    cpu_tma(cpu, mask);
  }
}

// ad_trans at $E033 (e = 4, the jump-table slot) and ad_cplay's first load
// at $F3AC (e = 0).
void trans_start(Console* console, int32_t e) {
  CpuState* cpu = &console->cpu;
  sbios_bit(console, 3, kIoAdDma);
  if ((cpu->p & kFlagZ) == 0) {
    // A DMA still runs: nothing is touched.
    cpu->a = 4;
    cpu->p = static_cast<uint8_t>(cpu->p & ~(kFlagN | kFlagZ));
    sbios_spend(console, e + 25);
    sbios_rts(console);
    return;
  }
  store(console, kBiosCdBaseSelect, 0);
  sbios_cd_save_args(console);
  sbios_spend(console, e + 165);
  cpu->pc = kAdTransBlock;
}

// A store that stalled lets the CPU see the lines again after the stall.
void store_sampled(Console* console, uint16_t logical, uint8_t value) {
  CpuState* cpu = &console->cpu;
  const int32_t before = cpu->insn_cycles;
  cpu_write(cpu, logical, value);
  if (cpu->insn_cycles != before) {
    cpu->sbios_irq_sample = cpu->irq_request;
    cpu->sbios_irq_sampled = 1;
  }
}

// ad_read's pointer and count after a stored byte. Returns the extra cycles
// of the carry into the pointer's high byte and the count's borrow; A and Z
// from count low | high.
int32_t advance_pointer(Console* console, bool vram) {
  CpuState* cpu = &console->cpu;
  int32_t extra = 0;
  const uint8_t low = load(console, kBiosArgs + 2);
  if (vram) {
    // Alternates between the data port's low and high byte.
    store(console, kBiosArgs + 2, static_cast<uint8_t>(low ^ 1));
  } else {
    const uint8_t next = static_cast<uint8_t>(low + 1);
    store(console, kBiosArgs + 2, next);
    if (next == 0) {
      store(console, kBiosArgs + 3, static_cast<uint8_t>(load(console, kBiosArgs + 3) + 1));
      extra += 4;
    }
  }
  uint8_t count_low = load(console, kBiosArgs);
  uint8_t count_high = load(console, kBiosArgs + 1);
  if (count_low == 0) {
    count_high = static_cast<uint8_t>(count_high - 1);
    store(console, kBiosArgs + 1, count_high);
    extra += 4;
  }
  count_low = static_cast<uint8_t>(count_low - 1);
  store(console, kBiosArgs, count_low);
  load_a(cpu, static_cast<uint8_t>(count_low | count_high));
  return extra;
}

// The byte in A to the logical address $20FA/$20FB, through its MPR.
void store_read_byte(Console* console) {
  const uint8_t value = console->cpu.a;
  const uint8_t low = load(console, kBiosArgs + 2);
  const uint8_t high = load(console, kBiosArgs + 3);
  store(console, static_cast<uint16_t>(high << 8 | low), value);
}

// Maps the bank $20FE at the window of MPR n and starts the pointer there.
void read_bank_setup(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t n = load(console, kBiosArgs + 7);
  load_a(cpu, static_cast<uint8_t>(n * 32));
  store(console, kBiosArgs + 3, cpu->a);
  store(console, kBiosArgs + 2, 0);
  cpu->a = load(console, kBiosArgs + 6);
  run_mpr_stub(console, kTam);
  cpu->x = 0x20;
  cpu->y = 0;
  sbios_spend(console, 70);
  cpu->pc = 0xF4C1;
}

// REQ still up: the same block polls again; down: ACK dropped, on to next.
void wait_req_down(Console* console, uint16_t next) {
  sbios_bit(console, kSignalReq, kIoCdSignals);
  if ((console->cpu.p & kFlagZ) == 0) {
    sbios_spend(console, 12);
    return;
  }
  clear_bits(console, kIoCdIrqEnable, kAck);
  sbios_spend(console, 21);
  console->cpu.pc = next;
}

// A cause served: disabled in $1802, cleared in $20F2, I cleared so other
// interrupts can nest into the rest of the handler.
void serve_cause(Console* console, uint8_t cause) {
  clear_bits(console, kIoCdIrqEnable, cause);
  clear_bits(console, kBiosCdIrqCauses, cause);
  cli(&console->cpu);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared pieces

void sbios_spend_now(Console* console, int32_t total_cycles) {
  const int32_t rest = total_cycles - console->cpu.insn_cycles;
  if (rest > 0) cpu_charge_now(&console->cpu, rest);
}

int32_t sbios_adpcm_status(Console* console) {
  CpuState* cpu = &console->cpu;
  int32_t part = 31;
  if (load(console, kIoAdStatus) & 0x01) {
    cpu->x = 0x01;
  } else {
    cpu->x = static_cast<uint8_t>(load(console, kIoCdIrqFlags) & kCauseHalf);
    part += 5;
  }
  uint8_t a;
  if (load(console, kIoAdControl) & 0x20) {
    a = 0x20;
  } else {
    a = static_cast<uint8_t>(load(console, kIoAdStatus) & 0x08);
    part += 5;
  }
  load_a(cpu, a);
  return part;
}

void sbios_adpcm_program(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu->x = load(console, kAdPlayAddress);
  cpu->y = load(console, kAdPlayAddress + 1);
  store(console, kIoAdLatchLow, cpu->x);
  store(console, kIoAdLatchHigh, cpu->y);
  // Bit 3 with bit 2 clear: the read address becomes latch - 1, and the
  // dummy read below moves it onto the latch.
  set_bits(console, kIoAdControl, 0x08);
  load(console, kIoAdData);
  z_set_n_clear(cpu);
  clear_bits(console, kIoAdControl, 0x08);
  cpu->x = load(console, kAdPlayLength);
  cpu->y = load(console, kAdPlayLength + 1);
  store(console, kIoAdLatchLow, cpu->x);
  store(console, kIoAdLatchHigh, cpu->y);
  set_bits(console, kIoAdControl, 0x10);
  clear_bits(console, kIoAdControl, 0x10);
  load_a(cpu, load(console, kAdPlayRate));
  store(console, kIoAdRate, cpu->a);
}

void sbios_adpcm_update_counters(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t step = load(console, kAdStep);
  sbios_cd_set_carry(cpu, false);
  store(console, kAdNext + 2, add_with_carry(cpu, load(console, kAdNext + 2), step));
  store(console, kAdNext + 1, add_with_carry(cpu, load(console, kAdNext + 1), 0));
  store(console, kAdNext, add_with_carry(cpu, load(console, kAdNext), 0));
  sbios_cd_set_carry(cpu, true);
  const uint8_t r0 = subtract_with_borrow(cpu, load(console, kAdRemain), step);
  const uint8_t r1 = subtract_with_borrow(cpu, load(console, kAdRemain + 1), 0);
  const uint8_t r2 = subtract_with_borrow(cpu, load(console, kAdRemain + 2), 0);
  // The card lets the 24-bit remainder wrap when a stream is shorter than its
  // first 32-sector load, and then streams millions of sectors past its end;
  // a remainder that would go below zero ends at zero instead.
  const bool borrowed = !sbios_cd_carry(cpu);
  store(console, kAdRemain, borrowed ? 0 : r0);
  store(console, kAdRemain + 1, borrowed ? 0 : r1);
  store(console, kAdRemain + 2, borrowed ? 0 : r2);
}

void sbios_adpcm_clear_counters(Console* console) {
  for (uint16_t a = kAdStep; a <= kAdRemain + 2; ++a) store(console, a, 0);
}

// ---------------------------------------------------------------------------
// ad_trans: CD sectors into ADPCM RAM by the interface's DMA

void ad_trans(Console* console) { trans_start(console, 4); }

void ad_trans_f3bc(Console* console) {
  CpuState* cpu = &console->cpu;
  bulk(console);
  load_a(cpu, load(console, kBiosArgs + 7));
  const bool set_address = cpu->a == 0;
  if (set_address) {
    // The write address becomes $20FA/$20FB exactly (bits 1 and 0 together).
    cpu->x = load(console, kBiosArgs + 2);
    cpu->y = load(console, kBiosArgs + 3);
    cpu_charge_now(&console->cpu, 21);
    store(console, kIoAdLatchLow, cpu->x);
    store(console, kIoAdLatchHigh, cpu->y);
    cpu_charge_now(&console->cpu, 16);
    set_bits(console, kIoAdControl, 0x03);
    cpu_charge_now(&console->cpu, 2);
    clear_bits(console, kIoAdControl, 0x01);
    cpu_charge_now(&console->cpu, 6);
    clear_bits(console, kIoAdControl, 0x02);
  }
  sbios_cd_clear_command(console);
  store(console, kBiosScsiCommand, kOpRead6);
  sbios_cd_add_base(console);
  sbios_cd_copy_sector(console, 4, 1);
  load_a(cpu, load(console, kBiosArgs));
  store(console, kBiosScsiCommand + 4, cpu->a);
  sbios_spend(console, set_address ? 342 : 267);
  sbios_jsr(console, kScsiSend, 0xF3E4);
}

void ad_trans_f3e4(Console* console) {
  CpuState* cpu = &console->cpu;
  load_a(cpu, 2);
  cpu_charge_now(&console->cpu, 2);
  store(console, kIoAdDma, cpu->a);  // the drive's sectors now go to ADPCM RAM
  sbios_spend(console, 7);
  cpu->pc = kAdTransWait;
}

// One modelled instruction per step, each charged at once after its access,
// the lines sampled at its start.
void ad_trans_wait(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu->sbios_irq_sample = cpu->irq_request;
  cpu->sbios_irq_sampled = 1;
  switch (cpu->pc) {
    case 0xF3E9:  // TST #$04, $180C: a write still pending
      cpu_tst(cpu, 0x04, cpu_read(cpu, kIoAdStatus));
      cpu_charge_now(&console->cpu, 8);
      cpu->pc = 0xF3ED;
      return;
    case 0xF3ED:  // BNE $F3E9
      sbios_branch(console, 0xF3ED, (cpu->p & kFlagZ) == 0, 0xF3E9);
      return;
    case 0xF3EF:  // LDA $1803
      load_a(cpu, cpu_read(cpu, kIoCdIrqFlags));
      cpu_charge_now(&console->cpu, 5);
      cpu->pc = 0xF3F2;
      return;
    case 0xF3F2:  // AND #$20: the drive's status phase
      load_a(cpu, static_cast<uint8_t>(cpu->a & kCauseStatus));
      cpu_charge_now(&console->cpu, 2);
      cpu->pc = 0xF3F4;
      return;
    case 0xF3F4:  // BEQ $F3E9
      sbios_branch(console, 0xF3F4, (cpu->p & kFlagZ) != 0, 0xF3E9);
      return;
    case 0xF3F6:  // STZ $180B: the DMA stops
      store_sampled(console, kIoAdDma, 0);
      cpu_charge_now(&console->cpu, 5);
      cpu->pc = 0xF3F9;
      return;
    case 0xF3F9:  // JSR scsi_status
      sbios_jsr(console, kScsiStatus, 0xF3FC);
      cpu_charge_now(&console->cpu, 7);
      return;
    default:
      // Only a guest jump into the middle of an instruction gets here.
      cpu->sbios_irq_sampled = 0;
      sbios_missing_routine(console);
      return;
  }
}

void ad_trans_f3fc(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu_set_nz(cpu, cpu->a);
  sbios_cd_set_carry(cpu, true);
  sbios_spend(console, 11);
  if (cpu->a == 0) {
    sbios_rts(console);
  } else {
    sbios_jsr(console, kCdError, 0xF403);
  }
}

void ad_trans_f403(Console* console) {
  CpuState* cpu = &console->cpu;
  if (sbios_cd_carry(cpu)) {
    // cd_error gave up: its code goes back to the caller.
    sbios_spend(console, 11);
    sbios_rts(console);
    return;
  }
  sbios_cd_restore_args(console);
  cpu->a = load(console, kBiosCdSense);
  cpu_compare(cpu, cpu->a, 0x10);
  if (sbios_cd_carry(cpu)) {
    load_a(cpu, 1);
    store(console, kBiosCdBaseSelect, 1);  // the retry reads from base 1
  }
  sbios_spend(console, 160);
  cpu->pc = kAdTransBlock;
}

// ---------------------------------------------------------------------------
// ad_read: ADPCM RAM into memory, MPR banks or video RAM

void ad_read(Console* console) {
  CpuState* cpu = &console->cpu;
  const int32_t s = sbios_adpcm_status(console);
  if (cpu->a != 0) {
    // Busy: the whole routine again at the next step, its slot charged again.
    sbios_spend(console, s + 11);
    cpu->pc = 0xE036;
    return;
  }
  cpu->x = load(console, kBiosArgs + 4);
  cpu->y = load(console, kBiosArgs + 5);
  store(console, kIoAdLatchLow, cpu->x);
  store(console, kIoAdLatchHigh, cpu->y);
  set_bits(console, kIoAdControl, 0x08);
  load(console, kIoAdData);  // starts the fetch; the byte is not kept
  z_set_n_clear(cpu);
  clear_bits(console, kIoAdControl, 0x08);
  sbios_spend(console, s + 124);
  sbios_jsr(console, kAdReadByte, 0xF431);
}

void ad_read_byte(Console* console) {
  CpuState* cpu = &console->cpu;
  load_a(cpu, load(console, kIoAdStatus));
  if (cpu->a & 0x80) {
    // The fetch is not done yet.
    sbios_spend(console, 9);
    return;
  }
  load_a(cpu, load(console, kIoAdData));
  sbios_spend(console, 19);
  sbios_rts(console);
}

void ad_read_f431(Console* console) {
  CpuState* cpu = &console->cpu;
  // The byte just fetched lies before the start address: dropped.
  const uint8_t dest = load(console, kBiosArgs + 7);
  if (dest == 0) {
    sbios_spend(console, 8);
    cpu->pc = 0xF43C;
    return;
  }
  if (dest == 0xFF) {
    load_a(cpu, 0);
    store(console, kBiosVdcSelect, 0);
    store(console, kIoVdcSelect, 0);
    sbios_cd_vram_address(console);
    store(console, kBiosArgs + 2, 0x02);
    store(console, kBiosArgs + 3, 0x00);
    load_a(cpu, 2);
    store(console, kBiosVdcSelect, 2);
    store(console, kIoVdcSelect, 2);
    sbios_spend(console, 80);
    cpu->pc = 0xF467;
    return;
  }
  if (dest >= 7) {
    load_a(cpu, kCdBadRequest);
    sbios_spend(console, 30);
    sbios_rts(console);
    return;
  }
  store(console, kBiosMprStub + 1, static_cast<uint8_t>(1u << dest));
  store(console, kBiosMprStub, kTma);
  store(console, kBiosMprStub + 2, kRts);
  cpu_tma(cpu, cpu_read(cpu, kBiosMprStub + 1));  // the stub run: A = MPR n
  store(console, kBiosCdBankSave, cpu->a);
  store(console, kBiosArgs + 6, load(console, kBiosArgs + 2));
  read_bank_setup(console);
}

void ad_read_f43c(Console* console) {
  sbios_spend(console, 8);
  sbios_jsr(console, kAdReadByte, 0xF43E);
}

void ad_read_f43e(Console* console) {
  CpuState* cpu = &console->cpu;
  bulk(console);
  store_read_byte(console);
  const int32_t d = advance_pointer(console, false);
  if (cpu->a != 0) {
    sbios_spend(console, d + 43);
    cpu->pc = 0xF43C;
    return;
  }
  load_a(cpu, 0);
  sbios_spend(console, d + 50);
  sbios_rts(console);
}

void ad_read_f467(Console* console) {
  sbios_spend(console, 8);
  sbios_jsr(console, kAdReadByte, 0xF469);
}

void ad_read_f469(Console* console) {
  CpuState* cpu = &console->cpu;
  bulk(console);
  store_read_byte(console);
  const int32_t d = advance_pointer(console, true);
  if (cpu->a != 0) {
    sbios_spend(console, d + 45);
    cpu->pc = 0xF467;
    return;
  }
  store(console, kBiosCdVramFlag, 0);
  load_a(cpu, 0);
  sbios_spend(console, d + 57);
  sbios_rts(console);
}

void ad_read_f4c1(Console* console) {
  sbios_spend(console, 7);
  sbios_jsr(console, kAdReadByte, 0xF4C4);
}

void ad_read_f4c4(Console* console) {
  CpuState* cpu = &console->cpu;
  bulk(console);
  store_read_byte(console);
  const int32_t d = advance_pointer(console, false);
  if (cpu->a != 0) {
    // Y and X count the 8 KiB of the mapped bank.
    cpu->y = static_cast<uint8_t>(cpu->y - 1);
    if (cpu->y == 0) {
      cpu->x = static_cast<uint8_t>(cpu->x - 1);
      if (cpu->x == 0) {
        store(console, kBiosArgs + 6, static_cast<uint8_t>(load(console, kBiosArgs + 6) + 1));
        read_bank_setup(console);
        return;
      }
    }
    sbios_spend(console, d + 43);
    cpu->pc = 0xF4C1;
    return;
  }
  cpu->a = load(console, kBiosCdBankSave);
  run_mpr_stub(console, kTam);  // the game's bank back
  load_a(cpu, 0);
  sbios_spend(console, d + 80);
  sbios_rts(console);
}

// ---------------------------------------------------------------------------
// ad_play, ad_cplay, ad_stop, ad_stat

void ad_play(Console* console) {
  CpuState* cpu = &console->cpu;
  const int32_t s = sbios_adpcm_status(console);
  if (cpu->a != 0) {
    sbios_spend(console, s + 22);
    sbios_rts(console);
    return;
  }
  const uint8_t mode = load(console, kBiosArgs + 6);
  store(console, kAdRepeat, static_cast<uint8_t>(mode & 0x80));
  if ((mode & 0x7F) == 0) {
    store(console, kAdPlayAddress, load(console, kBiosArgs + 2));
    store(console, kAdPlayAddress + 1, load(console, kBiosArgs + 3));
    store(console, kAdPlayLength, load(console, kBiosArgs));
    store(console, kAdPlayLength + 1, load(console, kBiosArgs + 1));
    cpu->a = load(console, kBiosArgs + 7);
    cpu_compare(cpu, cpu->a, kMaxRate);
    if (sbios_cd_carry(cpu)) {
      // A bad rate comes back in A; the play values are already kept.
      sbios_spend(console, 120);
      sbios_rts(console);
      return;
    }
    store(console, kAdPlayRate, cpu->a);
    sbios_adpcm_program(console);
  }
  set_bits(console, kIoCdIrqEnable, kCauseEnd);
  load_a(cpu, 0x60);
  store(console, kIoAdControl, cpu->a);  // play, stop at the end of the length
  load_a(cpu, 0);
  sbios_spend(console, 330);
  sbios_rts(console);
}

void ad_cplay(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu_charge_now(&console->cpu, 11);
  const int32_t s = sbios_adpcm_status(console);
  if (cpu->a != 0) {
    sbios_spend(console, s + 22);
    sbios_rts(console);
    return;
  }
  bulk(console);
  for (int i = 0; i < 3; ++i) {
    store(console, static_cast<uint16_t>(kAdRemain + i), load(console, static_cast<uint16_t>(kBiosArgs + i)));
  }
  // The first sector plus base 0, big-endian.
  sbios_cd_set_carry(cpu, false);
  for (int i = 2; i >= 0; --i) {
    const uint8_t sum = add_with_carry(cpu, load(console, static_cast<uint16_t>(kBiosArgs + 4 + i)),
                                       load(console, static_cast<uint16_t>(kBiosCdBases + i)));
    store(console, static_cast<uint16_t>(kAdNext + i), sum);
  }
  sbios_spend_now(console, s + 93);
  store(console, kIoAdControl, 0x80);  // reset the unit
  store(console, kIoAdControl, 0x00);
  store(console, kIoAdDma, 0x00);
  sbios_spend_now(console, s + 110);
  clear_bits(console, kIoCdIrqEnable, 0x6F);
  store(console, kIoAdRate, 0);
  cpu->a = load(console, kBiosArgs + 7);
  cpu_compare(cpu, cpu->a, kMaxRate);
  if (sbios_cd_carry(cpu)) {
    sbios_spend(console, s + 146);
    sbios_rts(console);
    return;
  }
  sbios_spend_now(console, s + 137);
  store(console, kIoAdRate, cpu->a);
  // The first load: 32 sectors to ADPCM address 0, whatever the length.
  store(console, kBiosArgs, kCplayFirstSectors);
  load_a(cpu, 0);
  store(console, kBiosArgs + 7, 0);
  store(console, kBiosArgs + 2, 0);
  store(console, kBiosArgs + 3, 0);
  sbios_spend(console, s + 169);
  sbios_jsr(console, kAdCplayTrans, 0xF680);
}

void ad_cplay_f3ac(Console* console) { trans_start(console, 0); }

void ad_cplay_f680(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu_set_nz(cpu, cpu->a);
  sbios_cd_set_carry(cpu, true);
  if (cpu->a != 0) {
    sbios_spend(console, 13);
    sbios_rts(console);
    return;
  }
  bulk(console);
  store(console, kAdStep, kCplayFirstSectors);
  sbios_adpcm_update_counters(console);
  sbios_spend_now(console, 110);
  // Length $FFFF: the whole RAM ahead of the decoder.
  store(console, kIoAdLatchLow, 0xFF);
  store(console, kIoAdLatchHigh, 0xFF);
  sbios_spend_now(console, 129);
  set_bits(console, kIoAdControl, 0x10);
  sbios_spend_now(console, 138);
  clear_bits(console, kIoAdControl, 0x10);
  store(console, kAdRepeat, 0);
  sbios_spend_now(console, 159);
  set_bits(console, kIoCdIrqEnable, kCauseHalf | kCauseEnd);
  sbios_spend_now(console, 168);
  load_a(cpu, 0x60);
  store(console, kIoAdControl, cpu->a);
  load_a(cpu, 0);
  sbios_spend(console, 182);
  sbios_rts(console);
}

void ad_stop(Console* console) {
  bulk(console);
  sbios_spend_now(console, 6);
  clear_bits(console, kIoCdIrqEnable, kCauseHalf | kCauseEnd);
  sbios_spend_now(console, 15);
  clear_bits(console, kIoAdControl, 0x60);
  store(console, kAdRepeat, 0);
  sbios_adpcm_clear_counters(console);
  sbios_spend(console, 54);
  sbios_rts(console);
}

void ad_stat(Console* console) {
  const int32_t s = sbios_adpcm_status(console);
  sbios_spend(console, s + 4);
  sbios_rts(console);
}

// ---------------------------------------------------------------------------
// The CD interrupt. Causes are collected into $20F2 and served in order:
// ADPCM half (refill), transfer done, status with its message phase, $10,
// ADPCM end with the repeat.

void irq_cd(Console* console) {
  CpuState* cpu = &console->cpu;
  if (load(console, kBiosIrqFlags) & 0x01) {
    // The game's own handler takes over; nothing is pushed.
    sbios_spend(console, 15);
    cpu->pc = sbios_read_word(console, kBiosUserVectors);
    return;
  }
  sbios_push_axy(console);
  sbios_spend(console, 23);
  sbios_jsr(console, 0xE75B, 0xE757);
}

void irq_cd_e757(Console* console) {
  sbios_pull_axy_rti(console);
  sbios_spend(console, 19);
}

void irq_cd_e75b(Console* console) {
  CpuState* cpu = &console->cpu;
  uint8_t causes = static_cast<uint8_t>(load(console, kIoCdIrqEnable) & load(console, kIoCdIrqFlags));
  causes = static_cast<uint8_t>(causes | load(console, kBiosCdIrqCauses));
  store(console, kBiosCdIrqCauses, causes);
  load_a(cpu, causes);
  if (causes & kCauseHalf) {
    serve_cause(console, kCauseHalf);
    sbios_spend(console, 50);
    cpu->pc = 0xE772;
    return;
  }
  sbios_spend(console, 30);
  cpu->pc = 0xE7CC;
}

void irq_cd_e772(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t r0 = load(console, kAdRemain);
  const uint8_t r1 = load(console, kAdRemain + 1);
  const uint8_t r2 = load(console, kAdRemain + 2);
  if ((r0 | r1 | r2) == 0) {
    sbios_spend(console, 25);
    cpu->pc = 0xE7CC;
    return;
  }
  if (load(console, kIoCdSignals) & kSignalBsy) {
    // The drive is busy with something else: the stream ends here.
    store(console, kAdRefillBusy, 0);
    sbios_adpcm_clear_counters(console);
    sbios_spend(console, 70);
    cpu->pc = 0xE7CC;
    return;
  }
  sbios_cd_clear_command(console);
  store(console, kBiosScsiCommand, kOpRead6);
  for (int i = 0; i < 3; ++i) {
    store(console, static_cast<uint16_t>(kBiosScsiCommand + 1 + i), load(console, static_cast<uint16_t>(kAdNext + i)));
  }
  cpu->x = (r1 == 0 && r2 == 0 && r0 < kRefillSectors) ? r0 : kRefillSectors;
  store(console, kAdStep, cpu->x);
  store(console, kBiosScsiCommand + 4, cpu->x);
  store(console, kAdRefillBusy, 1);
  sbios_spend(console, 200);
  sbios_jsr(console, kScsiSendPastWait, 0xE7C7);
}

void irq_cd_e7c7(Console* console) {
  set_bits(console, kIoCdIrqEnable, kCauseStatus | kCauseDataIn);
  sbios_spend(console, 9);
  console->cpu.pc = 0xE7CC;
}

void irq_cd_e7cc(Console* console) {
  CpuState* cpu = &console->cpu;
  if (load(console, kBiosCdIrqCauses) & kCauseDataIn) {
    serve_cause(console, kCauseDataIn);
    load_a(cpu, 2);
    store(console, kIoAdDma, cpu->a);  // the refill's data goes to ADPCM RAM
    sbios_spend(console, 40);
  } else {
    sbios_spend(console, 8);
  }
  cpu->pc = 0xE7DE;
}

void irq_cd_e7de(Console* console) {
  CpuState* cpu = &console->cpu;
  if (load(console, kBiosCdIrqCauses) & kCauseStatus) {
    serve_cause(console, kCauseStatus);
    sbios_spend(console, 30);
    cpu->pc = 0xE7EB;
    return;
  }
  sbios_spend(console, 8);
  cpu->pc = 0xE846;
}

void irq_cd_e7eb(Console* console) {
  CpuState* cpu = &console->cpu;
  if (load(console, kAdRefillBusy) != 0) store(console, kIoAdDma, 0);
  load_a(cpu, load(console, kIoCdData));
  store(console, kRefillStatus, cpu->a);
  if (cpu->a != 0) {
    // A refill that failed ends the stream.
    store(console, kAdRefillBusy, 0);
    sbios_adpcm_clear_counters(console);
  }
  set_bits(console, kIoCdIrqEnable, kAck);
  sbios_spend(console, 50);
  cpu->pc = 0xE806;
}

void irq_cd_e806(Console* console) { wait_req_down(console, 0xE811); }

void irq_cd_2(Console* console) {
  CpuState* cpu = &console->cpu;
  load_a(cpu, load(console, kIoCdSignals));
  if ((cpu->a & kPhaseMessageIn) != kPhaseMessageIn) {
    sbios_spend(console, 13);
    return;
  }
  load(console, kIoCdData);  // the message byte
  set_bits(console, kIoCdIrqEnable, kAck);
  sbios_spend(console, 34);
  cpu->pc = 0xE822;
}

void irq_cd_2_e822(Console* console) { wait_req_down(console, 0xE82D); }

void irq_cd_2_e82d(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_bit(console, kSignalBsy, kIoCdSignals);
  if ((cpu->p & kFlagZ) == 0) {
    sbios_spend(console, 12);
    return;
  }
  if (load(console, kAdRefillBusy) != 0) {
    // The refill is in: the counters move on and the next half asks again.
    store(console, kAdRefillBusy, 0);
    sbios_adpcm_update_counters(console);
    store(console, kAdStep, 0);
    set_bits(console, kIoCdIrqEnable, kCauseHalf);
    sbios_spend(console, 140);
  } else {
    sbios_spend(console, 20);
  }
  cpu->pc = 0xE846;
}

void irq_cd_2_e846(Console* console) {
  CpuState* cpu = &console->cpu;
  if (load(console, kBiosCdIrqCauses) & kCause10) {
    serve_cause(console, kCause10);
    store(console, kCause10Value, load(console, kIoCdSaveUnlock));
    sbios_cd_set_carry(cpu, false);
    set_bits(console, kIoCdIrqEnable, kCause10);
    sbios_spend(console, 60);
  } else {
    sbios_spend(console, 8);
  }
  cpu->pc = 0xE85B;
}

void irq_cd_2_e85b(Console* console) {
  CpuState* cpu = &console->cpu;
  if ((load(console, kBiosCdIrqCauses) & kCauseEnd) == 0) {
    sbios_spend(console, 15);
    sbios_rts(console);
    return;
  }
  clear_bits(console, kIoCdIrqEnable, kCauseHalf | kCauseEnd);
  clear_bits(console, kBiosCdIrqCauses, kCauseEnd);
  clear_bits(console, kIoAdControl, 0x60);  // playback stops
  sbios_adpcm_clear_counters(console);
  cli(cpu);
  sbios_spend(console, 71);
  cpu->pc = 0xE870;
}

void irq_cd_2_e870(Console* console) {
  CpuState* cpu = &console->cpu;
  if (load(console, kAdRepeat) == 0) {
    sbios_spend(console, 16);
    sbios_rts(console);
    return;
  }
  sbios_spend(console, 7);
  cpu->pc = 0xE875;
}

void irq_cd_2_e875(Console* console) {
  if (load(console, kIoAdStatus) & 0x08) {
    // Still decoding its last samples.
    sbios_spend(console, 11);
    return;
  }
  sbios_adpcm_program(console);
  sbios_spend(console, 175);
  sbios_rts(console);
}
