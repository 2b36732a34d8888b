// The one place that copies a console: a copy that runs on its own (the
// options menu's music copy, the replay copy of a recorded menu pause). The
// whole record is copied, every internal reference is aimed at the copy, and
// only the read-only parts (ROM, its page table, the disc) are shared.
#pragma once
#include "console/console.h"

// Copies src into dst. The copy has no hooks, lookup, coverage, lockstep or
// frame log, and counts nothing. Its routine map is a copy kept in
// map_storage (null when src has none). With a CD unit, the copy gets one of
// its own; -1 when that cannot be allocated (dst is then not a console).
int console_clone(Console* dst, const Console* src, BiosRoutineMap* map_storage);

// Ends a copy: frees its own CD unit (never the shared parts). A copy is
// never torn down with console_teardown.
void console_clone_release(Console* copy);
