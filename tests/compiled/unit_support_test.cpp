// The per-unit helpers against the console's shared operations, over every
// operand combination where the domain is 8 or 16 bits: same results, same
// flags, same extra cycles, same bus accesses and hardware advances in the
// same order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "compiled/unit_support.h"

namespace {

struct Access {
  int kind;  // 0 read, 1 write, 2 advance, 3 port store
  // Holds the full physical address for reads and writes, the port number for a port store, and 0
  // for an advance.
  uint32_t address;
  int32_t value;
  // Memberwise equality lets two whole logs be compared as vectors, so order, kind, address and
  // value must all agree.
  bool operator==(const Access&) const = default;
};

// A CPU over 64 KiB of memory (physical addresses taken modulo 64 KiB, which
// keeps the banks of the tests apart) that logs every access in order.
struct TraceMachine {
  CpuState cpu;  // first: ctx is the machine
  uint8_t memory[0x10000];
  std::vector<Access> log;
  int32_t irq_after_clocks;  // raise the timer line once this many clocks passed (-1 never)
  // Running total of the clocks passed to trace_advance. A test that uses irq_after_clocks has to
  // zero it first, or the request comes too early.
  int64_t clocks;
};

uint8_t trace_read(void* ctx, uint32_t p) {
  auto* m = static_cast<TraceMachine*>(ctx);
  uint8_t v = m->memory[p & 0xFFFF];
  // The address is logged before it is folded to 64 KiB, so two accesses that land on the same
  // memory byte through different banks still compare as different.
  m->log.push_back({0, p, v});
  return v;
}
void trace_write(void* ctx, uint32_t p, uint8_t v) {
  auto* m = static_cast<TraceMachine*>(ctx);
  m->memory[p & 0xFFFF] = v;
  m->log.push_back({1, p, v});
}
void trace_advance(void* ctx, int32_t clocks) {
  auto* m = static_cast<TraceMachine*>(ctx);
  m->log.push_back({2, 0, clocks});
  m->clocks += clocks;
  // The request bit is set by the first advance that brings the total to the limit, and nothing
  // here clears it again. With a limit of 200, a total of 198 leaves it alone and 204 sets it.
  if (m->irq_after_clocks >= 0 && m->clocks >= m->irq_after_clocks) m->cpu.irq_request |= kIrqTimer;
}
void trace_port(void* ctx, int port, uint8_t v) { static_cast<TraceMachine*>(ctx)->log.push_back({3, static_cast<uint32_t>(port), v}); }

std::unique_ptr<TraceMachine> make_machine() {
  auto m = std::make_unique<TraceMachine>();
  std::memset(&m->cpu, 0, sizeof(m->cpu));
  // Adding the page number makes neighbouring pages differ: offset 0 holds 0x00 in page 0 and 0x01
  // in page 1, so a read from the wrong page is likely to show.
  for (int i = 0; i < 0x10000; ++i) m->memory[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  m->cpu.ctx = m.get();
  m->cpu.read = trace_read;
  m->cpu.write = trace_write;
  m->cpu.advance = trace_advance;
  m->cpu.port_store = trace_port;
  // Entry n maps the 8 KiB window at n * $2000. Entry 1 is $F8, which puts the zero page and the
  // stack, at $2000 and up, in work RAM.
  const uint8_t mpr[8] = {0xFF, 0xF8, 0x80, 0x81, 0x82, 0x83, 0x84, 0x00};
  std::memcpy(m->cpu.mpr, mpr, 8);
  m->cpu.s = 0xF0;
  m->irq_after_clocks = -1;
  return m;
}

// Where the zero-page byte at $2000 + x lies in a machine's memory (MPR1 = $F8).
uint8_t& zp_byte(TraceMachine* m, uint8_t x) { return m->memory[(0xF8u << 13 | x) & 0xFFFF]; }

// Copies the register state (not ctx and callbacks) of b into a, and its
// memory unless the caller keeps the two memories equal itself.
void copy_state(TraceMachine* a, const TraceMachine* b, bool memory = true) {
  CpuState keep = a->cpu;
  a->cpu = b->cpu;
  // ctx must be put back after the struct copy, or a's callbacks would log into b and change b's
  // memory.
  a->cpu.ctx = keep.ctx;
  if (memory) std::memcpy(a->memory, b->memory, sizeof(a->memory));
  // Only a's log is emptied. The caller clears b's log beforehand if it holds anything, since
  // differ compares the two in full.
  a->log.clear();
  a->irq_after_clocks = b->irq_after_clocks;
  a->clocks = b->clocks;
}

// "" when the two machines are in the same state, else the first difference.
std::string differ(const TraceMachine& a, const TraceMachine& b, bool memory = true) {
  const CpuState& x = a.cpu;
  const CpuState& y = b.cpu;
// Returns the field's own name as the difference, so a failure message reads for example
// "insn_cycles".
#define SAME(f) \
  if (x.f != y.f) return #f;
  SAME(a) SAME(x) SAME(y) SAME(s) SAME(p) SAME(pc) SAME(mpr_latch) SAME(speed) SAME(cycles) SAME(irq_request)
  SAME(irq_disable) SAME(irq_pending) SAME(insn_cycles) SAME(extra_clocks) SAME(clocks_done) SAME(block_transfer)
#undef SAME
  if (std::memcmp(x.mpr, y.mpr, 8) != 0) return "mpr";
  if (a.log != b.log) return "bus log";
  // Callers that pass false rely on the log to show any stray write made through the callback.
  if (memory && std::memcmp(a.memory, b.memory, sizeof(a.memory)) != 0) return "memory";
  return "";
}

}  // namespace

TEST(UnitSupport, CycleTableIsTheConsoles) {
  // The compiled side keeps its own copy of the table: the bytes must be equal, but the next check
  // requires the two to be separate objects.
  EXPECT_EQ(std::memcmp(compiled_unit::kCycleTable, kCycleTable, 256), 0);
  EXPECT_NE(static_cast<const void*>(compiled_unit::kCycleTable), static_cast<const void*>(kCycleTable));
}

// Runs 4 kinds, T off and on, 65,536 operand pairs and 8 flag sets, about 4.2 million cases.
// Copying 64 KiB of memory for each would be far too slow, so the one zero-page byte in play is
// set and compared by hand.
TEST(UnitSupport, AluTmodeMatchesCpuAluTmodeForAllOperands) {
  auto ref = make_machine();
  auto got = make_machine();
  // T is left out of these sets because T mode is passed to the helpers as an argument.
  const uint8_t kFlagSets[8] = {0, kFlagC, kFlagD, kFlagC | kFlagD, kFlagV, kFlagV | kFlagC, kFlagV | kFlagD, 0xFF & ~kFlagT};
  int failures = 0;
  for (int kind = 0; kind < 4; ++kind) {
    for (int t = 0; t < 2; ++t) {
      for (int d = 0; d < 256; ++d) {
        for (int v = 0; v < 256; ++v) {
          for (uint8_t flags : kFlagSets) {
            ref->log.clear();
            // X changes from case to case so that the operand's zero-page address does too; the
            // cast wraps it, so d 100 and v 50 give 350 - 256 = 94.
            ref->cpu.x = static_cast<uint8_t>(d * 3 + v);
            // In T mode the left operand is the zero-page byte, so A gets a different value (d
            // 0x19 gives 0x43). A helper that used A by mistake would then show up.
            ref->cpu.a = static_cast<uint8_t>(t ? d ^ 0x5A : d);
            zp_byte(ref.get(), ref->cpu.x) = static_cast<uint8_t>(d);
            zp_byte(got.get(), ref->cpu.x) = static_cast<uint8_t>(d);
            ref->cpu.p = static_cast<uint8_t>(flags | ((d ^ v) & 1 ? kFlagN | kFlagZ : kFlagI));
            copy_state(got.get(), ref.get(), false);
            int32_t ref_extra = 0, got_extra = 0;
            cpu_alu_tmode(&ref->cpu, kind, static_cast<uint8_t>(v), t, &ref_extra);
            compiled_alu_tmode(&got->cpu, kind, static_cast<uint8_t>(v), t, &got_extra);
            std::string diff = differ(*ref, *got, false);
            if (diff.empty() && zp_byte(ref.get(), ref->cpu.x) != zp_byte(got.get(), ref->cpu.x)) diff = "zero page";
            // Counts each mismatch but prints the first five, which keeps a broken helper from
            // flooding the output with millions of messages.
            if ((!diff.empty() || ref_extra != got_extra) && ++failures <= 5) {
              ADD_FAILURE() << "kind " << kind << " t " << t << " d " << d << " v " << v << " p " << int(flags)
                            << ": " << (diff.empty() ? "extra cycles" : diff);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(UnitSupport, SbcMatchesCpuSbcForAllOperands) {
  auto ref = make_machine();
  auto got = make_machine();
  int failures = 0;
  for (int a = 0; a < 256; ++a) {
    for (int v = 0; v < 256; ++v) {
      for (int f = 0; f < 16; ++f) {
        ref->cpu.a = static_cast<uint8_t>(a);
        ref->cpu.p = static_cast<uint8_t>((f & 1 ? kFlagC : 0) | (f & 2 ? kFlagD : 0) | (f & 4 ? kFlagV : 0) |
                                          (f & 8 ? kFlagN | kFlagZ | kFlagI : 0));
        copy_state(got.get(), ref.get(), false);
        int32_t ref_extra = 0, got_extra = 0;
        cpu_sbc(&ref->cpu, static_cast<uint8_t>(v), &ref_extra);
        compiled_sbc(&got->cpu, static_cast<uint8_t>(v), &got_extra);
        std::string diff = differ(*ref, *got, false);
        if ((!diff.empty() || ref_extra != got_extra) && ++failures <= 5) {
          ADD_FAILURE() << "a " << a << " v " << v << " f " << f << ": " << (diff.empty() ? "extra cycles" : diff);
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(UnitSupport, DecimalEdgeCases) {
  auto m = make_machine();
  int32_t extra = 0;
  m->cpu.a = 0x00;
  // Carry set means no borrow comes in, so the result is exactly 00 - 01 = 99, and the borrow out
  // clears carry.
  m->cpu.p = kFlagD | kFlagC;
  compiled_sbc(&m->cpu, 0x01, &extra);  // 0 - 1 in BCD
  EXPECT_EQ(m->cpu.a, 0x99);
  EXPECT_EQ(m->cpu.p & kFlagC, 0);
  EXPECT_EQ(extra, 1);

  // T-mode decimal ADC: the zero-page byte at X changes, A and V stay, 4 extra cycles.
  extra = 0;
  m->cpu.x = 0x10;
  m->cpu.a = 0x77;
  m->cpu.p = kFlagD | kFlagV;
  zp_byte(m.get(), 0x10) = 0x19;
  // Kind 3 is the add. With carry clear, 19 + 01 gives 20 in BCD, where a binary add would leave
  // 0x1A.
  compiled_alu_tmode(&m->cpu, 3, 0x01, 1, &extra);
  EXPECT_EQ(zp_byte(m.get(), 0x10), 0x20);
  EXPECT_EQ(m->cpu.a, 0x77);
  EXPECT_NE(m->cpu.p & kFlagV, 0);
  EXPECT_EQ(extra, 4);
}

TEST(UnitSupport, BlockTransferMatchesCpuBlockTransfer) {
  struct Setup {
    uint16_t s, d;
    uint8_t speed;
    int32_t irq_after;  // a timer request raised during the transfer
  };
  // In the second row a rising source enters the window at $4000 after 16 bytes, moving from bank
  // $F8 to $80, and a rising destination enters $A000 after 8 bytes, moving from $82 to $83.
  const Setup kSetups[] = {
      {0x4000, 0x6000, 0, -1},
      {0x3FF0, 0x9FF8, 1, -1},  // across windows with other banks
      {0xFFF8, 0x0004, 0, 200},  // source wraps at 16 bits; IRQ line rises mid-way
      {0x0002, 0xFFFE, 1, 50},
  };
  auto ref = make_machine();
  auto got = make_machine();
  int failures = 0;
  for (int kind = 0; kind < 5; ++kind) {
    for (const Setup& st : kSetups) {
      for (int length = 0; length <= 300; ++length) {
        // Length 0 is 65,536 bytes: run it once per kind.
        if (length == 0 && st.s != kSetups[0].s) continue;
        ref->log.clear();
        // The timer limit counts from the start of this transfer, so the clock total and the
        // request left by the previous run are both cleared.
        ref->clocks = 0;
        ref->irq_after_clocks = st.irq_after;
        ref->cpu.speed = st.speed;
        ref->cpu.irq_request = 0;
        ref->cpu.irq_disable = 0;
        // Odd lengths run with interrupts enabled and even ones with them masked, so a timer
        // request raised mid-way is met in both states.
        ref->cpu.p = static_cast<uint8_t>(length & 1 ? 0 : kFlagI);
        // Three distinct values make a mix-up between the registers visible.
        ref->cpu.a = 0x11;
        ref->cpu.x = 0x22;
        ref->cpu.y = 0x33;
        ref->cpu.insn_cycles = 0;
        ref->cpu.clocks_done = 0;
        ref->cpu.extra_clocks = 0;
        copy_state(got.get(), ref.get());
        // Both machines push through the same function, so a difference must come from the
        // transfer. The push has to follow copy_state, which empties got's log but not ref's.
        cpu_push_yax(&ref->cpu);
        cpu_block_transfer(&ref->cpu, static_cast<uint32_t>(kind), st.s, st.d, static_cast<uint16_t>(length));
        cpu_push_yax(&got->cpu);
        compiled_block_transfer(&got->cpu, kind, st.s, st.d, static_cast<uint16_t>(length));
        // Memory is compared in full here, since a transfer can write far from its start address.
        std::string diff = differ(*ref, *got);
        if (!diff.empty() && ++failures <= 5) {
          ADD_FAILURE() << "kind " << kind << " s " << st.s << " length " << length << ": " << diff;
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(UnitSupport, BlockTransferCostAndOrder) {
  auto m = make_machine();
  m->cpu.advance = nullptr;
  cpu_push_yax(&m->cpu);
  compiled_block_transfer(&m->cpu, 0, 0x4000, 0x6000, 0);
  // insn_cycles starts at 0 on a new machine. The cost is 17 cycles plus 6 for each byte, and a
  // length of 0 stands for 65,536 bytes.
  EXPECT_EQ(m->cpu.insn_cycles, 17 + 6 * 65536);  // 393,233

  auto t = make_machine();
  cpu_push_yax(&t->cpu);
  // Drops the three register pushes, which would otherwise appear among the writes collected
  // below.
  t->log.clear();
  compiled_block_transfer(&t->cpu, 3, 0x4000, 0x6000, 3);  // TIA writes d, d + 1, d
  std::vector<uint32_t> writes;
  for (const Access& a : t->log) {
    if (a.kind == 1) writes.push_back(a.address);
  }
  // $6000 lies in window 3, which is mapped to bank $81, at offset 0.
  const uint32_t d = 0x81u << 13;
  EXPECT_EQ(writes, (std::vector<uint32_t>{d, d + 1, d}));
}

TEST(UnitSupport, SmallHelpersMatchTheInterpreterSteps) {
  auto ref = make_machine();
  auto got = make_machine();
  int failures = 0;
  // The helpers run one after another on the same pair of machines, so state and logs build up
  // within a round. After a first mismatch, the later checks of that round can fail as well.
  auto check = [&](const char* what, int i) {
    std::string diff = differ(*ref, *got, false);  // writes are in the logs
    if (!diff.empty() && ++failures <= 5) ADD_FAILURE() << what << " " << i << ": " << diff;
  };
  for (int i = 0; i < 0x10000; ++i) {
    // The low byte serves as operand and the high byte as register value, so the loop meets every
    // pairing of the two.
    uint8_t lo = static_cast<uint8_t>(i), hi = static_cast<uint8_t>(i >> 8);
    ref->log.clear();
    ref->cpu.s = hi;
    ref->cpu.a = hi;
    ref->cpu.x = hi;
    // The XOR with a nonzero constant keeps Y different from X, so a helper that indexes with the
    // wrong register is caught.
    ref->cpu.y = static_cast<uint8_t>(hi ^ 0xA5);
    // The multiplier is odd, so for a fixed high byte the 256 low bytes produce all 256 values of
    // P.
    ref->cpu.p = static_cast<uint8_t>(i * 0x9D);
    copy_state(got.get(), ref.get(), false);

    cpu_push(&ref->cpu, lo);
    compiled_push(&got->cpu, lo);
    check("push", i);

    cpu_bit(&ref->cpu, lo);
    compiled_bit(&got->cpu, lo);
    check("bit", i);

    // TST: one read, no write; C, D and the rest kept.
    cpu_tst(&ref->cpu, hi, cpu_read(&ref->cpu, static_cast<uint16_t>(0x2000 + lo)));
    // The compiled helper takes the address and does the read itself, while cpu_tst takes the
    // value, so the reference reads first in its argument.
    compiled_tst(&got->cpu, hi, static_cast<uint16_t>(0x2000 + lo));
    check("tst", i);

    EXPECT_EQ(compiled_read_zp_pointer(&got->cpu, lo), cpu_read_zp_pointer(&ref->cpu, lo));
    check("zp pointer", i);
    // X, still equal to hi, is added before the pointer is read and wraps at 8 bits: operand 0xFF
    // with X 1 reads the pointer at 0x00.
    EXPECT_EQ(compiled_read_zp_pointer_x(&got->cpu, lo), cpu_read_zp_pointer(&ref->cpu, static_cast<uint8_t>(lo + hi)));
    check("(zp,x)", i);
    // Y is added after the pointer is read, and the sum wraps at 16 bits.
    EXPECT_EQ(compiled_zp_pointer_y(&got->cpu, lo),
              static_cast<uint16_t>(cpu_read_zp_pointer(&ref->cpu, lo) + ref->cpu.y));
    check("(zp),y", i);

    // The address helpers wrap inside the zero page, and at 16 bits for abs,Y.
    if (compiled_zp_address(lo) != (0x2000 | lo) ||
        compiled_zp_x_address(&got->cpu, lo) != (0x2000 | ((lo + got->cpu.x) & 0xFF)) ||
        compiled_zp_y_address(&got->cpu, lo) != (0x2000 | ((lo + got->cpu.y) & 0xFF)) ||
        compiled_add_y(&got->cpu, static_cast<uint16_t>(i)) != ((i + got->cpu.y) & 0xFFFF)) {
      if (++failures <= 5) ADD_FAILURE() << "address helpers at " << i;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(UnitSupport, EdgeCasesOfTheSmallHelpers) {
  auto m = make_machine();
  m->cpu.pc = 0x5000;
  // The return value is the number of extra cycles: 0 with the PC unchanged when not taken, 2 when
  // taken.
  EXPECT_EQ(compiled_branch_if(&m->cpu, 0, -128), 0);
  EXPECT_EQ(m->cpu.pc, 0x5000);
  // 0x80 must be taken as -128 and not +128, so the PC goes back to 0x4F80.
  EXPECT_EQ(compiled_branch_if(&m->cpu, 1, static_cast<int8_t>(0x80)), 2);
  EXPECT_EQ(m->cpu.pc, 0x5000 - 128);
  m->cpu.pc = 0xFFFE;
  EXPECT_EQ(compiled_branch_if(&m->cpu, 1, 4), 2);
  EXPECT_EQ(m->cpu.pc, 0x0002);

  m->cpu.x = 1;
  // The index wraps within the zero page, giving $2000 and not $2100.
  EXPECT_EQ(compiled_zp_x_address(&m->cpu, 0xFF), 0x2000);
  m->cpu.y = 1;
  EXPECT_EQ(compiled_add_y(&m->cpu, 0xFFFF), 0x0000);
  m->log.clear();
  compiled_zp_pointer_y(&m->cpu, 0xFF);
  // Two reads fetch the pointer; forming the address must not touch the byte it points to.
  ASSERT_EQ(m->log.size(), 2u);
  EXPECT_EQ(m->log[1].address, 0xF8u << 13);  // high byte from $2000

  m->log.clear();
  compiled_port_store(&m->cpu, 2, 0x44);
  EXPECT_EQ(m->log, (std::vector<Access>{{3, 2, 0x44}}));
  // Without a port callback the store is dropped and must not fall back to an ordinary bus write.
  m->cpu.port_store = nullptr;
  m->log.clear();
  compiled_port_store(&m->cpu, 0, 0x44);
  EXPECT_TRUE(m->log.empty());
}
