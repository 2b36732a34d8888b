// The CD sector operations: the pieces of the CD routines' paths that build
// SCSI commands, save and restore the argument bytes, add the base sector,
// count sectors and convert BCD and MSF positions. The boot sequence and the
// ADPCM routines use them too. Each charges its own guest accesses; the
// calling block covers the rest of its path with sbios_spend.
#pragma once
#include <cstdint>

struct Console;

// A charged guest read or write at a logical address (4 cycles in the zero
// page, 5 elsewhere; nothing in bulk mode unless the page is the I/O bank).
uint8_t sbios_cd_load(Console* console, uint16_t logical);
void sbios_cd_store(Console* console, uint16_t logical, uint8_t value);

void sbios_cd_clear_command(Console* console);
void sbios_cd_save_args(Console* console);
void sbios_cd_restore_args(Console* console);
void sbios_cd_add_base(Console* console);
void sbios_cd_copy_sector(Console* console, uint8_t x, uint8_t y);
// Returns the path's cycle cost.
int32_t sbios_cd_count_sectors(Console* console);
void sbios_cd_vram_address(Console* console);
uint8_t sbios_bcd_to_binary(Console* console, uint8_t value);
void sbios_shift_scratch24(Console* console);
void sbios_add_scratch24(Console* console);
void sbios_msf_to_lba(Console* console);
