#include "console/bios_services.h"

// The module tables in their fixed order (ex, ma, irq, cd, ad, bm, ex_getfnt,
// psg). Each ends with a record whose entry is 0.
namespace {

const BiosRoutineRecord kExTable[] = {{}};
const BiosRoutineRecord kMaTable[] = {{}};
const BiosRoutineRecord kIrqTable[] = {{}};
const BiosRoutineRecord kCdTable[] = {{}};
const BiosRoutineRecord kAdTable[] = {{}};
const BiosRoutineRecord kBmTable[] = {{}};
const BiosRoutineRecord kGetFontTable[] = {{}};
const BiosRoutineRecord kPsgTable[] = {{}};

}  // namespace

const BiosRoutineRecord* const sbios_module_list[] = {
    kExTable, kMaTable, kIrqTable, kCdTable, kAdTable, kBmTable, kGetFontTable, kPsgTable, nullptr,
};

const BiosRoutineRecord sbios_boot_table[] = {{}};
