// The game-knowledge step hook: the console calls it with phase 0 before and
// phase 1 after every guest instruction (and around every BIOS routine). It
// runs the hook families in a fixed order; a family runs only when its table
// is complete, so with the product's empty tables it watches and does nothing.
#pragma once
#include <cstdint>

#include "game/game_data.h"
#include "game/guest_hook.h"

struct CdUnit;
struct Console;

void hook_dispatch(Console* console, int phase);

// Takes the families of data (null: every family off). A family with an
// entry missing is off as a whole, flagged once here.
void hook_install_data(const GameData* data);

// Prints "Game knowledge: %s stays off: this build has no game data for it."
// once for each feature whose table is not complete.
void hook_print_off_features(const GameData* data);

// The signature test of a hook whose PC and bank conditions hold: the bytes
// from PC + start, read as the CPU would through the current MPRs but without
// side effects (the I/O page reads $FF), compared in ascending order up to
// the first difference; skipped bytes are not compared. An absent signature
// never matches.
bool hook_signature_matches(const Console* console, const GuestHook* hook);
// The same test with the signature placed from another address than the PC.
bool hook_signature_at(const Console* console, uint16_t pc, const GuestHook* hook);

// The signature test against CD RAM read directly: the bytes from offset
// (wrapping in the 64 KiB), for hooks whose code always lies in CD RAM bank $80.
bool hook_cd_ram_matches(const CdUnit* cd, uint32_t offset, const GuestHook* hook);

// The entry of a family for an action, or null when the family is not
// complete (or data is null).
const GuestHook* hook_family_entry(const GameData* data, GameFeature feature, int32_t action);

// Copies length guest bytes from CD RAM for the trackers: 1 when copied, 0
// when refused (a bank below $80, a negative length, or a range that runs
// past bank $87), and then out is untouched.
int hook_copy_guest_range(const Console* console, int bank, unsigned offset, uint8_t* out, int length);
