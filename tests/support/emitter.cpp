#include "tests/support/emitter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "compiled/compiled_lookup.h"
#include "compiled/compiled_verify.h"
#include "console/cpu_tables.h"

namespace {

// ---------------------------------------------------------------------------
// The instruction set as the emitter needs it: a mnemonic and a mode.

enum Mode { IMP, ACC, IMM, ZP, ZPX, ZPY, ABS, ABSX, ABSY, IZP, IZX, IZY, REL, ZPREL, IND, INDX, TSTZP, TSTABS, TSTZPX, TSTABSX, BLK, BAD };

struct OpInfo {
  const char* name;
  Mode mode;
};

// Row by row as the opcode map; "???" are the undefined opcodes.
const OpInfo kOps[256] = {
    {"BRK", IMP}, {"ORA", IZX}, {"SXY", IMP}, {"ST0", IMM}, {"TSB", ZP}, {"ORA", ZP}, {"ASL", ZP}, {"RMB", ZP},
    {"PHP", IMP}, {"ORA", IMM}, {"ASL", ACC}, {"???", BAD}, {"TSB", ABS}, {"ORA", ABS}, {"ASL", ABS}, {"BBR", ZPREL},
    {"BPL", REL}, {"ORA", IZY}, {"ORA", IZP}, {"ST1", IMM}, {"TRB", ZP}, {"ORA", ZPX}, {"ASL", ZPX}, {"RMB", ZP},
    {"CLC", IMP}, {"ORA", ABSY}, {"INC", ACC}, {"???", BAD}, {"TRB", ABS}, {"ORA", ABSX}, {"ASL", ABSX}, {"BBR", ZPREL},
    {"JSR", ABS}, {"AND", IZX}, {"SAX", IMP}, {"ST2", IMM}, {"BIT", ZP}, {"AND", ZP}, {"ROL", ZP}, {"RMB", ZP},
    {"PLP", IMP}, {"AND", IMM}, {"ROL", ACC}, {"???", BAD}, {"BIT", ABS}, {"AND", ABS}, {"ROL", ABS}, {"BBR", ZPREL},
    {"BMI", REL}, {"AND", IZY}, {"AND", IZP}, {"???", BAD}, {"BIT", ZPX}, {"AND", ZPX}, {"ROL", ZPX}, {"RMB", ZP},
    {"SEC", IMP}, {"AND", ABSY}, {"DEC", ACC}, {"???", BAD}, {"BIT", ABSX}, {"AND", ABSX}, {"ROL", ABSX}, {"BBR", ZPREL},
    {"RTI", IMP}, {"EOR", IZX}, {"SAY", IMP}, {"TMA", IMM}, {"BSR", REL}, {"EOR", ZP}, {"LSR", ZP}, {"RMB", ZP},
    {"PHA", IMP}, {"EOR", IMM}, {"LSR", ACC}, {"???", BAD}, {"JMP", ABS}, {"EOR", ABS}, {"LSR", ABS}, {"BBR", ZPREL},
    {"BVC", REL}, {"EOR", IZY}, {"EOR", IZP}, {"TAM", IMM}, {"CSL", IMP}, {"EOR", ZPX}, {"LSR", ZPX}, {"RMB", ZP},
    {"CLI", IMP}, {"EOR", ABSY}, {"PHY", IMP}, {"???", BAD}, {"???", BAD}, {"EOR", ABSX}, {"LSR", ABSX}, {"BBR", ZPREL},
    {"RTS", IMP}, {"ADC", IZX}, {"CLA", IMP}, {"???", BAD}, {"STZ", ZP}, {"ADC", ZP}, {"ROR", ZP}, {"RMB", ZP},
    {"PLA", IMP}, {"ADC", IMM}, {"ROR", ACC}, {"???", BAD}, {"JMP", IND}, {"ADC", ABS}, {"ROR", ABS}, {"BBR", ZPREL},
    {"BVS", REL}, {"ADC", IZY}, {"ADC", IZP}, {"TII", BLK}, {"STZ", ZPX}, {"ADC", ZPX}, {"ROR", ZPX}, {"RMB", ZP},
    {"SEI", IMP}, {"ADC", ABSY}, {"PLY", IMP}, {"???", BAD}, {"JMP", INDX}, {"ADC", ABSX}, {"ROR", ABSX}, {"BBR", ZPREL},
    {"BRA", REL}, {"STA", IZX}, {"CLX", IMP}, {"TST", TSTZP}, {"STY", ZP}, {"STA", ZP}, {"STX", ZP}, {"SMB", ZP},
    {"DEY", IMP}, {"BIT", IMM}, {"TXA", IMP}, {"???", BAD}, {"STY", ABS}, {"STA", ABS}, {"STX", ABS}, {"BBS", ZPREL},
    {"BCC", REL}, {"STA", IZY}, {"STA", IZP}, {"TST", TSTABS}, {"STY", ZPX}, {"STA", ZPX}, {"STX", ZPY}, {"SMB", ZP},
    {"TYA", IMP}, {"STA", ABSY}, {"TXS", IMP}, {"???", BAD}, {"STZ", ABS}, {"STA", ABSX}, {"STZ", ABSX}, {"BBS", ZPREL},
    {"LDY", IMM}, {"LDA", IZX}, {"LDX", IMM}, {"TST", TSTZPX}, {"LDY", ZP}, {"LDA", ZP}, {"LDX", ZP}, {"SMB", ZP},
    {"TAY", IMP}, {"LDA", IMM}, {"TAX", IMP}, {"???", BAD}, {"LDY", ABS}, {"LDA", ABS}, {"LDX", ABS}, {"BBS", ZPREL},
    {"BCS", REL}, {"LDA", IZY}, {"LDA", IZP}, {"TST", TSTABSX}, {"LDY", ZPX}, {"LDA", ZPX}, {"LDX", ZPY}, {"SMB", ZP},
    {"CLV", IMP}, {"LDA", ABSY}, {"TSX", IMP}, {"???", BAD}, {"LDY", ABSX}, {"LDA", ABSX}, {"LDX", ABSY}, {"BBS", ZPREL},
    {"CPY", IMM}, {"CMP", IZX}, {"CLY", IMP}, {"TDD", BLK}, {"CPY", ZP}, {"CMP", ZP}, {"DEC", ZP}, {"SMB", ZP},
    {"INY", IMP}, {"CMP", IMM}, {"DEX", IMP}, {"???", BAD}, {"CPY", ABS}, {"CMP", ABS}, {"DEC", ABS}, {"BBS", ZPREL},
    {"BNE", REL}, {"CMP", IZY}, {"CMP", IZP}, {"TIN", BLK}, {"CSH", IMP}, {"CMP", ZPX}, {"DEC", ZPX}, {"SMB", ZP},
    {"CLD", IMP}, {"CMP", ABSY}, {"PHX", IMP}, {"???", BAD}, {"???", BAD}, {"CMP", ABSX}, {"DEC", ABSX}, {"BBS", ZPREL},
    {"CPX", IMM}, {"SBC", IZX}, {"???", BAD}, {"TIA", BLK}, {"CPX", ZP}, {"SBC", ZP}, {"INC", ZP}, {"SMB", ZP},
    {"INX", IMP}, {"SBC", IMM}, {"NOP", IMP}, {"???", BAD}, {"CPX", ABS}, {"SBC", ABS}, {"INC", ABS}, {"BBS", ZPREL},
    {"BEQ", REL}, {"SBC", IZY}, {"SBC", IZP}, {"TAI", BLK}, {"SET", IMP}, {"SBC", ZPX}, {"INC", ZPX}, {"SMB", ZP},
    {"SED", IMP}, {"SBC", ABSY}, {"PLX", IMP}, {"???", BAD}, {"???", BAD}, {"SBC", ABSX}, {"INC", ABSX}, {"BBS", ZPREL},
};

bool is(uint8_t op, const char* name) { return std::string(kOps[op].name) == name; }
bool is_cond_branch(uint8_t op) { return kOps[op].mode == REL && !is(op, "BRA") && !is(op, "BSR"); }
bool is_bbx(uint8_t op) { return kOps[op].mode == ZPREL; }
bool ends_flow(uint8_t op) {
  return is(op, "BRK") || is(op, "RTS") || is(op, "RTI") || is(op, "JMP") || is(op, "BRA");
}
// Instructions after which the frame makes its write check.
bool writes_memory(uint8_t op) {
  const std::string n = kOps[op].name;
  Mode m = kOps[op].mode;
  if (n == "STA" || n == "STX" || n == "STY" || n == "STZ" || n == "TSB" || n == "TRB" || n == "RMB" || n == "SMB")
    return true;
  if ((n == "ASL" || n == "LSR" || n == "ROL" || n == "ROR" || n == "INC" || n == "DEC") && m != ACC) return true;
  return m == BLK;
}

std::string hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "0x%0*X", digits, v);
  return buf;
}

// ---------------------------------------------------------------------------
// What the emitter knows of guest memory: the image's banks at their windows,
// or an overlay's bytes at its destination.

struct Byte {
  bool ok;
  uint8_t value;
  uint32_t phys;
  int bank;
};

struct Memory {
  const EmitPlan* plan;
  const ProgramImage* image;
  std::map<std::string, uint16_t> labels;

  Byte image_byte(uint16_t logical) const {
    int window = logical >> 13;
    for (const EmitBank& b : plan->banks) {
      if (b.window != window) continue;
      size_t at = static_cast<size_t>(b.image_bank) * 8192 + (logical & 0x1FFF);
      if (b.bank < 0 || at >= image->bytes.size()) return {false, 0, 0, -1};
      return {true, image->bytes[at], static_cast<uint32_t>(b.bank) << 13 | (logical & 0x1FFFu), b.bank};
    }
    return {false, 0, 0, -1};
  }
  // context -1 is the image as linked; k >= 0 adds overlay k.
  Byte at(int context, uint16_t logical) const {
    if (context >= 0) {
      const EmitOverlay& o = plan->overlays[static_cast<size_t>(context)];
      if (logical >= o.dest && logical < o.dest + o.length) {
        Byte src = image_byte(static_cast<uint16_t>(labels.at(o.source_label) + (logical - o.dest)));
        if (!src.ok) return src;
        int bank = (logical >> 13) == (o.dest >> 13) ? o.bank : o.next_bank;
        if (bank < 0) return {false, 0, 0, -1};
        return {true, src.value, static_cast<uint32_t>(bank) << 13 | (logical & 0x1FFFu), bank};
      }
    }
    return image_byte(logical);
  }
};

struct Insn {
  uint16_t addr = 0;
  uint8_t op = 0;
  int len = 0;
  uint8_t b[7] = {};
  bool live[7] = {};
  uint32_t phys[7] = {};
  std::vector<std::pair<int, int>> other_windows;  // (window, bank) besides the first byte's
  int bank = 0;                                    // bank of the first byte's window
  std::string fault;
  int fault_number = 0;
};

struct Piece {
  int page;  // logical page of the instructions' first bytes
  std::string name;
  std::vector<uint32_t> phys;  // listed bytes, ascending
  std::map<uint32_t, uint8_t> expected;
};

struct Region {
  int index;
  int context;
  uint16_t start = 0;  // the entry it was followed from
  std::map<uint16_t, Insn> insns;
  std::map<int, Piece> pieces;
  std::string name() const { return "region_" + std::to_string(index); }
};

struct Writer {
  const EmitPlan& plan;
  const Memory& memory;
  EmitStyle style;
  std::ostringstream out;
  std::set<uint16_t> live_addrs;
  std::map<uint16_t, std::pair<std::string, int>> faults;  // kind, number from 1
  // Regions written into part files of their own: region functions and
  // verification records then link across the set's files.
  bool split = false;

  bool opt() const { return style == kEmitOptimized; }
  const char* local() const { return split ? "" : "static "; }

  // ---- decoding and region building

  bool decode(int context, uint16_t addr, Insn* insn) const {
    Byte first = memory.at(context, addr);
    if (!first.ok) return false;
    uint8_t op = first.value;
    if (kOps[op].mode == BAD) return false;
    insn->addr = addr;
    insn->op = op;
    insn->len = kInstructionLength[op];
    insn->bank = first.bank;
    insn->other_windows.clear();
    for (int k = 0; k < insn->len; ++k) {
      uint16_t a = static_cast<uint16_t>(addr + k);
      Byte b = memory.at(context, a);
      if (!b.ok) return false;
      insn->b[k] = b.value;
      insn->phys[k] = b.phys;
      insn->live[k] = k > 0 && live_addrs.count(a) != 0;
      int w = a >> 13;
      if (w != (addr >> 13)) {
        bool seen = false;
        for (auto& ow : insn->other_windows) seen |= ow.first == w;
        if (!seen) insn->other_windows.push_back({w, b.bank});
      }
    }
    auto f = faults.find(addr);
    insn->fault = f == faults.end() ? "" : f->second.first;
    insn->fault_number = f == faults.end() ? 0 : f->second.second;
    return true;
  }

  uint16_t fall(const Insn& i) const { return static_cast<uint16_t>(i.addr + i.len); }
  uint16_t target(const Insn& i) const {
    Mode m = kOps[i.op].mode;
    if (m == REL) return static_cast<uint16_t>(fall(i) + static_cast<int8_t>(i.b[1]));
    if (m == ZPREL) return static_cast<uint16_t>(fall(i) + static_cast<int8_t>(i.b[2]));
    return static_cast<uint16_t>(i.b[2] << 8 | i.b[1]);
  }

  // Follows the code from entry; calls found on the way become entries of
  // their own.
  void walk(int context, uint16_t entry, Region* r, std::vector<std::pair<int, uint16_t>>* more) const {
    std::vector<uint16_t> todo{entry};
    while (!todo.empty()) {
      uint16_t a = todo.back();
      todo.pop_back();
      if (r->insns.count(a)) continue;
      Insn insn;
      if (!decode(context, a, &insn)) continue;
      r->insns[a] = insn;
      uint8_t op = insn.op;
      Mode m = kOps[op].mode;
      if (is(op, "JSR") || is(op, "BSR")) more->push_back({context, target(insn)});
      if (is_cond_branch(op) || is_bbx(op) || is(op, "BRA") || (is(op, "JMP") && m == ABS)) todo.push_back(target(insn));
      if (!ends_flow(op)) todo.push_back(fall(insn));
    }
  }

  void make_pieces(Region* r) const {
    for (auto& [addr, insn] : r->insns) {
      Piece& p = r->pieces[addr >> 8];
      p.page = addr >> 8;
      p.name = "rec_" + std::to_string(r->index) + "_" + hex(static_cast<unsigned>(addr >> 8), 2).substr(2);
      for (int k = 0; k < insn.len; ++k) {
        if (insn.live[k]) continue;  // read when it runs, unless another instruction lists it
        p.expected[insn.phys[k]] = insn.b[k];
      }
    }
    for (auto& [page, p] : r->pieces) {
      for (auto& [phys, v] : p.expected) p.phys.push_back(phys);
    }
  }

  // ---- code of one instruction

  std::string byte(const Insn& i, int k) const { return i.live[k] ? "lv" + std::to_string(k) : hex(i.b[k], 2); }
  bool const_word(const Insn& i, int lo) const { return !i.live[lo] && !i.live[lo + 1]; }
  std::string word(const Insn& i, int lo) const {
    if (const_word(i, lo)) return hex(static_cast<unsigned>(i.b[lo + 1] << 8 | i.b[lo]), 4);
    return "static_cast<uint16_t>(" + byte(i, lo + 1) + " << 8 | " + byte(i, lo) + ")";
  }

  // The effective address of a memory mode, and whether it is a constant.
  std::string address(const Insn& i, bool* constant) const {
    *constant = false;
    Mode m = kOps[i.op].mode;
    std::string b1 = byte(i, 1);
    switch (m) {
      case ZP:
        if (!opt()) return "compiled_zp_address(" + b1 + ")";
        if (!i.live[1]) {
          *constant = true;
          return hex(0x2000u | i.b[1], 4);
        }
        return "static_cast<uint16_t>(0x2000 | " + b1 + ")";
      case ZPX:
        return opt() ? "static_cast<uint16_t>(0x2000 | static_cast<uint8_t>(" + b1 + " + cpu->x))"
                     : "compiled_zp_x_address(cpu, " + b1 + ")";
      case ZPY:
        return opt() ? "static_cast<uint16_t>(0x2000 | static_cast<uint8_t>(" + b1 + " + cpu->y))"
                     : "compiled_zp_y_address(cpu, " + b1 + ")";
      case ABS:
        *constant = const_word(i, 1);
        return word(i, 1);
      case ABSX: return opt() ? "static_cast<uint16_t>(" + word(i, 1) + " + cpu->x)" : "cpu_add_x(cpu, " + word(i, 1) + ")";
      case ABSY: return opt() ? "static_cast<uint16_t>(" + word(i, 1) + " + cpu->y)" : "compiled_add_y(cpu, " + word(i, 1) + ")";
      case IZP: return opt() ? "cpu_read_zp_pointer(cpu, " + b1 + ")" : "compiled_read_zp_pointer(cpu, " + b1 + ")";
      case IZX:
        return opt() ? "cpu_read_zp_pointer(cpu, static_cast<uint8_t>(" + b1 + " + cpu->x))"
                     : "compiled_read_zp_pointer_x(cpu, " + b1 + ")";
      case IZY:
        return opt() ? "static_cast<uint16_t>(cpu_read_zp_pointer(cpu, " + b1 + ") + cpu->y)"
                     : "compiled_zp_pointer_y(cpu, " + b1 + ")";
      case TSTZP:
        if (opt() && !i.live[2]) {
          *constant = true;
          return hex(0x2000u | i.b[2], 4);
        }
        return opt() ? "static_cast<uint16_t>(0x2000 | " + byte(i, 2) + ")" : "compiled_zp_address(" + byte(i, 2) + ")";
      case TSTZPX:
        return opt() ? "static_cast<uint16_t>(0x2000 | static_cast<uint8_t>(" + byte(i, 2) + " + cpu->x))"
                     : "compiled_zp_x_address(cpu, " + byte(i, 2) + ")";
      case TSTABS:
        *constant = const_word(i, 2);
        return word(i, 2);
      case TSTABSX: return opt() ? "static_cast<uint16_t>(" + word(i, 2) + " + cpu->x)" : "cpu_add_x(cpu, " + word(i, 2) + ")";
      default: return "0";
    }
  }

  // A data read or write at the address held in ea: in the optimized style a
  // constant address goes straight to its slot's MPR.
  std::string read(bool constant, uint16_t ea_value) const {
    if (opt() && constant) {
      return "cpu->read(cpu->ctx, static_cast<uint32_t>(cpu->mpr[" + std::to_string(ea_value >> 13) + "]) << 13 | " +
             hex(ea_value & 0x1FFFu, 4) + ")";
    }
    return "cpu_read(cpu, ea)";
  }
  std::string write(bool constant, uint16_t ea_value, const std::string& v) const {
    if (opt() && constant) {
      return "cpu->write(cpu->ctx, static_cast<uint32_t>(cpu->mpr[" + std::to_string(ea_value >> 13) + "]) << 13 | " +
             hex(ea_value & 0x1FFFu, 4) + ", " + v + ");";
    }
    return "cpu_write(cpu, ea, " + v + ");";
  }
  std::string nz(const std::string& reg) const {
    if (!opt()) return "cpu_set_nz(cpu, " + reg + ");";
    return "cpu->p = static_cast<uint8_t>((cpu->p & 0x7D) | (" + reg + " & 0x80) | (" + reg + " == 0 ? 0x02 : 0));";
  }
  std::string push(const std::string& v) const {
    if (!opt()) return "compiled_push(cpu, " + v + ");";
    return "cpu->write(cpu->ctx, static_cast<uint32_t>(cpu->mpr[1]) << 13 | (0x0100u + cpu->s), " + v +
           "); cpu->s = static_cast<uint8_t>(cpu->s - 1);";
  }
  static std::string reg_of(char c) { return std::string("cpu->") + static_cast<char>(c - 'A' + 'a'); }

  // The operation itself, after the operand is fetched: PC already holds the next address.
  void operation(const Insn& i, const std::string& ind) {
    const uint8_t op = i.op;
    const std::string n = kOps[op].name;
    const Mode m = kOps[op].mode;
    auto line = [&](const std::string& s) { out << ind << s << "\n"; };
    bool constant = false;
    uint16_t ea_value = 0;
    bool memory_mode = m == ZP || m == ZPX || m == ZPY || m == ABS || m == ABSX || m == ABSY || m == IZP || m == IZX ||
                       m == IZY || m == TSTZP || m == TSTZPX || m == TSTABS || m == TSTABSX;
    bool uses_ea = memory_mode && n != "JSR" && n != "JMP" && n != "RMB" && n != "SMB";
    if (uses_ea) {
      std::string ea = address(i, &constant);
      if (constant) ea_value = static_cast<uint16_t>(std::stoul(ea, nullptr, 16));
      // Only the optimized style folds a constant address into the access.
      if (!constant || !opt()) line("const uint16_t ea = " + ea + ";");
    }
    auto value = [&]() -> std::string {
      if (m == IMM) return byte(i, 1);
      return read(constant, ea_value);
    };
    static const std::map<std::string, int> kAlu = {{"ORA", 0}, {"AND", 1}, {"EOR", 2}, {"ADC", 3}};
    static const std::map<std::string, int> kShift = {{"ASL", 0}, {"LSR", 1}, {"ROL", 2}, {"ROR", 3}, {"INC", 4}, {"DEC", 5}};
    static const std::map<std::string, std::string> kFlagOps = {
        {"CLC", "cpu->p = static_cast<uint8_t>(cpu->p & ~0x01);"}, {"SEC", "cpu->p = static_cast<uint8_t>(cpu->p | 0x01);"},
        {"CLD", "cpu->p = static_cast<uint8_t>(cpu->p & ~0x08);"}, {"SED", "cpu->p = static_cast<uint8_t>(cpu->p | 0x08);"},
        {"CLV", "cpu->p = static_cast<uint8_t>(cpu->p & ~0x40);"}, {"CLI", "cpu->p = static_cast<uint8_t>(cpu->p & ~0x04);"},
        {"SEI", "cpu->p = static_cast<uint8_t>(cpu->p | 0x04);"},  {"SET", "cpu->p = static_cast<uint8_t>(cpu->p | 0x20);"},
        {"NOP", ""}, {"CSL", "cpu->speed = 0;"}, {"CSH", "cpu->speed = 1;"},
        {"CLA", "cpu->a = 0;"}, {"CLX", "cpu->x = 0;"}, {"CLY", "cpu->y = 0;"},
        {"TXS", "cpu->s = cpu->x;"},
    };
    if (n == "LDA" || n == "LDX" || n == "LDY") {
      std::string r = reg_of(n[2]);
      line(r + " = " + value() + ";");
      line(nz(r));
    } else if (n == "STA" || n == "STX" || n == "STY" || n == "STZ") {
      line(write(constant, ea_value, n == "STZ" ? "0" : reg_of(n[2])));
    } else if (kAlu.count(n)) {
      int kind = kAlu.at(n);
      line("const uint8_t v = " + value() + ";");
      if (opt() && kind < 3) {
        static const char* const kOp[3] = {"|", "&", "^"};
        line("if (t) {");
        line("  compiled_alu_tmode(cpu, " + std::to_string(kind) + ", v, 1, &extra);");
        line("} else {");
        line(std::string("  cpu->a = static_cast<uint8_t>(cpu->a ") + kOp[kind] + " v);");
        line("  " + nz("cpu->a"));
        line("}");
      } else {
        line("compiled_alu_tmode(cpu, " + std::to_string(kind) + ", v, t, &extra);");
      }
    } else if (n == "SBC") {
      line("compiled_sbc(cpu, " + value() + ", &extra);");
    } else if (n == "CMP" || n == "CPX" || n == "CPY") {
      std::string r = n == "CMP" ? "cpu->a" : reg_of(n[2]);
      line("cpu_compare(cpu, " + r + ", " + value() + ");");
    } else if (kShift.count(n) && m == ACC) {
      line("cpu->a = cpu_shift_op(cpu, " + std::to_string(kShift.at(n)) + ", cpu->a);");
    } else if (kShift.count(n)) {
      if (constant && opt()) line("const uint16_t ea = " + hex(ea_value, 4) + ";");
      line("cpu_rmw(cpu, " + std::to_string(kShift.at(n)) + ", ea);");
    } else if (n == "INX" || n == "INY" || n == "DEX" || n == "DEY") {
      std::string r = reg_of(n[2]);
      line(r + " = static_cast<uint8_t>(" + r + (n[0] == 'I' ? " + 1" : " - 1") + ");");
      line(nz(r));
    } else if (n == "TAX" || n == "TAY" || n == "TXA" || n == "TYA" || n == "TSX") {
      std::string from = reg_of(n[1]), to = reg_of(n[2]);
      line(to + " = " + from + ";");
      line(nz(to));
    } else if (n == "SAX" || n == "SAY" || n == "SXY") {
      std::string r1 = reg_of(n[1]), r2 = reg_of(n[2]);
      line("{ const uint8_t v = " + r1 + "; " + r1 + " = " + r2 + "; " + r2 + " = v; }");
    } else if (kFlagOps.count(n)) {
      if (!kFlagOps.at(n).empty()) line(kFlagOps.at(n));
    } else if (n == "BIT") {
      line("const uint8_t v = " + value() + ";");
      if (opt()) {
        line("cpu->p = static_cast<uint8_t>((cpu->p & 0x3D) | (v & 0xC0) | ((cpu->a & v) == 0 ? 0x02 : 0));");
      } else {
        line("compiled_bit(cpu, v);");
      }
    } else if (n == "TST") {
      if (constant && opt()) line("const uint16_t ea = " + hex(ea_value, 4) + ";");
      line("compiled_tst(cpu, " + byte(i, 1) + ", ea);");
    } else if (n == "TSB" || n == "TRB") {
      if (constant && opt()) line("const uint16_t ea = " + hex(ea_value, 4) + ";");
      line(std::string("cpu_tsb_trb(cpu, ea, ") + (n == "TSB" ? "1" : "0") + ");");
    } else if (n == "RMB" || n == "SMB") {
      line("cpu_rmb_smb(cpu, " + std::to_string((op >> 4) & 7) + ", " + (n == "SMB" ? "1" : "0") + ", " + byte(i, 1) + ");");
    } else if (is_cond_branch(op) || n == "BRA") {
      static const std::map<std::string, std::string> kCond = {
          {"BPL", "(cpu->p & 0x80) == 0"}, {"BMI", "(cpu->p & 0x80) != 0"}, {"BVC", "(cpu->p & 0x40) == 0"},
          {"BVS", "(cpu->p & 0x40) != 0"}, {"BCC", "(cpu->p & 0x01) == 0"}, {"BCS", "(cpu->p & 0x01) != 0"},
          {"BNE", "(cpu->p & 0x02) == 0"}, {"BEQ", "(cpu->p & 0x02) != 0"}, {"BRA", "true"}};
      std::string cond = kCond.at(n);
      if (opt()) {
        std::string to = i.live[1] ? "static_cast<uint16_t>(cpu->pc + static_cast<int8_t>(lv1))" : hex(target(i), 4);
        if (n == "BRA") {
          line("cpu->pc = " + to + ";");
          line("cpu->insn_cycles += 2;");
        } else {
          line("if (" + cond + ") {");
          line("  cpu->pc = " + to + ";");
          line("  cpu->insn_cycles += 2;");
          line("}");
        }
      } else {
        line("cpu->insn_cycles += compiled_branch_if(cpu, (" + cond + ") ? 1 : 0, static_cast<int8_t>(" + byte(i, 1) + "));");
      }
    } else if (is_bbx(op)) {
      line("cpu->insn_cycles += cpu_bbr_bbs(cpu, " + std::to_string((op >> 4) & 7) + ", " + (n == "BBS" ? "1" : "0") +
           ", " + byte(i, 1) + ", static_cast<int8_t>(" + byte(i, 2) + "));");
    } else if (n == "JMP" && m == ABS) {
      line("cpu->pc = " + word(i, 1) + ";");
    } else if (n == "JMP") {
      std::string ptr = m == IND ? word(i, 1)
                                 : (opt() ? "static_cast<uint16_t>(" + word(i, 1) + " + cpu->x)" : "cpu_add_x(cpu, " + word(i, 1) + ")");
      line("const uint16_t ptr = " + ptr + ";");
      line("const uint8_t lo = cpu_read(cpu, ptr);");
      line("const uint8_t hi = cpu_read(cpu, static_cast<uint16_t>(ptr + 1));");
      line("cpu->pc = static_cast<uint16_t>(hi << 8 | lo);");
    } else if (n == "JSR" || n == "BSR") {
      uint16_t ret = static_cast<uint16_t>(fall(i) - 1);
      std::string to = n == "JSR" ? word(i, 1)
                                  : (i.live[1] ? "static_cast<uint16_t>(" + hex(fall(i), 4) + " + static_cast<int8_t>(lv1))"
                                               : hex(target(i), 4));
      line(push(hex(ret >> 8, 2)));
      line(push(hex(ret & 0xFF, 2)));
      line("cpu->pc = " + to + ";");
    } else if (n == "RTS") {
      line("const uint8_t lo = cpu_pull(cpu);");
      line("const uint8_t hi = cpu_pull(cpu);");
      line("cpu->pc = static_cast<uint16_t>((hi << 8 | lo) + 1);");
    } else if (n == "RTI") {
      line("cpu->p = static_cast<uint8_t>(cpu_pull(cpu) & ~0x10);");
      line("const uint8_t lo = cpu_pull(cpu);");
      line("const uint8_t hi = cpu_pull(cpu);");
      line("cpu->pc = static_cast<uint16_t>(hi << 8 | lo);");
    } else if (n == "BRK") {
      uint16_t next = static_cast<uint16_t>(i.addr + 2);
      line(push(hex(next >> 8, 2)));
      line(push(hex(next & 0xFF, 2)));
      line(push("static_cast<uint8_t>(cpu->p | 0x10)"));
      line("cpu->p = static_cast<uint8_t>((cpu->p & 0xD7) | 0x04);");
      line("const uint8_t lo = cpu->read(cpu->ctx, static_cast<uint32_t>(cpu->mpr[7]) << 13 | 0x1FF6);");
      line("const uint8_t hi = cpu->read(cpu->ctx, static_cast<uint32_t>(cpu->mpr[7]) << 13 | 0x1FF7);");
      line("cpu->pc = static_cast<uint16_t>(hi << 8 | lo);");
    } else if (n == "PHA" || n == "PHX" || n == "PHY") {
      line(push(reg_of(n[2])));
    } else if (n == "PHP") {
      line(push("static_cast<uint8_t>(cpu->p | 0x10)"));
    } else if (n == "PLA" || n == "PLX" || n == "PLY") {
      std::string r = reg_of(n[2]);
      line(r + " = cpu_pull(cpu);");
      line(nz(r));
    } else if (n == "PLP") {
      line("cpu->p = static_cast<uint8_t>(cpu_pull(cpu) & ~0x10);");
    } else if (n == "TAM") {
      if (opt() && !i.live[1]) {
        for (int s = 0; s < 8; ++s) {
          if (i.b[1] & (1 << s)) line("cpu->mpr[" + std::to_string(s) + "] = cpu->a;");
        }
        if (i.b[1]) line("cpu->mpr_latch = cpu->a;");
      } else {
        line("cpu_tam(cpu, " + byte(i, 1) + ");");
      }
    } else if (n == "TMA") {
      line("cpu_tma(cpu, " + byte(i, 1) + ");");
    } else if (n == "ST0" || n == "ST1" || n == "ST2") {
      std::string port = n == "ST0" ? "0" : n == "ST1" ? "2" : "3";
      if (opt()) {
        line("if (cpu->port_store) cpu->port_store(cpu->ctx, " + port + ", " + byte(i, 1) + ");");
      } else {
        line("compiled_port_store(cpu, " + port + ", " + byte(i, 1) + ");");
      }
    } else if (m == BLK) {
      static const std::map<std::string, int> kKind = {{"TII", 0}, {"TDD", 1}, {"TIN", 2}, {"TIA", 3}, {"TAI", 4}};
      line("cpu_push_yax(cpu);");
      line("compiled_block_transfer(cpu, " + std::to_string(kKind.at(n)) + ", " + word(i, 1) + ", " + word(i, 3) + ", " +
           word(i, 5) + ");");
    } else {
      line("// " + n + ": no operation");
    }
    if (writes_memory(op)) last_store_io_ = constant && ea_value < 0x2000;
  }
  bool last_store_io_ = false;

  // ---- the frame around each instruction, and the region function

  std::string label(uint16_t a) const { return "i_" + hex(a, 4).substr(2); }

  // Going on at successor s of instruction i: window and piece checks, then
  // a jump to s.
  void edge(const Region& r, const Insn& i, uint16_t s, const std::string& ind) {
    const Insn& next = r.insns.at(s);
    for (auto [w, bank] : next.other_windows) {
      if (w == (i.addr >> 13)) continue;
      out << ind << "if (cpu->mpr[" << w << "] != " << hex(static_cast<unsigned>(bank), 2)
          << ") { emitter_trace(kEmitExitStraddle); return; }\n";
    }
    if ((s >> 13) != (i.addr >> 13)) {
      out << ind << "if (cpu->mpr[" << (s >> 13) << "] != " << hex(static_cast<unsigned>(next.bank), 2)
          << ") { emitter_trace(kEmitExitStraddle); return; }\n";
    }
    if ((s >> 8) != (i.addr >> 8)) {
      out << ind << "if (!compiled_verify(console, &" << r.pieces.at(s >> 8).name
          << ")) { emitter_trace(kEmitExitPieceRefused); return; }\n";
    }
    out << ind << "goto " << label(s) << ";\n";
  }

  void instruction(const Region& r, const Insn& i) {
    const uint8_t op = i.op;
    const std::string n = kOps[op].name;
    const std::string in = "  ";
    bool alu = n == "ORA" || n == "AND" || n == "EOR" || n == "ADC" || n == "SBC";
    out << label(i.addr) << ": {  // " << n;
    for (int k = 0; k < i.len; ++k) out << " " << hex(i.b[k], 2).substr(2) << (i.live[k] ? "*" : "");
    out << "\n";
    out << in << "if (cpu->on_instruction) cpu->on_instruction(cpu->ctx, 0);\n";
    if (alu && n != "SBC") out << in << "const int t = (cpu->p & 0x20) ? 1 : 0;\n";
    out << in << "cpu->p = static_cast<uint8_t>(cpu->p & 0xDF);\n";
    out << in << "cpu->extra_clocks = 0;\n";
    out << in << "cpu->clocks_done = 0;\n";
    if (opt()) {
      out << in << "cpu->insn_cycles = " << static_cast<int>(kCycleTable[op]) << ";\n";
    } else {
      out << in << "cpu->insn_cycles = compiled_unit::kCycleTable[" << hex(op, 2) << "];\n";
    }
    out << in << "cpu_update_pending(cpu);\n";
    uint16_t next = n == "BRK" ? static_cast<uint16_t>(i.addr + 2) : fall(i);
    out << in << "cpu->pc = " << hex(next, 4) << ";\n";
    for (int k = 1; k < i.len; ++k) {
      if (i.live[k]) {
        out << in << "const uint8_t lv" << k << " = compiled_read_phys(console, " << hex(i.phys[k], 6) << ");\n";
      }
    }
    if (alu) out << in << "int32_t extra = 0;\n";
    out << in << "{\n";
    operation(i, in + "  ");
    out << in << "}\n";
    if (alu) out << in << "cpu->insn_cycles += extra;\n";
    if (!i.fault.empty()) {
      out << in << "if (g_emitter_fault == " << i.fault_number << ") {  // injected fault\n";
      if (i.fault == "cycle") out << in << "  cpu->insn_cycles += 1;\n";
      if (i.fault == "carry") out << in << "  cpu->p = static_cast<uint8_t>(cpu->p ^ 0x01);\n";
      if (i.fault == "accumulator") out << in << "  cpu->a = static_cast<uint8_t>(cpu->a ^ 0x01);\n";
      out << in << "}\n";
    }
    out << in << "int irq = 0;\n";
    out << in << "if (cpu->irq_pending != 0 || (cpu->irq_request & kIrqTimer)) irq = cpu_take_irq(cpu);\n";
    out << in << "cpu_catch_up(cpu);\n";
    out << in << "cpu->cycles += static_cast<uint64_t>(static_cast<int64_t>(cpu->insn_cycles));\n";
    out << in << "if (cpu->on_instruction) cpu->on_instruction(cpu->ctx, 1);\n";
    out << in << "if (irq) { emitter_trace(kEmitExitInterrupt); return; }\n";
    out << in << "if (cpu->stop) { emitter_trace(kEmitExitStop); return; }\n";
    const Piece& piece = r.pieces.at(i.addr >> 8);
    if (writes_memory(op)) {
      out << in << "if (compiled_key_changed(console, &" << piece.name << ")) { emitter_trace(kEmitExitWriteCheck); return; }\n";
      out << in << "emitter_trace(" << (last_store_io_ ? "kEmitIoStoreContinued" : "kEmitStoreContinued") << ");\n";
    }
    auto in_region = [&](uint16_t a) { return r.insns.count(a) != 0; };
    Mode m = kOps[op].mode;
    if (n == "TAM") {
      out << in << "emitter_trace(kEmitExitTam);\n" << in << "return;\n";
    } else if (n == "JSR" || n == "BSR" || n == "RTS" || n == "RTI" || n == "BRK" || (n == "JMP" && m != ABS)) {
      out << in << "emitter_trace(kEmitExitTransfer);\n" << in << "return;\n";
    } else if (is_cond_branch(op) || is_bbx(op)) {
      uint16_t tk = target(i), fl = fall(i);
      bool live = is_bbx(op) ? (i.live[1] || i.live[2]) : i.live[1];
      if (!live) {
        out << in << "if (cpu->pc == " << hex(tk, 4) << ") {\n";
        if (in_region(tk)) edge(r, i, tk, in + "  ");
        else out << in << "  emitter_trace(kEmitExitLeftRegion);\n" << in << "  return;\n";
        out << in << "}\n";
        if (in_region(fl)) edge(r, i, fl, in);
        else out << in << "emitter_trace(kEmitExitLeftRegion);\n" << in << "return;\n";
      } else {
        for (uint16_t s : {tk, fl}) {
          if (!in_region(s)) continue;
          out << in << "if (cpu->pc == " << hex(s, 4) << ") {\n";
          edge(r, i, s, in + "  ");
          out << in << "}\n";
        }
        out << in << "emitter_trace(cpu->pc == " << hex(tk, 4) << " || cpu->pc == " << hex(fl, 4)
            << " ? kEmitExitLeftRegion : kEmitExitLiveMismatch);\n" << in << "return;\n";
      }
    } else if (n == "BRA" || n == "JMP") {
      uint16_t tk = target(i);
      if (in_region(tk)) {
        out << in << "if (cpu->pc == " << hex(tk, 4) << ") {\n";
        edge(r, i, tk, in + "  ");
        out << in << "}\n";
      }
      out << in << "emitter_trace(cpu->pc == " << hex(tk, 4) << " ? kEmitExitLeftRegion : kEmitExitLiveMismatch);\n"
          << in << "return;\n";
    } else {
      uint16_t fl = fall(i);
      if (in_region(fl)) edge(r, i, fl, in);
      else out << in << "emitter_trace(kEmitExitLeftRegion);\n" << in << "return;\n";
    }
    out << "}\n";
  }

  void entry_case(const Region& r, const Insn& i, const std::string& ind) {
    out << ind << "if (!compiled_verify(console, &" << r.pieces.at(i.addr >> 8).name
        << ")) { emitter_trace(kEmitExitRefused); return; }\n";
    for (auto [w, bank] : i.other_windows) {
      out << ind << "if (cpu->mpr[" << w << "] != " << hex(static_cast<unsigned>(bank), 2)
          << ") { emitter_trace(kEmitExitStraddle); return; }\n";
    }
    out << ind << "emitter_count(&g_region_runs[" << r.index << "]);\n";
    out << ind << "goto " << label(i.addr) << ";\n";
  }

  void region(const Region& r) {
    out << "\n// Region " << r.index << (r.context >= 0 ? " (overlay " + std::to_string(r.context) + ")" : "") << ": "
        << r.insns.size() << " instructions, " << r.pieces.size() << " pieces.\n";
    out << "[[maybe_unused]] " << local() << "void " << r.name() << "(CpuState* cpu) {\n";
    out << "  Console* const console = compiled_console(cpu);\n";
    out << "  emitter_count(&g_region_calls[" << r.index << "]);\n";
    if (opt()) {
      out << "  switch (cpu->pc) {\n";
      for (auto& [a, i] : r.insns) {
        out << "    case " << hex(a, 4) << ":\n";
        entry_case(r, i, "      ");
      }
      out << "    default:\n      emitter_trace(kEmitExitNoInstruction);\n      return;\n  }\n";
    } else {
      // One jump table over every byte offset of the region's range.
      uint16_t lo = r.insns.begin()->first, hi = r.insns.rbegin()->first;
      out << "  if (cpu->pc < " << hex(lo, 4) << " || cpu->pc > " << hex(hi, 4)
          << ") { emitter_trace(kEmitExitNoInstruction); return; }\n";
      out << "  switch (cpu->pc - " << hex(lo, 4) << ") {\n";
      for (unsigned a = lo; a <= hi; ++a) {
        out << "    case " << (a - lo) << ":\n";
        auto it = r.insns.find(static_cast<uint16_t>(a));
        if (it == r.insns.end()) {
          out << "      emitter_trace(kEmitExitNoInstruction);\n      return;\n";
        } else {
          entry_case(r, it->second, "      ");
        }
      }
      out << "    default:\n      return;\n  }\n";
    }
    for (auto& [a, i] : r.insns) instruction(r, i);
    out << "}\n";
  }

  void records(const Region& r) {
    for (auto& [page, p] : r.pieces) {
      // Runs of consecutive physical bytes become ranges.
      std::vector<std::pair<uint32_t, std::vector<uint8_t>>> runs;
      for (uint32_t phys : p.phys) {
        if (runs.empty() || runs.back().first + runs.back().second.size() != phys) runs.push_back({phys, {}});
        runs.back().second.push_back(p.expected.at(phys));
      }
      std::vector<int> pages;
      for (uint32_t phys : p.phys) {
        int pg = compiled_page_index(phys);
        if (pages.empty() || pages.back() != pg) pages.push_back(pg);
      }
      for (size_t k = 0; k < runs.size(); ++k) {
        out << "static const uint8_t " << p.name << "_b" << k << "[] = {";
        for (size_t j = 0; j < runs[k].second.size(); ++j) out << (j ? ", " : "") << hex(runs[k].second[j], 2);
        out << "};\n";
      }
      out << "static const VerifyRange " << p.name << "_ranges[] = {";
      for (size_t k = 0; k < runs.size(); ++k) {
        out << (k ? ", " : "") << "{" << hex(runs[k].first, 6) << ", " << runs[k].second.size() << ", " << p.name << "_b" << k << "}";
      }
      out << "};\n";
      out << "static const uint16_t " << p.name << "_pages[] = {";
      for (size_t k = 0; k < pages.size(); ++k) out << (k ? ", " : "") << pages[k];
      out << "};\n";
      out << local() << "RegionVerifyRecord " << p.name << " = {" << p.name << "_ranges, " << runs.size() << ", " << p.name
          << "_pages, " << pages.size() << ", 0, 0};\n";
    }
  }
};

}  // namespace

bool emitter_parse_plan(const std::string& text, EmitPlan* plan, std::string* error) {
  *plan = EmitPlan{};
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    auto number_of = [&](int base, long* v) {
      std::string s;
      if (!(words >> s)) return false;
      char* end = nullptr;
      *v = std::strtol(s.c_str(), &end, base);
      return end && *end == '\0';
    };
    long a = 0, b = 0, c = 0;
    std::string s;
    if (word == "program") {
      if (!(words >> plan->program)) return fail("program needs a name");
    } else if (word == "bank") {
      if (!number_of(10, &a) || !number_of(10, &b) || !(words >> s)) return fail("bank IMAGE_BANK WINDOW BANK|rom");
      c = s == "rom" ? -1 : std::strtol(s.c_str(), nullptr, 16);
      plan->banks.push_back({static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)});
    } else if (word == "copy") {
      if (!number_of(10, &a) || !number_of(16, &b)) return fail("copy IMAGE_BANK BANK");
      plan->copies.push_back({static_cast<int>(a), static_cast<int>(b)});
    } else if (word == "entry") {
      if (!(words >> s)) return fail("entry LABEL");
      plan->entries.push_back(s);
    } else if (word == "live") {
      if (!(words >> s) || !number_of(10, &a)) return fail("live LABEL OFFSET");
      plan->live.push_back({s, static_cast<int>(a)});
    } else if (word == "overlay") {
      const char* usage = "overlay SOURCE_LABEL LENGTH DEST BANK [NEXT_BANK]";
      if (!(words >> s) || !number_of(10, &a) || !number_of(16, &b) || !number_of(16, &c)) return fail(usage);
      long next = -1;
      std::string rest;
      if (words >> rest) {
        char* end = nullptr;
        next = std::strtol(rest.c_str(), &end, 16);
        if (*end != '\0') return fail(usage);
      }
      plan->overlays.push_back({s, static_cast<int>(a), static_cast<uint16_t>(b), static_cast<int>(c), static_cast<int>(next)});
    } else if (word == "fault") {
      std::string kind;
      if (!(words >> s >> kind)) return fail("fault LABEL KIND");
      if (kind != "cycle" && kind != "carry" && kind != "accumulator") return fail("unknown fault kind " + kind);
      plan->faults.push_back({s, kind});
    } else {
      return fail("unknown word " + word);
    }
  }
  if (plan->program.empty()) return fail("no program line");
  return true;
}

bool emitter_read_plan(const std::string& path, EmitPlan* plan, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return emitter_parse_plan(text.str(), plan, error);
}

bool emitter_write_set(const EmitPlan& plan, const ProgramImage& image, EmitStyle style, bool with_faults,
                       const std::string& set_name, std::string* out, std::string* error,
                       std::vector<std::string>* parts, int part_count) {
  Memory memory{&plan, &image, {}};
  for (const ProgramLabel& l : image.labels) memory.labels[l.name] = l.value;
  auto label = [&](const std::string& name, uint16_t* v) {
    auto it = memory.labels.find(name);
    if (it == memory.labels.end()) {
      *error = "no label " + name + " in " + image.name;
      return false;
    }
    *v = it->second;
    return true;
  };
  Writer w{plan, memory, style, {}, {}, {}};
  for (const EmitLive& l : plan.live) {
    uint16_t v;
    if (!label(l.label, &v)) return false;
    w.live_addrs.insert(static_cast<uint16_t>(v + l.offset));
  }
  if (with_faults) {
    int number = 0;
    for (const EmitFault& f : plan.faults) {
      uint16_t v;
      if (!label(f.label, &v)) return false;
      w.faults[v] = {f.kind, ++number};
    }
  }
  for (const EmitOverlay& o : plan.overlays) {
    uint16_t v;
    if (!label(o.source_label, &v)) return false;
  }

  // Regions: one per entry, in precedence order (the order found).
  std::vector<std::pair<int, uint16_t>> todo;
  for (const std::string& e : plan.entries) {
    uint16_t v;
    if (!label(e, &v)) return false;
    todo.push_back({-1, v});
  }
  for (size_t k = 0; k < plan.overlays.size(); ++k) todo.push_back({static_cast<int>(k), plan.overlays[k].dest});
  std::vector<Region> regions;
  std::set<std::pair<int, uint16_t>> seen;
  for (size_t k = 0; k < todo.size(); ++k) {
    if (!seen.insert(todo[k]).second) continue;
    Region r;
    r.index = static_cast<int>(regions.size());
    r.context = todo[k].first;
    r.start = todo[k].second;
    w.walk(todo[k].first, todo[k].second, &r, &todo);
    if (r.insns.empty()) continue;
    w.make_pieces(&r);
    regions.push_back(std::move(r));
  }

  if (regions.empty()) {
    *error = "no code found from the entries of " + image.name;
    return false;
  }

  // Table entries: the regions with an instruction at each (key, offset).
  std::map<int, std::map<int, std::vector<int>>> entries;  // table index -> offset -> regions
  uint8_t opcodes[256] = {};
  for (const Region& r : regions) {
    for (auto& [a, i] : r.insns) {
      opcodes[i.op] = 1;
      int table = compiled_dispatch_index(a >> 13, i.bank);
      if (table >= 0) entries[table][a & 0x1FFF].push_back(r.index);
    }
  }
  std::map<std::vector<int>, int> chains;
  for (auto& [t, offsets] : entries) {
    for (auto& [o, list] : offsets) {
      if (list.size() > 1 && !chains.count(list)) {
        int id = static_cast<int>(chains.size());
        chains[list] = id;
      }
    }
  }

  std::ostringstream& o = w.out;
  std::ostringstream head;
  head << "// Written by the test emitter from " << image.name << " ("
       << (style == kEmitOptimized ? "optimized" : "unoptimized") << " style" << (with_faults ? ", with injected faults" : "")
       << "). Test infrastructure, not a product set: do not edit.\n";
  head << "#include <array>\n#include <cstdint>\n\n";
  head << "#include \"compiled/compiled_lookup.h\"\n#include \"compiled/unit_support.h\"\n";
  head << "#include \"tests/support/emitter_trace.h\"\n\n";
  head << "namespace " << set_name << " {\n\n";
  int records = 0;
  for (const Region& r : regions) records += static_cast<int>(r.pieces.size());
  o << head.str();
  if (parts == nullptr || part_count < 1) {
    for (const Region& r : regions) w.records(r);
    // Calls and runs of each region, for the tests (see emitter_trace.h).
    o << "\nuint64_t g_region_calls[" << regions.size() << "] = {};\n";
    o << "uint64_t g_region_runs[" << regions.size() << "] = {};\n";
    for (const Region& r : regions) w.region(r);
  } else {
    // Each region with its records goes to the part file with the least text
    // so far, largest first, so that the parts compile side by side in about
    // the same time. The set's own file declares what it links to.
    w.split = true;
    std::ostringstream shared;
    shared << "extern uint64_t g_region_calls[" << regions.size() << "];\n";
    shared << "extern uint64_t g_region_runs[" << regions.size() << "];\n";
    for (const Region& r : regions) {
      for (auto& [page, p] : r.pieces) shared << "extern RegionVerifyRecord " << p.name << ";\n";
    }
    std::vector<std::pair<std::string, int>> texts;  // region text, index
    const std::string main_text = o.str();
    for (const Region& r : regions) {
      w.out.str("");
      w.records(r);
      w.region(r);
      texts.push_back({w.out.str(), r.index});
    }
    std::vector<size_t> order(texts.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return texts[a].first.size() > texts[b].first.size(); });
    parts->assign(static_cast<size_t>(part_count), head.str() + shared.str());
    std::vector<size_t> load(static_cast<size_t>(part_count), 0);
    for (size_t k : order) {
      const size_t to = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
      (*parts)[to] += texts[k].first;
      load[to] += texts[k].first.size();
    }
    for (std::string& part : *parts) part += "\n}  // namespace " + set_name + "\n";
    w.out.str("");
    o << main_text << shared.str();
    o << "\nuint64_t g_region_calls[" << regions.size() << "] = {};\n";
    o << "uint64_t g_region_runs[" << regions.size() << "] = {};\n";
    for (const Region& r : regions) o << "void " << r.name() << "(CpuState* cpu);\n";
  }
  o << "\n";
  for (auto& [list, id] : chains) {
    o << "static void chain_" << id << "(CpuState* cpu) {\n  const uint64_t saved = cpu->cycles;\n";
    for (size_t k = 0; k < list.size(); ++k) {
      o << "  region_" << list[k] << "(cpu);\n";
      if (k + 1 < list.size()) o << "  if (cpu->cycles != saved) return;\n";
    }
    o << "}\n";
  }
  const char* const kKeys[kDispatchTableCount] = {"1F8", "280", "381", "382", "386", "482", "483", "583", "684"};
  for (auto& [t, offsets] : entries) {
    o << "\nstatic constexpr std::array<CompiledEntry, kDispatchOffsets> kTable" << kKeys[t] << " = [] {\n";
    o << "  std::array<CompiledEntry, kDispatchOffsets> t{};\n";
    for (auto& [off, list] : offsets) {
      o << "  t[" << hex(static_cast<unsigned>(off), 4) << "] = "
        << (list.size() == 1 ? "region_" + std::to_string(list[0]) : "chain_" + std::to_string(chains.at(list))) << ";\n";
    }
    o << "  return t;\n}();\n";
  }
  o << "\n// extern: the set's names are used from other files, as a real set's are.\nextern const CompiledEntry* const kDispatchTables[kDispatchTableCount] = {";
  for (int t = 0; t < kDispatchTableCount; ++t) {
    o << (t ? ", " : "") << (entries.count(t) ? std::string("kTable") + kKeys[t] + ".data()" : "nullptr");
  }
  o << "};\n";
  o << "extern const uint32_t kExpectedRomCrc = 0;\n";
  o << "extern const uint32_t kCompiledRegionCount = " << regions.size() << ";\n";
  o << "extern const uint32_t kVariantChainCount = " << chains.size() << ";\n";
  o << "extern const uint32_t kVerifyRecordCount = " << records << ";\n";
  o << "extern RegionVerifyRecord* const kVerifyRecordList[] = {";
  {
    int k = 0;
    for (const Region& r : regions) {
      for (auto& [page, p] : r.pieces) o << (k++ ? ", " : "") << "&" << p.name;
    }
  }
  o << "};\n";
  o << "extern const int kRegionOverlay[] = {";
  for (size_t k = 0; k < regions.size(); ++k) o << (k ? ", " : "") << regions[k].context;
  o << "};\n";
  o << "extern const uint16_t kRegionStart[] = {";
  for (size_t k = 0; k < regions.size(); ++k) o << (k ? ", " : "") << hex(regions[k].start, 4);
  o << "};\n";
  o << "extern const uint8_t kOpcodesCompiled[256] = {";
  for (int k = 0; k < 256; ++k) o << (k ? "," : "") << static_cast<int>(opcodes[k]);
  o << "};\n\n";
  o << "CompiledEntry compiled_code_lookup(int slot, int bank, int offset) {\n"
    << "  return compiled_dispatch_lookup(kDispatchTables, slot, bank, offset);\n}\n\n";
  o << "}  // namespace " << set_name << "\n";
  *out = o.str();
  return true;
}
