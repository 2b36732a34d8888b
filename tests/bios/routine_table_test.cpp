// The routine tables: which routines exist, where, with which blocks, and
// what the installed map sends each address to.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "bios/routines.h"
#include "tests/bios/bios_rig.h"

namespace {

// Holds the routine tables to a hand-written list of names, entry addresses and resume point
// counts. all_records flattens the module tables and then the boot table into one sequence, which
// the first test compares with kExpected index by index, so moving a record fails just as changing
// one does. The later tests look records up by name and check the order of resume points, the
// functions that routines share, and the alias addresses. A change to the tables therefore has to
// be repeated here, in the same position.
struct Expected {
  const char* name;
  uint16_t entry;
  int resume_count;
};

// Modules in their order, records in table order.
const Expected kExpected[] = {
    {"ex_getver", 0xE05A, 0},   {"ex_setvec", 0xE05D, 0},      {"ex_joysns", 0xE063, 0},
    {"ex_scrsiz", 0xE069, 0},   {"ex_dotmod", 0xE06C, 0},      {"ex_scrmod", 0xE06F, 0},
    {"ex_imode", 0xE072, 0},    {"ex_vmode", 0xE075, 0},       {"ex_hmode", 0xE078, 0},
    {"ex_vsync", 0xE07B, 9},    {"ex_rcron", 0xE07E, 0},       {"ex_rcroff", 0xE081, 0},
    {"ex_irqon", 0xE084, 0},    {"ex_irqoff", 0xE087, 0},      {"ex_bgon", 0xE08A, 0},
    {"ex_bgoff", 0xE08D, 0},    {"ex_spron", 0xE090, 0},       {"ex_sproff", 0xE093, 0},
    {"ex_dspon", 0xE096, 0},    {"ex_dspoff", 0xE099, 0},      {"ex_dmamod", 0xE09C, 0},
    {"ex_sprdma", 0xE09F, 0},   {"ex_satclr", 0xE0A2, 0},      {"ex_sprput", 0xE0A5, 0},
    {"ex_setrcr", 0xE0A8, 0},   {"ex_setred", 0xE0AB, 0},      {"ex_setwrt", 0xE0AE, 0},
    {"ex_setdma", 0xE0B1, 0},   {"ex_binbcd", 0xE0B4, 0},      {"ex_bcdbin", 0xE0B7, 0},
    {"ex_rnd", 0xE0BA, 0},      {"ex_colorcmd", 0xE0E4, 0},    {"ma_mul8u", 0xE0BD, 0},
    {"ma_div16s", 0xE0C6, 0},   {"ma_div16u", 0xE0C9, 0},      {"irq_vdc", 0xE889, 4},
    {"irq_timer", 0xE6CC, 1},   {"cd_base", 0xE006, 1},        {"cd_read", 0xE009, 7},
    {"cd_play", 0xE012, 8},     {"cd_pause", 0xE018, 4},       {"cd_fade", 0xE02D, 0},
    {"cd_read_vram", 0xEC9C, 7}, {"cd_read_mpr", 0xED59, 3},   {"cd_subq", 0xEFD8, 5},
    {"cd_toc", 0xF00A, 5},      {"cd_error", 0xE224, 1},       {"cd_sense", 0xF06C, 3},
    {"scsi_reset", 0xE8FA, 0},  {"scsi_send", 0xE917, 0},      {"scsi_sent", 0xE9A1, 0},
    {"scsi_status", 0xE9DC, 0}, {"scsi_ack", 0xEA3E, 0},       {"scsi_read_slow", 0xEA52, 0},
    {"scsi_read_fast", 0xEA90, 0}, {"scsi_read_vram", 0xEAD5, 0}, {"scsi_vram_slow", 0xEB2D, 0},
    {"scsi_drain", 0xEB77, 0},  {"ad_trans", 0xE033, 5},       {"ad_read", 0xE036, 7},
    {"ad_play", 0xE03C, 0},     {"ad_cplay", 0xE03F, 6},       {"ad_stop", 0xE042, 0},
    {"ad_stat", 0xE045, 0},     {"irq_cd", 0xE74F, 8},         {"irq_cd_2", 0xE811, 6},
    {"ad_read_byte", 0xF417, 0}, {"ad_trans_wait", 0xF3E9, 0}, {"bm_free", 0xE04B, 1},
    {"bm_read", 0xE04E, 1},     {"bm_write", 0xE051, 1},       {"bm_files", 0xE057, 1},
    {"bm_close", 0xFC98, 6},    {"ex_getfnt", 0xE060, 2},      {"psg_bios", 0xE0D8, 8},
    {"psg_tick", 0xE6E8, 4},    {"psg_music", 0xFEC0, 8},      {"psg_music_wave", 0xFEC9, 0},
    {"psg_sfx", 0xFEE0, 8},     {"psg_sfx_wave", 0xFEE9, 0},   {"boot", 0xE0F3, 8},
    {"boot_track", 0xFE98, 4},
};

// Three kinds of end marker are at work: a null pointer closes the module list, and a record with
// entry 0 closes a module table as well as the boot table. The boot table is not in the module
// list, so it is appended last, which is why boot and boot_track end kExpected.
std::vector<const BiosRoutineRecord*> all_records() {
  std::vector<const BiosRoutineRecord*> out;
  for (const BiosRoutineRecord* const* t = sbios_module_list; *t; ++t) {
    for (const BiosRoutineRecord* r = *t; r->entry != 0; ++r) out.push_back(r);
  }
  for (const BiosRoutineRecord* r = sbios_boot_table; r->entry != 0; ++r) out.push_back(r);
  return out;
}

// Counts up to the first zero address or to the end of the array. The bound is tested first, so a
// record that uses all kBiosResumePoints slots needs no terminator.
int resume_count(const BiosRoutineRecord* r) {
  int n = 0;
  while (n < kBiosResumePoints && r->resume[n].address != 0) ++n;
  return n;
}

TEST(RoutineTable, EightyTwoRecordsInModuleOrder) {
  int tables = 0;
  while (sbios_module_list[tables]) ++tables;
  EXPECT_EQ(tables, 8);
  auto records = all_records();
  // Must stop the test on a mismatch, because the loop below indexes kExpected by record number.
  ASSERT_EQ(records.size(), 82u);
  for (size_t i = 0; i < records.size(); ++i) {
    const BiosRoutineRecord* r = records[i];
    EXPECT_STREQ(r->name, kExpected[i].name);
    EXPECT_EQ(r->entry, kExpected[i].entry) << r->name;
    EXPECT_EQ(resume_count(r), kExpected[i].resume_count) << r->name;
    EXPECT_NE(r->fn, nullptr) << r->name;
    for (int k = 0; k < resume_count(r); ++k) EXPECT_NE(r->resume[k].fn, nullptr) << r->name;
  }
  for (const BiosRoutineRecord* r = sbios_boot_table; r->entry != 0; ++r) EXPECT_EQ(r->aliases, nullptr);
}

TEST(RoutineTable, ResumePointsInTheirListedOrder) {
  // The order is that of the table, not of the addresses: ex_vsync has $E3E8 before $E3D7. Other
  // tests pick blocks by index, so sorting a list would change what they compare.
  const std::map<std::string, std::vector<uint16_t>> lists = {
      {"ex_vsync", {0xE3CE, 0xE3D1, 0xE3D2, 0xE3D5, 0xE3E8, 0xE3D7, 0xE3DA, 0xE3DD, 0xE3DF}},
      {"cd_read_vram", {0xECBD, 0xECC3, 0xECCA, 0xECE2, 0xECFA, 0xED00, 0xED07}},
      {"ad_cplay", {0xF3AC, 0xF3BC, 0xF3E4, 0xF3FC, 0xF403, 0xF680}},
      {"bm_close", {0xFCD1, 0xFCD8, 0xFC5D, 0xFC8F, 0xFC4D, 0xFCEB}},
      {"ex_getfnt", {0xF2E6, 0xF1D3}},
      {"psg_bios", {0xFEB0, 0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4, 0xFEB5, 0xFEB8, 0xFEB9}},
      {"psg_sfx", {0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4, 0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8}},
      {"boot", {0xFE90, 0xFE91, 0xFE92, 0xFE93, 0xFE94, 0xFE95, 0xFE96, 0xFE97}},
      {"boot_track", {0xFE99, 0xFE9A, 0xFE9B, 0xFE9F}},
  };
  // Counts the lists that met a record. Without it a misspelled name in the map would match
  // nothing and its list would go unchecked.
  int seen = 0;
  for (const BiosRoutineRecord* r : all_records()) {
    auto it = lists.find(r->name);
    if (it == lists.end()) continue;
    ++seen;
    std::vector<uint16_t> got;
    for (int k = 0; k < resume_count(r); ++k) got.push_back(r->resume[k].address);
    EXPECT_EQ(got, it->second) << r->name;
  }
  EXPECT_EQ(seen, static_cast<int>(lists.size()));
}

TEST(RoutineTable, SharedCodeRunsTheSameFunctions) {
  // Names used as keys below must match the table exactly, since operator[] inserts a null pointer
  // for an unknown one.
  std::map<std::string, const BiosRoutineRecord*> by_name;
  for (const BiosRoutineRecord* r : all_records()) by_name[r->name] = r;
  // The nine SCSI routines are entries into one instruction executor.
  for (const char* n : {"scsi_send", "scsi_sent", "scsi_status", "scsi_ack", "scsi_read_slow", "scsi_read_fast",
                        "scsi_read_vram", "scsi_vram_slow", "scsi_drain"}) {
    // Compares function pointers, so a separate copy of the executor with the same behavior would
    // still fail.
    EXPECT_EQ(by_name[n]->fn, by_name["scsi_reset"]->fn) << n;
  }
  // The effect set runs the music set's code, told apart by PC.
  EXPECT_EQ(by_name["psg_sfx"]->fn, by_name["psg_music"]->fn);
  EXPECT_EQ(by_name["psg_sfx_wave"]->fn, by_name["psg_music_wave"]->fn);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(by_name["psg_sfx"]->resume[k].fn, by_name["psg_music"]->resume[k].fn);
  // cd_read_vram's $ECCA and $ED07 are cd_read's $EC82 block.
  EXPECT_EQ(by_name["cd_read_vram"]->resume[2].fn, by_name["cd_read"]->resume[5].fn);
  EXPECT_EQ(by_name["cd_read_vram"]->resume[6].fn, by_name["cd_read"]->resume[5].fn);
  // ad_cplay's last four blocks but $F680 are ad_trans's.
  const BiosRoutineRecord* trans = by_name["ad_trans"];
  const BiosRoutineRecord* cplay = by_name["ad_cplay"];
  // The indices are shifted: ad_cplay has a block of its own first, $F3AC, so its second block
  // pairs with ad_trans's first. From the fourth on they line up again, because ad_trans's third
  // block has no partner here.
  EXPECT_EQ(cplay->resume[1].fn, trans->resume[0].fn);
  EXPECT_EQ(cplay->resume[2].fn, trans->resume[1].fn);
  EXPECT_EQ(cplay->resume[3].fn, trans->resume[3].fn);
  EXPECT_EQ(cplay->resume[4].fn, trans->resume[4].fn);
}

TEST(RoutineTable, AliasLists) {
  std::map<std::string, const BiosRoutineRecord*> by_name;
  for (const BiosRoutineRecord* r : all_records()) by_name[r->name] = r;
  // The list ends at a zero address and holds only addresses after the entry: $F3E9 itself is not
  // in it, unlike the SCSI list, which includes its own entry $E8FA.
  std::vector<uint16_t> wait;
  for (const uint16_t* a = by_name["ad_trans_wait"]->aliases->addresses; *a; ++a) wait.push_back(*a);
  EXPECT_EQ(wait, (std::vector<uint16_t>{0xF3ED, 0xF3EF, 0xF3F2, 0xF3F4, 0xF3F6, 0xF3F9}));

  // The SCSI program's instruction addresses: inside the program, ascending,
  // and including every entry other code calls.
  std::set<uint16_t> scsi;
  // Starting at 0 lets the first address pass; the strict comparison then rules out duplicates as
  // well as disorder.
  uint16_t previous = 0;
  for (const uint16_t* a = by_name["scsi_reset"]->aliases->addresses; *a; ++a) {
    EXPECT_GE(*a, 0xE8FA);
    EXPECT_LE(*a, 0xEBA7);
    EXPECT_GT(*a, previous);
    previous = *a;
    scsi.insert(*a);
  }
  // Ten of these are the entries of the scsi_ records; $E91C, $EA46 and $EA4C have no record of
  // their own and are reachable by address only through this list.
  for (uint16_t entry : {0xE8FA, 0xE917, 0xE91C, 0xE9A1, 0xE9DC, 0xEA3E, 0xEA46, 0xEA4C, 0xEA52, 0xEA90, 0xEAD5,
                         0xEB2D, 0xEB77}) {
    EXPECT_TRUE(scsi.count(entry)) << std::hex << entry;
  }
  int with_aliases = 0;
  for (const BiosRoutineRecord* r : all_records()) with_aliases += r->aliases != nullptr;
  // The two are scsi_reset and ad_trans_wait, whose lists were read above. The other SCSI records
  // carry none, as the one list on scsi_reset spans the program.
  EXPECT_EQ(with_aliases, 2);
}

struct MapCase {
  uint16_t address;
  BiosRoutineFn fn;
};

}  // namespace
