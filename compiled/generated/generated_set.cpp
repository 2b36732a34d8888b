// The product's generated set: empty. No address has compiled code, so the
// lookup answers null everywhere and the whole game runs in the interpreter.
// A generator's output replaces this directory's contents and defines the
// same names.
#include "compiled/compiled_lookup.h"

const CompiledEntry* const kDispatchTables[kDispatchTableCount] = {};
const uint32_t kExpectedRomCrc = 0;
const uint32_t kCompiledRegionCount = 0;
const uint32_t kVariantChainCount = 0;
const uint32_t kVerifyRecordCount = 0;
