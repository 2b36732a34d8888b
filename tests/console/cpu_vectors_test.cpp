// Conformance of the interpreter with the HuC6280 single-step vectors kept
// beside the checkout (never copied into the repository). Each vector runs
// one instruction on flat memory; final registers, MPRs, memory and total
// cycles must match, except for the listed cases where our own rules differ
// from the core the vectors were made with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/interp.h"
#include "tests/support/flat_cpu.h"

// What a vector check compares.
enum VectorField : uint32_t {
  kFieldA = 1u << 0,
  kFieldX = 1u << 1,
  kFieldY = 1u << 2,
  kFieldS = 1u << 3,
  kFieldP = 1u << 4,
  kFieldPc = 1u << 5,
  kFieldMpr = 1u << 6,
  kFieldMemory = 1u << 7,
  kFieldCycles = 1u << 8,
};

// Where the vectors and our instruction rules disagree, our rules hold. Each
// entry names the status bits allowed to differ; everything else must match.
struct ExpectedDifference {
  int opcode;
  uint8_t p_bits;
  const char* reason;
};

static const ExpectedDifference kExpectedDifferences[] = {
    {0x04, kFlagZ, "TSB zp: vectors set Z from A & m; ours from the new memory value A | m"},
    {0x0C, kFlagZ, "TSB abs: vectors set Z from A & m; ours from the new memory value A | m"},
    {0x14, kFlagZ, "TRB zp: vectors set Z from A & m; ours from the new memory value ~A & m"},
    {0x1C, kFlagZ, "TRB abs: vectors set Z from A & m; ours from the new memory value ~A & m"},
};

struct VectorState {
  uint8_t a, x, y, s, p;
  uint16_t pc;
  uint8_t mpr[8];
  std::vector<std::pair<uint32_t, uint8_t>> ram;
};

struct Vector {
  std::string name;
  uint32_t opcode;
  VectorState initial, final;
  uint32_t cycles;
};

static std::string vector_dir() {
  const char* env = std::getenv("QUILLRUN_CPU_VECTORS");
  std::string base = env && *env ? env : std::string(QUILLRUN_SOURCE_DIR) + "/../shared/cpu-vectors";
  std::string sub = base + "/huc6280";
  if (FILE* f = std::fopen((sub + "/00.json.bin").c_str(), "rb")) {
    std::fclose(f);
    return sub;
  }
  return base;
}

struct Reader {
  const std::vector<uint8_t>& data;
  size_t pos;
  bool ok;
  uint32_t u(int n) {
    if (pos + n > data.size()) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(data[pos + i]) << (8 * i);
    pos += n;
    return v;
  }
};

static bool read_state(Reader& r, VectorState* st) {
  size_t start = r.pos;
  uint32_t size = r.u(4);
  st->a = r.u(1);
  st->x = r.u(1);
  st->y = r.u(1);
  st->s = r.u(1);
  st->p = r.u(1);
  st->pc = r.u(2);
  for (uint8_t& m : st->mpr) m = r.u(1);
  uint32_t n = r.u(4);
  if (!r.ok || n > 100000) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t addr = r.u(4);
    uint8_t v = r.u(1);
    st->ram.emplace_back(addr, v);
  }
  return r.ok && r.pos == start + size;
}

// Empty with a message when the file is missing or malformed.
static std::vector<Vector> load_vectors(const std::string& path, std::string* error) {
  std::vector<uint8_t> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path;
    return {};
  }
  uint8_t buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + got);
  std::fclose(f);
  Reader r{data, 0, true};
  uint32_t count = r.u(4);
  std::vector<Vector> out;
  for (uint32_t i = 0; i < count && r.ok; ++i) {
    size_t start = r.pos;
    uint32_t size = r.u(4);
    Vector v;
    if (r.pos + 50 > data.size()) break;
    v.name.assign(reinterpret_cast<const char*>(&data[r.pos]), 50);
    v.name.erase(v.name.find_last_not_of(std::string(" \0", 2)) + 1);
    r.pos += 50;
    v.opcode = r.u(4);
    if (!read_state(r, &v.initial) || !read_state(r, &v.final)) break;
    v.cycles = r.u(4);
    r.pos = start + size;  // skip the per-cycle bus log: it includes dummy accesses we do not make
    if (!r.ok || r.pos > data.size()) break;
    out.push_back(std::move(v));
  }
  if (out.size() != count) {
    *error = "malformed vector file " + path;
    return {};
  }
  return out;
}

// Fields in which one vector's result differs from the interpreter's.
// Status bits in p_bits may differ; *p_seen collects the ones that did.
static uint32_t run_vector(FlatCpu* flat, const Vector& v, uint8_t p_bits, uint8_t* p_seen, std::string* detail) {
  flat_cpu_init(flat);
  flat->logging = false;
  CpuState& c = flat->cpu;
  c.a = v.initial.a;
  c.x = v.initial.x;
  c.y = v.initial.y;
  c.s = v.initial.s;
  c.p = v.initial.p;
  c.pc = v.initial.pc;
  std::memcpy(c.mpr, v.initial.mpr, 8);
  for (auto [addr, value] : v.initial.ram) flat->memory[addr & (kFlatMemorySize - 1)] = value;
  int32_t cycles = interp_step(&c);

  uint32_t diff = 0;
  char line[160];
  auto reg = [&](uint32_t field, const char* name, unsigned got, unsigned want) {
    if (got == want) return;
    diff |= field;
    std::snprintf(line, sizeof line, " %s=%02X(want %02X)", name, got, want);
    *detail += line;
  };
  reg(kFieldA, "A", c.a, v.final.a);
  reg(kFieldX, "X", c.x, v.final.x);
  reg(kFieldY, "Y", c.y, v.final.y);
  reg(kFieldS, "S", c.s, v.final.s);
  *p_seen |= static_cast<uint8_t>((c.p ^ v.final.p) & p_bits);
  reg(kFieldP, "P", c.p & ~p_bits, v.final.p & ~p_bits);
  reg(kFieldPc, "PC", c.pc, v.final.pc);
  for (int i = 0; i < 8; ++i) reg(kFieldMpr, "MPR", c.mpr[i], v.final.mpr[i]);
  for (auto [addr, value] : v.final.ram) {
    uint8_t got = flat->memory[addr & (kFlatMemorySize - 1)];
    if (got != value) {
      diff |= kFieldMemory;
      std::snprintf(line, sizeof line, " [%06X]=%02X(want %02X)", addr, got, value);
      *detail += line;
    }
  }
  reg(kFieldCycles, "cycles", static_cast<unsigned>(cycles), v.cycles);
  return diff;
}

class CpuVectors : public ::testing::TestWithParam<int> {};

TEST_P(CpuVectors, MatchExceptListedDifferences) {
  const int opcode = GetParam();
  const std::string dir = vector_dir();
  char file[32];
  std::snprintf(file, sizeof file, "/%02x.json.bin", opcode);
  const std::string path = dir + file;
  std::string error;
  std::vector<Vector> vectors = load_vectors(path, &error);
  if (vectors.empty()) {
    FILE* probe = std::fopen((dir + "/00.json.bin").c_str(), "rb");
    if (!probe) {
      // Away from CI the vectors are optional; in CI (CI set, or the build
      // requires them) their absence is a failure, never a silent pass.
      const char* ci = std::getenv("CI");
      if (QUILLRUN_REQUIRE_CPU_VECTORS || (ci && *ci)) {
        FAIL() << "HuC6280 vectors not found: looked in " << dir << " (set QUILLRUN_CPU_VECTORS)";
      }
      GTEST_SKIP() << "HuC6280 vectors not found: looked in " << dir << " (set QUILLRUN_CPU_VECTORS)";
    }
    std::fclose(probe);
    FAIL() << error;
  }

  uint8_t p_bits = 0;
  for (const ExpectedDifference& d : kExpectedDifferences) {
    if (d.opcode == opcode) p_bits |= d.p_bits;
  }
  static FlatCpu flat;  // 2 MiB: reused across vectors
  uint8_t p_seen = 0;
  int failures = 0;
  for (const Vector& v : vectors) {
    std::string detail;
    if (run_vector(&flat, v, p_bits, &p_seen, &detail) != 0 && failures++ < 5) {
      ADD_FAILURE() << v.name << ":" << detail;
    }
  }
  EXPECT_EQ(failures, 0) << failures << " of " << vectors.size() << " vectors differ";
  // A listed difference that never shows up is stale: the table must stay honest.
  EXPECT_EQ(p_seen, p_bits) << "an expected difference no longer occurs";
}

// The set has no block transfers (73, C3, D3, E3, F3); cpu_block_test covers them.
static std::vector<int> vector_opcodes() {
  std::vector<int> out;
  for (int op = 0; op < 256; ++op) {
    if (op != 0x73 && op != 0xC3 && op != 0xD3 && op != 0xE3 && op != 0xF3) out.push_back(op);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Opcodes, CpuVectors, ::testing::ValuesIn(vector_opcodes()), [](const auto& info) {
  char name[8];
  std::snprintf(name, sizeof name, "op%02X", info.param);
  return std::string(name);
});
