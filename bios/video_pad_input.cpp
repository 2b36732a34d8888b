// The System Card's joypad reader with its soft reset, and its small
// utilities: version, interrupt vectors, BCD conversion and random numbers.
#include "bios/bios.h"
#include "bios/routines.h"
#include "bios/video_pad.h"
#include "bios/video_pad_ops.h"
#include "bios/work_ram.h"
#include "console/console.h"
#include "console/cpu.h"
#include "console/io_map.h"

namespace {

// Runs the joypad and utility calls directly on the emulated CPU state: arguments arrive in A, X
// and Y, and results go back in registers, flags and work RAM. The ex_ routines spend a cycle
// total and then call sbios_rts. ex_joysns leaves out that return after a soft reset, because
// sbios_read_pads has already set PC. Values pushed on the guest stack remain in its memory below
// S after they are pulled.
constexpr uint8_t kSoftResetPressed = 0x04;  // SELECT newly pressed
constexpr uint8_t kSoftResetHeld = 0x0C;     // exactly SELECT and RUN held

// The card's settle delay after a pad-port write: PHA/PLA of the value.
void stack_delay(Console* console, uint8_t value) {
  // S itself does not move; the byte lands in the free slot that a push would use.
  const uint16_t top = static_cast<uint16_t>(kStackPage + console->cpu.s);
  sbios_write_charged(console, top, value);
  sbios_read_charged(console, top);
}

}  // namespace

int sbios_read_pads(Console* console) {
  CpuState* cpu = &console->cpu;
  // Every access of the reader is charged, whatever mode the caller is in.
  const uint32_t caller_bulk = console->sbios_table->bulk_cycles;
  // Both exits put the caller's value back, and a new return path must do the same.
  console->sbios_table->bulk_cycles = 0;

  // SEL high, then a clear pulse: the chain restarts at pad 0.
  sbios_write_charged(console, kIoJoypad, 1);
  sbios_write_charged(console, kIoJoypad, 3);
  for (uint8_t i = 0; i < 5; ++i) {
    const uint16_t held = static_cast<uint16_t>(kBiosPadHeld + i);
    const uint16_t previous = static_cast<uint16_t>(kBiosPadPrevious + i);
    sbios_write_charged(console, kIoJoypad, 1);
    stack_delay(console, 1);
    // The old held byte must be saved first, because the next step reuses held as scratch for the
    // first nibble.
    sbios_write_charged(console, previous, sbios_read_charged(console, held));
    sbios_write_charged(console, held, static_cast<uint8_t>(sbios_read_charged(console, kIoJoypad) << 4));
    sbios_write_charged(console, kIoJoypad, 0);
    stack_delay(console, 0);
    const uint8_t buttons = static_cast<uint8_t>(sbios_read_charged(console, kIoJoypad) & 0x0F);
    // The port reads 0 for a pressed button, so the joined nibbles are inverted to make 1 mean
    // pressed. The first read, with SEL high, supplies bits 4-7 and the second bits 0-3.
    const uint8_t now = static_cast<uint8_t>(~(sbios_read_charged(console, held) | buttons));
    sbios_write_charged(console, held, now);
    const uint8_t before = sbios_read_charged(console, previous);
    // Keeps bits that are set now and were clear before. With RUN already down, before = $08 and
    // now = $0C give $04; a button that stays down reports 0.
    sbios_write_charged(console, static_cast<uint16_t>(kBiosPadPressed + i), static_cast<uint8_t>(now & (now ^ before)));
    cpu->y = i;
  }

  const uint8_t mask = sbios_read_charged(console, kBiosPadMask);
  // A must end as the last byte loaded, which is the mask itself when bits 0-4 are all clear.
  uint8_t last = mask;
  for (uint8_t j = 0; j < 5; ++j) {
    if (!(mask & (1u << j))) continue;
    last = sbios_read_charged(console, static_cast<uint16_t>(kBiosPadPressed + j));
    // The whole byte is compared, so another button cancels the reset. Pressing SELECT and RUN in
    // the same read gives $0C here and does not reset either.
    if (last != kSoftResetPressed) continue;
    last = sbios_read_charged(console, static_cast<uint16_t>(kBiosPadHeld + j));
    if (last != kSoftResetHeld) continue;
    // Soft reset: the sound driver stops and the game restarts at its vector;
    // the caller's return address stays on the stack, as on the card.
    cpu->a = 0x80;
    cpu_set_nz(cpu, 0x80);
    sbios_write_charged(console, kBiosPsgStatus, 0x80);
    cpu->y = j;
    cpu->pc = sbios_read_word(console, kBiosSoftResetVector);
    console->sbios_table->bulk_cycles = caller_bulk;
    return 1;
  }
  cpu->a = last;
  cpu->y = 5;
  // These are the flags of comparing Y = 5 with 5, the end of the pad loop.
  cpu->p = static_cast<uint8_t>((cpu->p & ~kFlagN) | kFlagC | kFlagZ);
  console->sbios_table->bulk_cycles = caller_bulk;
  return 0;
}

void ex_joysns(Console* console) {
  const int reset = sbios_read_pads(console);
  sbios_spend(console, 700);
  // sbios_rts would replace the soft-reset PC with the caller's return address.
  if (!reset) sbios_rts(console);
}

void ex_getver(Console* console) {
  CpuState* cpu = &console->cpu;
  // N and Z match the last load, Y = 1; A and C keep their entry values.
  cpu->p = static_cast<uint8_t>(cpu->p & ~(kFlagN | kFlagZ));
  cpu->x = 2;
  cpu->y = 1;
  sbios_spend(console, 21);
  sbios_rts(console);
}

void ex_setvec(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu_push(cpu, static_cast<uint8_t>(cpu->p | kFlagB));
  cpu->p = static_cast<uint8_t>(cpu->p | kFlagI);
  int32_t total;
  // A selects the vector, X is its low byte and Y its high byte. Number 6 is apart from the table,
  // and this path leaves X unchanged.
  if (cpu->a == 6) {
    sbios_write_charged(console, kBiosSoftResetVector, cpu->x);
    sbios_write_charged(console, kBiosSoftResetVector + 1, cpu->y);
    total = 38;
  } else {
    // No range check, as on the card: the offset wraps inside $2200-$22FF
    // (work RAM), and the pushed registers stay below S.
    cpu_push(cpu, cpu->a);
    cpu_push(cpu, cpu->y);
    cpu_push(cpu, cpu->x);
    cpu->x = cpu_pull(cpu);
    cpu->y = cpu_pull(cpu);
    cpu->a = cpu_pull(cpu);
    // Two bytes per vector: A = 2 gives offset 4, so X goes to $2204, Y to $2205, and X returns as
    // 5. A = $82 wraps to the same offset.
    const uint8_t offset = static_cast<uint8_t>(cpu->a * 2);
    sbios_write_charged(console, static_cast<uint16_t>(kBiosUserVectors + offset), cpu->x);
    sbios_write_charged(console, static_cast<uint16_t>(kBiosUserVectors + 1 + offset), cpu->y);
    cpu->x = static_cast<uint8_t>(offset + 1);
    total = 63;
  }
  cpu->p = static_cast<uint8_t>(cpu_pull(cpu) & ~kFlagB);
  sbios_spend(console, total);
  sbios_rts(console);
}

void ex_binbcd(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t n = cpu->a;
  if (n >= 100) {
    // A stays as it was, and C set tells the caller that the value was refused.
    sbios_vp_compare(cpu, n, 100);
    sbios_spend(console, 17);
    sbios_rts(console);
    return;
  }
  cpu_push(cpu, cpu->x);
  const uint8_t tens = static_cast<uint8_t>(n / 10);
  const uint8_t units = static_cast<uint8_t>(n % 10);
  sbios_write_charged(console, kBiosZpScratch, units);
  // For 42, tens = 4 and units = 2 give 4 * 16 + 2 = $42, at a cost of 4 * 8 + 55 = 87 cycles.
  cpu->a = static_cast<uint8_t>(tens * 16 + units);
  cpu->x = cpu_pull(cpu);
  // Restoring X is the last step to set N and Z, so they describe X and not the BCD result.
  cpu_set_nz(cpu, cpu->x);
  cpu->p = static_cast<uint8_t>(cpu->p & ~kFlagC);
  sbios_spend(console, tens * 8 + 55);
  sbios_rts(console);
}

void ex_bcdbin(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu_push(cpu, cpu->x);
  const uint8_t high = static_cast<uint8_t>(cpu->a >> 4);
  const uint8_t low = static_cast<uint8_t>(cpu->a & 0x0F);
  bool valid = false;
  if (high <= 9) {
    // $42 stores 40 here and then adds 2 to give 42. A bad low digit still leaves this product in
    // scratch, while a bad high digit leaves scratch alone; A is unchanged in both cases.
    sbios_write_charged(console, kBiosZpScratch, static_cast<uint8_t>(high * 10));
    if (low <= 9) {
      cpu->a = static_cast<uint8_t>(low + sbios_read_charged(console, kBiosZpScratch));
      valid = true;
    }
  }
  cpu->p = static_cast<uint8_t>(valid ? (cpu->p & ~kFlagC) : (cpu->p | kFlagC));
  cpu->x = cpu_pull(cpu);
  cpu_set_nz(cpu, cpu->x);
  sbios_spend(console, 60);
  sbios_rts(console);
}

void ex_rnd(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint16_t a0 = kBiosRandomSeed;
  const uint16_t a1 = kBiosRandomSeed + 1;
  const uint16_t a2 = kBiosRandomSeed + 2;
  const uint8_t s1 = sbios_read_charged(console, a1);
  const uint8_t s0 = sbios_read_charged(console, a0);
  // The carry the card's rotate-and-XOR sequence on a copy of s1 leaves.
  const uint8_t c = static_cast<uint8_t>(((s1 >> 6) ^ s0) & 1);
  cpu_push(cpu, static_cast<uint8_t>(cpu->p | kFlagB));
  const uint8_t mixed1 = static_cast<uint8_t>(s1 ^ s0);
  sbios_write_charged(console, a1, mixed1);
  // The third seed byte is only read here, never updated. If all three bytes are zero, the seed
  // and the result stay zero.
  const uint8_t mixed0 = static_cast<uint8_t>(sbios_read_charged(console, a2) ^ s0);
  sbios_write_charged(console, a0, mixed0);
  cpu->p = static_cast<uint8_t>(cpu_pull(cpu) & ~kFlagB);
  // Together with new1 this shifts the 16-bit pair mixed1:mixed0 left by one. Seed bytes $01, $40,
  // $80 give c = 0, mixed1 = $41 and mixed0 = $81, then new0 = $02, new1 = $83 and A = $81.
  const uint8_t new0 = static_cast<uint8_t>(mixed0 << 1 | c);
  sbios_write_charged(console, a0, new0);
  const uint8_t new1 = static_cast<uint8_t>(mixed1 << 1 | (mixed0 >> 7));
  sbios_write_charged(console, a1, new1);
  // The bit shifted out of the pair goes straight into C, which is bit 0 of P.
  cpu->p = static_cast<uint8_t>((cpu->p & ~kFlagC) | (mixed1 >> 7));
  cpu->a = static_cast<uint8_t>(sbios_read_charged(console, a1) ^ sbios_read_charged(console, a0));
  cpu_set_nz(cpu, cpu->a);
  sbios_spend(console, 90);
  sbios_rts(console);
}
