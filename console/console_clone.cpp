// Copying a console whole and re-pointing it at itself.
#include "console/console_clone.h"

#include <cstdlib>
#include <cstring>

#include "console/bios_services.h"
#include "console/cd_unit.h"

// The CD unit is allocated before dst is touched, so on -1 dst still holds its old contents. The
// ROM, its page table and the disc stay src's own, so src must outlive the copy.
int console_clone(Console* dst, const Console* src, BiosRoutineMap* map_storage) {
  CdUnit* unit = nullptr;
  if (src->cd_unit != nullptr) {
    unit = static_cast<CdUnit*>(std::malloc(sizeof(CdUnit)));
    if (unit == nullptr) return -1;
    std::memcpy(unit, src->cd_unit, sizeof(CdUnit));
  }
  std::memcpy(dst, src, sizeof(Console));
  dst->cpu.ctx = dst;
  dst->vdc.console = dst;
  dst->vdc.vce = &dst->vce;
  dst->vdc.frame_log = nullptr;
  // The PSG's callbacks reach either the console or its CD unit.
  auto repoint = [&](void* context) -> void* {
    // A context still aimed at src would let the copy's PSG act on the source console or its CD
    // unit, so both are swapped for their counterparts; any other pointer passes through.
    if (context == src) return dst;
    if (src->cd_unit != nullptr && context == src->cd_unit) return unit;
    return context;
  };
  dst->psg.callback_context = repoint(src->psg.callback_context);
  dst->psg.flag_context = repoint(src->psg.flag_context);
  dst->cd_unit = unit;
  if (unit != nullptr) cdunit_repoint(unit, dst);
  if (src->sbios_table != nullptr && map_storage != nullptr) {
    std::memcpy(map_storage, src->sbios_table, sizeof(BiosRoutineMap));
    dst->sbios_table = map_storage;
  } else {
    dst->sbios_table = nullptr;
  }
  // map_storage stays the caller's: neither release nor teardown frees it, and it must last as
  // long as the copy.
  dst->sbios_table_owned = 0;
  dst->coverage = nullptr;
  dst->origin_map = nullptr;
  dst->step_hook = nullptr;
  dst->lockstep = nullptr;
  dst->extra_hook = nullptr;
  dst->code_lookup = nullptr;
  dst->compiled_entries = 0;
  dst->interpreter_fallbacks = 0;
  return 0;
}

void console_clone_release(Console* copy) {
  std::free(copy->cd_unit);
  copy->cd_unit = nullptr;
}
