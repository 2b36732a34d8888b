// ma_mul8u, ma_div16u and ma_div16s: results in the argument bytes and
// registers, the divisor scratch, the MPR6 save and the cycle totals of the
// card's loops, called through console_step.
#include <gtest/gtest.h>

#include "bios/work_ram.h"
#include "console/cpu_state.h"
#include "tests/bios/bios_rig.h"

namespace {

constexpr uint16_t kMul8u = 0xE0BD;
constexpr uint16_t kDiv16s = 0xE0C6;
constexpr uint16_t kDiv16u = 0xE0C9;

struct MathCase {
  uint16_t entry;
  uint16_t a, b;          // $20F8/$20F9 and $20FA/$20FB
  uint16_t result;        // $20FC/$20FD
  uint16_t remainder;     // $20FE/$20FF ($ABCD: left as it was)
  uint16_t scratch;       // $20EC/$20ED ($1357: left as it was)
  uint64_t cycles;
};

TEST(BiosMath, ResultsAndCycleTotals) {
  const MathCase cases[] = {
      // Multiplication: 273 + 8 for each set bit of the multiplier.
      {kMul8u, 255, 255, 0xFE01, 0xABCD, 0x1357, 273 + 64},
      {kMul8u, 7, 0, 0, 0xABCD, 0x1357, 273},
      {kMul8u, 0, 7, 0, 0xABCD, 0x1357, 273 + 24},
      {kMul8u, 12, 10, 120, 0xABCD, 0x1357, 273 + 16},
      {kMul8u, 0x180, 0x203, 0x80 * 3, 0xABCD, 0x1357, 273 + 16},  // only the low bytes count
      // Unsigned division: 17 + 42 a step (40 the last), 6 more where the
      // high bytes are equal, 26 for a subtraction else 4; then 132.
      {kDiv16u, 100, 7, 14, 2, 7, 913 + 132},
      {kDiv16u, 5, 10, 0, 5, 10, 847 + 132},
      {kDiv16u, 65535, 1, 65535, 0, 1, 1199 + 132},
      {kDiv16u, 1000, 300, 3, 100, 300, 807 + 132},
      {kDiv16u, 1234, 0, 0, 0xABCD, 0x1357, 109},  // by zero: quotient 0, the rest untouched
      // Signed: the division of the magnitudes + 181, 20 a negation.
      {kDiv16s, 100, 7, 14, 2, 7, 913 + 181},
      {kDiv16s, static_cast<uint16_t>(-100), 7, static_cast<uint16_t>(-14), static_cast<uint16_t>(-2), 7,
       913 + 181 + 60},
      {kDiv16s, 100, static_cast<uint16_t>(-7), static_cast<uint16_t>(-14), 2, 7, 913 + 181 + 40},
      {kDiv16s, static_cast<uint16_t>(-100), static_cast<uint16_t>(-7), 14, static_cast<uint16_t>(-2), 7,
       913 + 181 + 60},
      {kDiv16s, 0x8000, 0xFFFF, 0x8000, 0, 1, 869 + 181 + 60},  // -32,768 / -1
      // By zero: quotient $FFFF, remainder the magnitude, then the sign fixes.
      {kDiv16s, 1000, 0, 0xFFFF, 1000, 0, 1187 + 181},
      {kDiv16s, static_cast<uint16_t>(-1000), 0, 1, static_cast<uint16_t>(-1000), 0, 1187 + 181 + 60},
  };
  for (const MathCase& c : cases) {
    BiosConsoleRig rig;
    ASSERT_TRUE(rig.ready());
    rig.cpu()->p = kFlagI;
    rig.cpu()->a = 0x42;
    rig.set_ram_word(kBiosArgs, c.a);
    rig.set_ram_word(kBiosArgs + 2, c.b);
    rig.set_ram_word(kBiosArgs + 6, 0xABCD);
    rig.set_ram_word(kBiosZpScratch, 0x1357);
    const BiosConsoleCall call = rig.call(c.entry);
    ASSERT_TRUE(call.returned);
    const char* name = c.entry == kMul8u ? "mul8u" : c.entry == kDiv16u ? "div16u" : "div16s";
    SCOPED_TRACE(::testing::Message() << name << " " << c.a << " " << c.b);
    EXPECT_EQ(rig.ram_word(kBiosArgs + 4), c.result);
    EXPECT_EQ(rig.ram_word(kBiosArgs + 6), c.remainder);
    EXPECT_EQ(rig.ram_word(kBiosZpScratch), c.scratch);
    EXPECT_EQ(call.cycles, c.cycles);
    EXPECT_EQ(call.steps, 1);
    // MPR6 is the game's again and was noted at $22BB.
    EXPECT_EQ(rig.cpu()->mpr[6], 0x05);
    EXPECT_EQ(rig.cpu()->mpr_latch, 0x05);
    EXPECT_EQ(rig.ram(0x22BB), 0x05);
    EXPECT_TRUE(rig.cpu()->p & kFlagI);
    if (c.entry == kMul8u) {
      EXPECT_EQ(rig.cpu()->a, c.result & 0xFF);
      EXPECT_EQ(rig.cpu()->x, c.result >> 8);
      EXPECT_EQ(rig.cpu()->y, 0);
    } else if (c.b != 0 || c.entry == kDiv16s) {
      EXPECT_EQ(rig.cpu()->x, 0);
    }
  }
}

TEST(BiosMath, ArgumentsAreKept) {
  BiosConsoleRig rig;
  ASSERT_TRUE(rig.ready());
  rig.set_ram_word(kBiosArgs, static_cast<uint16_t>(-100));
  rig.set_ram_word(kBiosArgs + 2, static_cast<uint16_t>(-7));
  ASSERT_TRUE(rig.call(kDiv16s).returned);
  EXPECT_EQ(rig.ram_word(kBiosArgs), static_cast<uint16_t>(-100));
  EXPECT_EQ(rig.ram_word(kBiosArgs + 2), static_cast<uint16_t>(-7));
  EXPECT_EQ(rig.cpu()->s, 0xFF);  // the stack is balanced
}

}  // namespace
