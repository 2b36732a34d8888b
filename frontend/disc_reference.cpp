// The supported copy's values. Fill all of them together, with known = 1,
// from `quillrun_headless --disc-identity GAME.cue` run on the supported copy
// (README, "Values taken from your own copy"); a partly filled table does not
// build.
#include "frontend/disc_reference.h"

constexpr DiscReference kDiscReferenceValues = {0, 0x00000000u, 0x00000000u, ""};
static_assert(disc_reference_consistent(kDiscReferenceValues),
              "the disc reference is filled all together (known = 1, both CRCs, the 19-character subtitle) or not at all");

const DiscReference kDiscReference = kDiscReferenceValues;

namespace {
const DiscReference* g_test_reference = nullptr;
}

const DiscReference* disc_reference() { return g_test_reference != nullptr ? g_test_reference : &kDiscReference; }

void disc_reference_set_for_test(const DiscReference* reference) { g_test_reference = reference; }
