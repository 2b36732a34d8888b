// The emitter's side files: a bad one is refused with the line named.
#include <gtest/gtest.h>

#include <string>

#include "compiled/compiled_lookup.h"
#include "tests/support/emitter.h"

TEST(EmitterPlan, ParsesEveryStatement) {
  EmitPlan plan;
  std::string error;
  ASSERT_TRUE(emitter_parse_plan("# side file\nprogram p\nbank 0 6 84\nbank 1 7 rom  # ROM\ncopy 0 85\n"
                                 "entry main\nlive here 1\noverlay src 32 3000 F8\noverlay edge 3 7FFF 86 84\nfault main carry\n",
                                 &plan, &error))
      << error;
  EXPECT_EQ(plan.program, "p");
  ASSERT_EQ(plan.banks.size(), 2u);
  EXPECT_EQ(plan.banks[0].window, 6);
  // Bank numbers are read as hexadecimal, so 84 becomes 0x84, just as the overlay's 3000 becomes
  // 0x3000 below.
  EXPECT_EQ(plan.banks[0].bank, 0x84);
  // The word rom is kept as -1, which makes the console builder load that image bank as ROM
  // instead of storing it into guest RAM.
  EXPECT_EQ(plan.banks[1].bank, -1);
  ASSERT_EQ(plan.overlays.size(), 2u);
  EXPECT_EQ(plan.overlays[0].dest, 0x3000);
  EXPECT_EQ(plan.overlays[0].bank, 0xF8);
  // NEXT_BANK is optional and stays -1 when left out. The second overlay gives it because three
  // bytes from $7FFF run on to $8001, past the end of an 8 KiB window.
  EXPECT_EQ(plan.overlays[0].next_bank, -1);
  EXPECT_EQ(plan.overlays[1].next_bank, 0x84);
  EXPECT_EQ(plan.faults[0].kind, "carry");
}

TEST(EmitterPlan, BadSideFilesNameTheLine) {
  struct Row {
    const char* text;
    const char* error;
  };
  // The whole message is compared, so both the wording and the line number, counted from 1, are
  // fixed here. A number with a stray character, such as 8Z, is refused instead of being read as
  // 8.
  const Row kRows[] = {
      {"entry main\n", "line 1: no program line"},
      {"program p\nbank 0\n", "line 2: bank IMAGE_BANK WINDOW BANK|rom"},
      {"program p\nlive here x\n", "line 2: live LABEL OFFSET"},
      {"program p\noverlay src 3 7FFF 86 8Z\n", "line 2: overlay SOURCE_LABEL LENGTH DEST BANK [NEXT_BANK]"},
      {"program p\nfault main wrong\n", "line 2: unknown fault kind wrong"},
      {"program p\nmystery\n", "line 2: unknown word mystery"},
  };
  for (const Row& row : kRows) {
    EmitPlan plan;
    std::string error;
    EXPECT_FALSE(emitter_parse_plan(row.text, &plan, &error)) << row.text;
    EXPECT_EQ(error, row.error);
  }
}

EMITTED_SET(emitted_cforms_opt)
EMITTED_SET(emitted_cforms_unopt)
EMITTED_SET(emitted_csmc_opt)
EMITTED_SET(emitted_cchain_opt)

TEST(EmitterPlan, EmittedRecordsKeepTheGuardInvariants) {
  struct Set {
    const char* name;
    RegionVerifyRecord* const* records;
    uint32_t count;
  };
  const Set kSets[] = {
      {"cforms opt", emitted_cforms_opt::kVerifyRecordList, emitted_cforms_opt::kVerifyRecordCount},
      {"cforms unopt", emitted_cforms_unopt::kVerifyRecordList, emitted_cforms_unopt::kVerifyRecordCount},
      {"csmc opt", emitted_csmc_opt::kVerifyRecordList, emitted_csmc_opt::kVerifyRecordCount},
      {"cchain opt", emitted_cchain_opt::kVerifyRecordList, emitted_cchain_opt::kVerifyRecordCount},
  };
  for (const Set& set : kSets) {
    // Without this check an empty list would skip the loop below and pass with nothing examined.
    EXPECT_GT(set.count, 1u) << set.name;
    for (uint32_t k = 0; k < set.count; ++k) {
      // An empty string means the record is sound; any other text names the fault.
      EXPECT_STREQ(compiled_record_fault(set.records[k]), "") << set.name << " record " << k;
    }
  }
}
