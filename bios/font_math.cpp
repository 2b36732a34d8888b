// ex_getfnt and the math services ma_mul8u, ma_div16u and ma_div16s. The
// console's kanji ROM is not part of the system: ex_getfnt draws from the
// small built-in font and leaves other codes blank, keeping the card's
// registers, RAM and cycle counts for every code.
#include "bios/font_math.h"

#include "bios/bios.h"
#include "bios/routines.h"
#include "bios/work_ram.h"
#include "console/console.h"
#include "console/cpu.h"

namespace {

// Carries out four BIOS services on the emulated console's own registers and RAM. ex_getfnt
// converts the code, writes the whole glyph cell in its first step and leaves only waiting time to
// ex_getfnt_f1d3 or ex_getfnt_f2e6, which count in Y and finish through sbios_font_exit. The math
// services run between sbios_math_enter and sbios_math_leave, and both divisions share
// sbios_math_divide. Arguments start at $20F8 and math results go to $20FC-$20FF. Totals given to
// sbios_spend cover the whole step, including accesses already charged.
constexpr uint16_t kFontMode = kBiosArgs + 7;           // $20FF bit 0: the 12-dot mode
constexpr uint16_t kFontWindow = kBiosArgs + 4;         // $20FC: $60 or $A0, the font window's address
constexpr uint16_t kFontMprLow = kBiosMprSave + 3;      // $22B8/$22B9: MPR3/MPR4
constexpr uint16_t kFontMprHigh = kBiosMprSave + 5;     // $22BA/$22BB: MPR5/MPR6
constexpr uint16_t kFontClear = kBiosMprSave + 8;       // $22BD, cleared by the 12-dot mode
// The same byte as kFontMprHigh + 1: the font and math routines share this save slot.
constexpr uint16_t kMathMprSave = kBiosMprSave + 6;     // $22BB: MPR6 around the math routines
constexpr uint16_t kMathDivisor = kBiosZpScratch;       // $20EC/$20ED
constexpr uint16_t kMathQuotient = kBiosArgs + 4;       // $20FC/$20FD
constexpr uint16_t kMathRemainder = kBiosArgs + 6;      // $20FE/$20FF

void set_flag(CpuState* cpu, uint8_t flag, bool on) {
  cpu->p = static_cast<uint8_t>(on ? (cpu->p | flag) : (cpu->p & ~flag));
}

// ---------------------------------------------------------------------------
// Font

// Leaves through the MPR restore of whichever window the entry block saved.
void sbios_font_exit(Console* console, int32_t total) {
  // Only the latch takes the saved bank; ex_getfnt never changed the mapping itself, so cpu->mpr
  // has nothing to restore. N and Z describe that bank, while A returns 0 for an accepted code
  // against 1 for a refused one. Carry is set in both cases.
  CpuState* cpu = &console->cpu;
  const bool low_window = sbios_read_charged(console, kFontWindow) == 0x60;
  const uint8_t mpr = sbios_read_charged(console, static_cast<uint16_t>(low_window ? kFontMprLow + 1 : kFontMprHigh + 1));
  cpu->mpr_latch = mpr;
  set_flag(cpu, kFlagC, true);
  cpu_set_nz(cpu, mpr);
  cpu->a = 0;
  sbios_spend(console, total + (low_window ? 39 : 37));
  sbios_rts(console);
}

}  // namespace

// Null is an ordinary answer, which sbios_font_cell turns into a blank cell. A match points into
// the static table.
const BiosFontGlyph* sbios_font_find(uint16_t code) {
  for (const BiosFontGlyph& glyph : sbios_font_table) {
    if (glyph.code == code) return &glyph;
  }
  return nullptr;
}

// The glyph fills rows 1-11 from bit 13 in the 12-dot mode and rows 3-13 from bit 11 in the 16-dot
// mode, so the 24 bytes copied in the 12-dot mode hold all of it. A lone leftmost pixel in the
// 16-dot mode is $0800, thickened to $0C00 and stored as $0C, $00.
void sbios_font_cell(uint16_t code, int twelve_dot, uint8_t cell[kBiosFontCellBytes]) {
  // Cleared before the lookup, so that both a missing glyph and the margins around a found one
  // read as blank.
  for (int i = 0; i < kBiosFontCellBytes; ++i) cell[i] = 0;
  const BiosFontGlyph* glyph = sbios_font_find(code);
  if (!glyph) return;
  const int first_row = twelve_dot ? 1 : 3;
  const int first_bit = twelve_dot ? 13 : 11;
  for (int r = 0; r < kBiosFontGlyphRows; ++r) {
    uint16_t bits = 0;
    for (int k = 0; k < kBiosFontGlyphColumns; ++k) {
      if (glyph->rows[r][k] == '#') bits = static_cast<uint16_t>(bits | 1u << (first_bit - k));
    }
    // The 16-dot mode has room to thicken the strokes by a pixel.
    if (!twelve_dot) bits = static_cast<uint16_t>(bits | bits >> 1);
    cell[2 * (first_row + r)] = static_cast<uint8_t>(bits >> 8);
    cell[2 * (first_row + r) + 1] = static_cast<uint8_t>(bits);
  }
}

// Two JIS rows share a lead byte: the trail byte becomes a position k from 1 to 188, closing the
// gap at $7F, and k from 95 on belongs to the second row. $82A0 gives e = 1 and k = 96, hence row
// 2 + 1 + $21 = $24 and column 96 - 62 = $22. The outputs stay untouched on refusal.
bool sbios_font_to_jis(uint8_t high, uint8_t low, uint8_t* jis_high, uint8_t* jis_low) {
  if (high < 0x81 || high > 0xEF || (high >= 0xA0 && high <= 0xBF)) return false;
  if (low < 0x40 || low > 0xFC || low == 0x7F) return false;
  // 8-bit as the card computes it: $C0 gives e = $FF.
  const uint8_t e = static_cast<uint8_t>(high >= 0xC0 ? high - 0xC1 : high - 0x81);
  const int k = low < 0x7F ? low - 0x40 + 1 : low - 0x40;
  // The sum is cut to 8 bits, so lead byte $C0 lands in row $1F or $20 and passes the test below.
  const uint8_t jh = static_cast<uint8_t>(e * 2 + (k >= 95 ? 1 : 0) + 0x21);
  if ((jh >= 0x28 && jh <= 0x2F) || jh > 0x4F) return false;
  *jis_high = jh;
  *jis_low = static_cast<uint8_t>(k < 95 ? k + 0x20 : k - 62);
  return true;
}

// Repeats the range tests and row arithmetic of sbios_font_to_jis, so the two must change
// together. For $82A0: base 53, d = 96, f = 62, row $24, result 62 + 73 = 135.
int32_t sbios_font_cycles(uint8_t high, uint8_t low) {
  // The wrapping subtraction folds both ends into one test: above 110 means a lead byte below $81
  // or above $EF.
  uint8_t b = static_cast<uint8_t>(high - 0x81);
  if (b > 110) return 23;
  int32_t base = 53;
  if (b > 30) {
    // Values 31 to 62 are the refused gap $A0-$BF; higher lead bytes go on with a base 4 cycles
    // dearer.
    if (b < 63) return 31;
    base = 57;
    b = static_cast<uint8_t>(high - 0xC1);
  }
  // Trail bytes below $40 wrap to large values, so this one comparison catches them together with
  // those above $FC.
  if (static_cast<uint8_t>(low - 0x40) > 188) return base - 4;
  if (low == 0x7F) return base;
  const uint8_t d = static_cast<uint8_t>(low - 0x40 + (low < 0x7F ? 1 : 0));
  const uint8_t row = static_cast<uint8_t>(2 * b + 33 + (d >= 95 ? 1 : 0));
  // The second JIS byte; it matters only in row $26, where $41 and up cost 4 cycles more.
  const int e = d < 95 ? d + 32 : d - 62;
  const int32_t f = d < 95 ? base + 5 : base + 9;
  if (row == 0x23) return f + 93;
  if (row == 0x26) return e < 65 ? f + 83 : f + 87;
  if (row == 0x27) return f + 87;
  if (row >= 0x28 && row <= 0x2F) return f + 39;
  if (row >= 0x30 && row <= 0x4F) return f + 87;
  if (row >= 0x50) return f + 43;
  return f + 73;
}

// A refused code returns within this step. An accepted one leaves PC on a waiting block, so the
// caller's return address stays on the stack until sbios_font_exit. sbios_table must be present,
// since font_row_base is stored through it.
void ex_getfnt(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t lo = sbios_read_charged(console, kBiosArgs);
  const uint8_t hi = sbios_read_charged(console, kBiosArgs + 1);
  const int32_t v = sbios_font_cycles(hi, lo);
  uint8_t jis_high = 0;
  uint8_t jis_low = 0;
  if (!sbios_font_to_jis(hi, lo, &jis_high, &jis_low)) {
    cpu->a = 1;
    cpu->p = static_cast<uint8_t>((cpu->p | kFlagC) & ~(kFlagN | kFlagZ));
    sbios_spend(console, v + 22);
    sbios_rts(console);
    return;
  }
  // The JIS code replaces the caller's Shift-JIS code in RAM; hi and lo keep the original, which
  // the glyph lookup below still needs.
  sbios_write_charged(console, kBiosArgs, jis_low);
  sbios_write_charged(console, kBiosArgs + 1, jis_high);
  for (uint16_t a = kBiosZpScratch; a < kBiosZpScratch + 3; ++a) sbios_write_charged(console, a, 0);
  const uint16_t dest = sbios_read_word(console, kBiosArgs + 2);
  const int twelve_dot = sbios_read_charged(console, kFontMode) & 1;
  // The card maps its font ROM into whichever window the destination leaves free.
  const int m = (static_cast<uint8_t>((dest >> 8) - 0x20) & 0x80) ? 1 : 0;
  // m is 0 for destinations $2000-$9FFF, which get window $A0, and 1 for the rest, which get $60:
  // high byte $A0 gives $80 with bit 7 set, and $1F wraps to $FF.
  if (m) {
    sbios_write_charged(console, kFontWindow, 0x60);
    sbios_write_charged(console, kFontMprLow, cpu->mpr[3]);
    sbios_write_charged(console, kFontMprLow + 1, cpu->mpr[4]);
    cpu->mpr_latch = cpu->mpr[4];
  } else {
    sbios_write_charged(console, kFontWindow, 0xA0);
    sbios_write_charged(console, kFontMprHigh, cpu->mpr[5]);
    sbios_write_charged(console, kFontMprHigh + 1, cpu->mpr[6]);
    cpu->mpr_latch = cpu->mpr[6];
  }
  uint8_t cell[kBiosFontCellBytes];
  sbios_font_cell(static_cast<uint16_t>(hi << 8 | lo), twelve_dot, cell);
  const int bytes = twelve_dot ? kBiosFontCellBytes12 : kBiosFontCellBytes;
  // The whole cell goes out now; the later blocks only let time pass.
  for (int i = 0; i < bytes; ++i) sbios_write_charged(console, static_cast<uint16_t>(dest + i), cell[i]);
  if (twelve_dot) {
    sbios_write_charged(console, kFontClear, 0);
    // Only this mode moves the caller's destination on: $4000 becomes $4018, ready for the next
    // cell.
    const uint16_t next = static_cast<uint16_t>(dest + kBiosFontCellBytes12);
    sbios_write_charged(console, kBiosArgs + 2, static_cast<uint8_t>(next));
    sbios_write_charged(console, kBiosArgs + 3, static_cast<uint8_t>(next >> 8));
  }
  // Y is the progress counter of the waiting blocks and must start at 0.
  cpu->x = 0;
  cpu->y = 0;
  console->sbios_table->font_row_base = static_cast<uint8_t>(dest);
  sbios_spend(console, twelve_dot ? v + 245 + 6 * m + 343 : v + 6 * m + 343);
  cpu->pc = twelve_dot ? 0xF2E6 : 0xF1D3;
}

// The 16-dot mode's remaining copy time: seven waits, then the exit.
void ex_getfnt_f1d3(Console* console) {
  // PC is left alone while waiting, so this block runs again on the next step. Y reaches 4, 8 and
  // so on up to 28 over the waits, and 32 takes the exit.
  CpuState* cpu = &console->cpu;
  cpu->y = static_cast<uint8_t>(cpu->y + 4);
  if (cpu->y > 31) {
    sbios_font_exit(console, 90);
    return;
  }
  sbios_spend(console, 88);
}

// The 12-dot mode's remaining copy time: five waits, then the exit; a row
// whose source crosses a page costs 4 more.
void ex_getfnt_f2e6(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t a = cpu->y;
  const uint8_t base = console->sbios_table->font_row_base;
  int32_t t = 240;
  for (int i = 0; i < 4; ++i) {
    // a / 3 * 4 is the offset of a four-byte group within the 24-byte cell. With base $F0 the
    // group at 12 ends on $FF, so the step with Y = 9 costs 244 instead of 240. Four consecutive
    // offsets can meet $FF only once.
    if (static_cast<uint8_t>(a / 3 * 4 + i + base) == 0xFF) t += 4;
  }
  cpu->x = 0;
  cpu->y = static_cast<uint8_t>(a + 3);
  if (a > 14 && a < 253) {
    cpu->y = 0xFF;
    sbios_font_exit(console, t + 113);
    return;
  }
  sbios_spend(console, t + 2);
}

// ---------------------------------------------------------------------------
// Math

namespace {

// Bank 3 goes in at MPR6 for the routine's duration, as the card pages its
// math code there; the stack traffic is real but its cycles are in the total.
void sbios_math_enter(Console* console) {
  // Bulk mode keeps sbios_charge_access from charging RAM accesses, which are paid for in the
  // total each routine gives to sbios_spend.
  CpuState* cpu = &console->cpu;
  console->sbios_table->bulk_cycles = 1;
  cpu_push(cpu, cpu->a);
  sbios_write_charged(console, kMathMprSave, cpu->mpr[6]);
  cpu->mpr[6] = 3;
  cpu->mpr_latch = 3;
  cpu->a = cpu_pull(cpu);
  cpu_set_nz(cpu, cpu->a);
}

// Flags and A are stacked around the bank restore, so that the routine's results reach the caller
// unchanged apart from the B bit.
void sbios_math_leave(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu_push(cpu, static_cast<uint8_t>(cpu->p | kFlagB));
  cpu_push(cpu, cpu->a);
  const uint8_t mpr = sbios_read_charged(console, kMathMprSave);
  cpu->mpr[6] = mpr;
  cpu->mpr_latch = mpr;
  cpu->a = cpu_pull(cpu);
  cpu->p = static_cast<uint8_t>(cpu_pull(cpu) & ~kFlagB);
}

// Two's complement of a zero-page word, flags as the SBC of its high byte leaves them.
void sbios_math_negate(Console* console, uint16_t low_address) {
  CpuState* cpu = &console->cpu;
  const uint8_t lo = sbios_read_charged(console, low_address);
  const uint8_t hi = sbios_read_charged(console, static_cast<uint16_t>(low_address + 1));
  // $FF38 (-200) gives low byte $C8 with a borrow and high byte 0 - $FF - 1 = 0, so $00C8. $8000
  // stays $8000 and sets V; carry ends set only for a zero word.
  const uint8_t new_lo = static_cast<uint8_t>(0 - lo);
  const int borrow = lo != 0 ? 1 : 0;
  const uint8_t new_hi = static_cast<uint8_t>(0 - hi - borrow);
  sbios_write_charged(console, low_address, new_lo);
  sbios_write_charged(console, static_cast<uint16_t>(low_address + 1), new_hi);
  set_flag(cpu, kFlagC, hi == 0 && borrow == 0);
  set_flag(cpu, kFlagV, (hi & new_hi & 0x80) != 0);
  cpu_set_nz(cpu, new_hi);
}

// Restoring division of the pre-shifted dividend at $20FC/$20FD by the
// divisor at $20EC/$20ED, carry = the dividend bit shifted out; returns the
// cycles of the card's loop for these values.
int32_t sbios_math_divide(Console* console, int carry) {
  CpuState* cpu = &console->cpu;
  uint16_t dividend = sbios_read_word(console, kMathQuotient);
  const uint16_t divisor = sbios_read_word(console, kMathDivisor);
  // r never outgrows 16 bits: a divisor up to $8000 leaves it below $8000 after each step, and a
  // larger one can be subtracted only in the last step.
  uint16_t r = 0;
  int32_t count = 17;
  // Each step moves the next dividend bit into r and a quotient bit into the freed low end of
  // dividend. 100 / 7 starts from $00C8 with carry 0 and ends with dividend 14 and r = 2.
  for (int step = 0; step < 16; ++step) {
    r = static_cast<uint16_t>(r << 1 | carry);
    count += step == 15 ? 40 : 42;
    if ((r >> 8) == (divisor >> 8)) count += 6;
    if (r >= divisor) {
      r = static_cast<uint16_t>(r - divisor);
      carry = 1;
      count += 26;
    } else {
      carry = 0;
      count += 4;
    }
    const int out = dividend >> 15;
    dividend = static_cast<uint16_t>(dividend << 1 | carry);
    carry = out;
  }
  sbios_write_charged(console, kMathRemainder, static_cast<uint8_t>(r));
  sbios_write_charged(console, kMathRemainder + 1, static_cast<uint8_t>(r >> 8));
  sbios_write_charged(console, kMathQuotient, static_cast<uint8_t>(dividend));
  sbios_write_charged(console, kMathQuotient + 1, static_cast<uint8_t>(dividend >> 8));
  // The loop counter runs out in X.
  cpu->x = 0;
  // The last bit shifted out is the 0 that the caller's pre-shift put in at the bottom, so carry
  // ends clear.
  set_flag(cpu, kFlagC, carry != 0);
  cpu_set_nz(cpu, 0);
  return count;
}

}  // namespace

// x starts as the multiplier and becomes the product's high byte as the multiplier's bits leave at
// the top. For 200 * 3, low stays 0 for six steps, then holds 200, then 400 + 200 = 600 = $0258: X
// = 2, A = $58, at 273 + 16 cycles.
void ma_mul8u(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_math_enter(console);
  const uint8_t multiplicand = sbios_read_charged(console, kBiosArgs);
  const uint8_t multiplier = sbios_read_charged(console, kBiosArgs + 2);
  sbios_write_charged(console, kMathQuotient, multiplicand);
  uint8_t x = multiplier;
  uint8_t low = 0;
  int set_bits = 0;
  int carry = 0;
  for (int step = 0; step < 8; ++step) {
    const int out = x >> 7;
    x = static_cast<uint8_t>(x << 1 | low >> 7);
    low = static_cast<uint8_t>(low << 1);
    carry = out;
    if (out) {
      ++set_bits;
      const int sum = low + multiplicand;
      low = static_cast<uint8_t>(sum);
      carry = sum >> 8;
      x = static_cast<uint8_t>(x + carry);
    }
  }
  sbios_write_charged(console, kMathQuotient + 1, x);
  sbios_write_charged(console, kMathQuotient, low);
  cpu->a = low;
  cpu->x = x;
  cpu->y = 0;
  set_flag(cpu, kFlagC, carry != 0);
  cpu_set_nz(cpu, 0);  // the step counter in Y runs out
  sbios_math_leave(console);
  sbios_spend(console, 273 + 8 * set_bits);
  sbios_rts(console);
}

void ma_div16u(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_math_enter(console);
  const uint8_t div_lo = sbios_read_charged(console, kBiosArgs + 2);
  const uint8_t div_hi = sbios_read_charged(console, kBiosArgs + 3);
  int32_t total = 109;
  // A zero divisor gives quotient 0, leaves the remainder bytes as they were and skips the loop,
  // so X keeps its value too.
  if ((div_lo | div_hi) == 0) {
    sbios_write_charged(console, kMathQuotient, 0);
    sbios_write_charged(console, kMathQuotient + 1, 0);
    cpu_set_nz(cpu, 0);
  } else {
    sbios_write_charged(console, kMathDivisor, div_lo);
    sbios_write_charged(console, kMathDivisor + 1, div_hi);
    const uint8_t lo = sbios_read_charged(console, kBiosArgs);
    const uint8_t hi = sbios_read_charged(console, kBiosArgs + 1);
    // The dividend is shifted left once in advance; its top bit goes to sbios_math_divide as the
    // carry.
    sbios_write_charged(console, kMathQuotient, static_cast<uint8_t>(lo << 1));
    sbios_write_charged(console, kMathQuotient + 1, static_cast<uint8_t>(hi << 1 | lo >> 7));
    total = sbios_math_divide(console, hi >> 7) + 132;
  }
  sbios_math_leave(console);
  sbios_spend(console, total);
  sbios_rts(console);
}

// Divides the magnitudes, then puts the signs back: the quotient rounds toward zero and the
// remainder takes the dividend's sign, so -7 / 2 gives -3 and -1. A zero divisor has no path of
// its own; 5 / 0 ends with quotient $FFFF and remainder 5.
void ma_div16s(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_math_enter(console);
  const uint8_t lo = sbios_read_charged(console, kBiosArgs);
  const uint8_t hi = sbios_read_charged(console, kBiosArgs + 1);
  const uint8_t div_lo = sbios_read_charged(console, kBiosArgs + 2);
  const uint8_t div_hi = sbios_read_charged(console, kBiosArgs + 3);
  // The two signs travel on the stack as pushed flags.
  cpu_set_nz(cpu, hi);
  // Pushed first because it is pulled last: the dividend's sign decides the remainder, and the
  // flags of hi ^ div_hi, pushed next, decide the quotient.
  cpu_push(cpu, static_cast<uint8_t>(cpu->p | kFlagB));
  sbios_write_charged(console, kMathQuotient + 1, hi);
  cpu_set_nz(cpu, static_cast<uint8_t>(hi ^ div_hi));
  cpu_push(cpu, static_cast<uint8_t>(cpu->p | kFlagB));
  sbios_write_charged(console, kMathQuotient, lo);
  int negations = 0;
  if (hi & 0x80) {
    sbios_math_negate(console, kMathQuotient);
    ++negations;
  }
  sbios_write_charged(console, kMathDivisor, div_lo);
  sbios_write_charged(console, kMathDivisor + 1, div_hi);
  if (div_hi & 0x80) {
    sbios_math_negate(console, kMathDivisor);
    ++negations;
  }
  // The values are unsigned from here on: -32768 has magnitude $8000, and divided by -1 it returns
  // as quotient $8000.
  const uint8_t mag_lo = sbios_read_charged(console, kMathQuotient);
  const uint8_t mag_hi = sbios_read_charged(console, kMathQuotient + 1);
  sbios_write_charged(console, kMathQuotient, static_cast<uint8_t>(mag_lo << 1));
  sbios_write_charged(console, kMathQuotient + 1, static_cast<uint8_t>(mag_hi << 1 | mag_lo >> 7));
  const int32_t count = sbios_math_divide(console, mag_hi >> 7);
  cpu->p = static_cast<uint8_t>(cpu_pull(cpu) & ~kFlagB);
  if (cpu->p & kFlagN) {
    sbios_math_negate(console, kMathQuotient);
    ++negations;
  }
  cpu->p = static_cast<uint8_t>(cpu_pull(cpu) & ~kFlagB);
  if (cpu->p & kFlagN) {
    sbios_math_negate(console, kMathRemainder);
    ++negations;
  }
  sbios_math_leave(console);
  // -7 / 2 negates the dividend, the quotient and the remainder, which adds 60 cycles.
  sbios_spend(console, count + 181 + 20 * negations);
  sbios_rts(console);
}
