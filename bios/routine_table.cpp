// The routine tables console set-up installs into a console's routine map.
// Where two records name the same address the later one wins, so the order
// of the tables and of the records in them is part of the data: ad_trans's
// block at $F3E9 is ad_trans_wait's entry, and the SCSI program's aliases
// cover the entries of the nine SCSI routines listed before them.
#include "bios/routines.h"

namespace {

// Closes every table in this file. The tables are passed on as bare pointers without a length, so
// a reader needs this zero address and null function to know where to stop. No real record uses
// address 0, and a record placed after this one would be out of reach.
constexpr BiosRoutineRecord kTableEnd = {0, nullptr, nullptr, {}, nullptr};

// All entries here are jump-table slots, $E000 + 3k: ex_getver at $E05A is slot 30. A record holds
// the entry address, a name, the function, a list of further addresses with their own functions,
// and an optional alias list. The extra addresses of ex_vsync are not in ascending order ($E3E8
// comes before $E3D7), so nothing should assume that they are sorted.
const BiosRoutineRecord kExTable[] = {
    {0xE05A, "ex_getver", ex_getver, {}, nullptr},
    {0xE05D, "ex_setvec", ex_setvec, {}, nullptr},
    {0xE063, "ex_joysns", ex_joysns, {}, nullptr},
    {0xE069, "ex_scrsiz", ex_scrsiz, {}, nullptr},
    {0xE06C, "ex_dotmod", ex_dotmod, {}, nullptr},
    {0xE06F, "ex_scrmod", ex_scrmod, {}, nullptr},
    {0xE072, "ex_imode", ex_imode, {}, nullptr},
    {0xE075, "ex_vmode", ex_vmode, {}, nullptr},
    {0xE078, "ex_hmode", ex_hmode, {}, nullptr},
    {0xE07B, "ex_vsync", ex_vsync,
     {{0xE3CE, ex_vsync_e3ce}, {0xE3D1, ex_vsync_e3d1}, {0xE3D2, ex_vsync_e3d2},
      {0xE3D5, ex_vsync_e3d5}, {0xE3E8, ex_vsync_e3e8}, {0xE3D7, ex_vsync_e3d7},
      {0xE3DA, ex_vsync_e3da}, {0xE3DD, ex_vsync_e3dd}, {0xE3DF, ex_vsync_e3df}},
     nullptr},
    {0xE07E, "ex_rcron", ex_rcron, {}, nullptr},
    {0xE081, "ex_rcroff", ex_rcroff, {}, nullptr},
    {0xE084, "ex_irqon", ex_irqon, {}, nullptr},
    {0xE087, "ex_irqoff", ex_irqoff, {}, nullptr},
    {0xE08A, "ex_bgon", ex_bgon, {}, nullptr},
    {0xE08D, "ex_bgoff", ex_bgoff, {}, nullptr},
    {0xE090, "ex_spron", ex_spron, {}, nullptr},
    {0xE093, "ex_sproff", ex_sproff, {}, nullptr},
    {0xE096, "ex_dspon", ex_dspon, {}, nullptr},
    {0xE099, "ex_dspoff", ex_dspoff, {}, nullptr},
    {0xE09C, "ex_dmamod", ex_dmamod, {}, nullptr},
    {0xE09F, "ex_sprdma", ex_sprdma, {}, nullptr},
    {0xE0A2, "ex_satclr", ex_satclr, {}, nullptr},
    {0xE0A5, "ex_sprput", ex_sprput, {}, nullptr},
    {0xE0A8, "ex_setrcr", ex_setrcr, {}, nullptr},
    {0xE0AB, "ex_setred", ex_setred, {}, nullptr},
    {0xE0AE, "ex_setwrt", ex_setwrt, {}, nullptr},
    {0xE0B1, "ex_setdma", ex_setdma, {}, nullptr},
    {0xE0B4, "ex_binbcd", ex_binbcd, {}, nullptr},
    {0xE0B7, "ex_bcdbin", ex_bcdbin, {}, nullptr},
    {0xE0BA, "ex_rnd", ex_rnd, {}, nullptr},
    {0xE0E4, "ex_colorcmd", ex_colorcmd, {}, nullptr},
    kTableEnd,
};

// The entries are slots 63, 66 and 67. Slots 64 and 65, at $E0C0 and $E0C3, have no record in
// these tables, so in the ROM image they keep their jump to themselves.
const BiosRoutineRecord kMaTable[] = {
    {0xE0BD, "ma_mul8u", ma_mul8u, {}, nullptr},
    {0xE0C6, "ma_div16s", ma_div16s, {}, nullptr},
    {0xE0C9, "ma_div16u", ma_div16u, {}, nullptr},
    kTableEnd,
};

// These entries are not jump slots but the targets of the ROM image's IRQ1 and timer vectors, so
// moving one means changing the vector word too. The IRQ2 handler, irq_cd, is listed with the
// ADPCM routines instead.
const BiosRoutineRecord kIrqTable[] = {
    {0xE889, "irq_vdc", irq_vdc,
     {{0xE8CA, irq_vdc_e8ca}, {0xE8CD, irq_vdc_e8cd}, {0xE8D2, irq_vdc_e8d2},
      {0xE8EF, irq_vdc_e8ef}},
     nullptr},
    {0xE6CC, "irq_timer", irq_timer,
     {{0xE6E2, irq_timer_e6e2}},
     nullptr},
    kTableEnd,
};

// Mixes jump slots, such as cd_read at $E009, with direct addresses inside the ROM, such as cd_toc
// at $F00A. A function's suffix need not match its key: cd_read_ec82 serves $EC82 in cd_read and
// also $ECCA and $ED07 in cd_read_vram, so changing it affects both routines. The ten scsi_
// records all share scsi_op and differ only in address and name, apart from the alias list, which
// hangs on the first one alone.
const BiosRoutineRecord kCdTable[] = {
    {0xE006, "cd_base", cd_base,
     {{0xEBC2, cd_base_ebc2}},
     nullptr},
    {0xE009, "cd_read", cd_read,
     {{0xEC24, cd_read_ec24}, {0xEC6A, cd_read_ec6a}, {0xEC71, cd_read_ec71},
      {0xEC78, cd_read_ec78}, {0xEC7B, cd_read_ec7b}, {0xEC82, cd_read_ec82},
      {0xED0A, cd_read_ed0a}},
     nullptr},
    {0xE012, "cd_play", cd_play,
     {{0xEE2C, cd_play_ee2c}, {0xEE5C, cd_play_ee5c}, {0xEE5F, cd_play_ee5f},
      {0xEE66, cd_play_ee66}, {0xEE6E, cd_play_ee6e}, {0xEEDA, cd_play_eeda},
      {0xEF0B, cd_play_ef0b}, {0xEF12, cd_play_ef12}},
     nullptr},
    {0xE018, "cd_pause", cd_pause,
     {{0xEFB7, cd_pause_efb7}, {0xEFCB, cd_pause_efcb}, {0xEFCE, cd_pause_efce},
      {0xEFD5, cd_pause_efd5}},
     nullptr},
    {0xE02D, "cd_fade", cd_fade, {}, nullptr},
    {0xEC9C, "cd_read_vram", cd_read_vram,
     {{0xECBD, cd_read_vram_ecbd}, {0xECC3, cd_read_vram_ecc3}, {0xECCA, cd_read_ec82},
      {0xECE2, cd_read_vram_ece2}, {0xECFA, cd_read_vram_ecfa}, {0xED00, cd_read_vram_ed00},
      {0xED07, cd_read_ec82}},
     nullptr},
    {0xED59, "cd_read_mpr", cd_read_mpr,
     {{0xED8E, cd_read_mpr_ed8e}, {0xED9E, cd_read_mpr_ed9e}, {0xEDA5, cd_read_mpr_eda5}},
     nullptr},
    {0xEFD8, "cd_subq", cd_subq,
     {{0xEFDB, cd_subq_efdb}, {0xEFEB, cd_subq_efeb}, {0xEFF8, cd_subq_eff8},
      {0xEFFB, cd_subq_effb}, {0xF002, cd_subq_f002}},
     nullptr},
    {0xF00A, "cd_toc", cd_toc,
     {{0xF00D, cd_toc_f00d}, {0xF022, cd_toc_f022}, {0xF02F, cd_toc_f02f}, {0xF032, cd_toc_f032},
      {0xF03E, cd_toc_f03e}},
     nullptr},
    {0xE224, "cd_error", cd_error,
     {{0xE23A, cd_error_e23a}},
     nullptr},
    {0xF06C, "cd_sense", cd_sense,
     {{0xF07F, cd_sense_f07f}, {0xF094, cd_sense_f094}, {0xF097, cd_sense_f097}},
     nullptr},
    {0xE8FA, "scsi_reset", scsi_op, {}, &sbios_scsi_aliases},
    {0xE917, "scsi_send", scsi_op, {}, nullptr},
    {0xE9A1, "scsi_sent", scsi_op, {}, nullptr},
    {0xE9DC, "scsi_status", scsi_op, {}, nullptr},
    {0xEA3E, "scsi_ack", scsi_op, {}, nullptr},
    {0xEA52, "scsi_read_slow", scsi_op, {}, nullptr},
    {0xEA90, "scsi_read_fast", scsi_op, {}, nullptr},
    {0xEAD5, "scsi_read_vram", scsi_op, {}, nullptr},
    {0xEB2D, "scsi_vram_slow", scsi_op, {}, nullptr},
    {0xEB77, "scsi_drain", scsi_op, {}, nullptr},
    kTableEnd,
};

// ad_cplay lists four of ad_trans's addresses again ($F3BC, $F3E4, $F3FC and $F403) with the same
// functions, so it makes no difference which record wins there. Keep those pairs identical, or the
// later ad_cplay would change what ad_trans runs. At $F3E9 both the block and the separate record
// name ad_trans_wait, but only the record brings the aliases. irq_cd must stay at $E74F, the
// address in the IRQ2 vector.
const BiosRoutineRecord kAdTable[] = {
    {0xE033, "ad_trans", ad_trans,
     {{0xF3BC, ad_trans_f3bc}, {0xF3E4, ad_trans_f3e4}, {0xF3E9, ad_trans_wait},
      {0xF3FC, ad_trans_f3fc}, {0xF403, ad_trans_f403}},
     nullptr},
    {0xE036, "ad_read", ad_read,
     {{0xF431, ad_read_f431}, {0xF43C, ad_read_f43c}, {0xF43E, ad_read_f43e},
      {0xF467, ad_read_f467}, {0xF469, ad_read_f469}, {0xF4C1, ad_read_f4c1},
      {0xF4C4, ad_read_f4c4}},
     nullptr},
    {0xE03C, "ad_play", ad_play, {}, nullptr},
    {0xE03F, "ad_cplay", ad_cplay,
     {{0xF3AC, ad_cplay_f3ac}, {0xF3BC, ad_trans_f3bc}, {0xF3E4, ad_trans_f3e4},
      {0xF3FC, ad_trans_f3fc}, {0xF403, ad_trans_f403}, {0xF680, ad_cplay_f680}},
     nullptr},
    {0xE042, "ad_stop", ad_stop, {}, nullptr},
    {0xE045, "ad_stat", ad_stat, {}, nullptr},
    {0xE74F, "irq_cd", irq_cd,
     {{0xE757, irq_cd_e757}, {0xE75B, irq_cd_e75b}, {0xE772, irq_cd_e772}, {0xE7C7, irq_cd_e7c7},
      {0xE7CC, irq_cd_e7cc}, {0xE7DE, irq_cd_e7de}, {0xE7EB, irq_cd_e7eb}, {0xE806, irq_cd_e806}},
     nullptr},
    {0xE811, "irq_cd_2", irq_cd_2,
     {{0xE822, irq_cd_2_e822}, {0xE82D, irq_cd_2_e82d}, {0xE846, irq_cd_2_e846},
      {0xE85B, irq_cd_2_e85b}, {0xE870, irq_cd_2_e870}, {0xE875, irq_cd_2_e875}},
     nullptr},
    {0xF417, "ad_read_byte", ad_read_byte, {}, nullptr},
    {0xF3E9, "ad_trans_wait", ad_trans_wait, {}, &sbios_ad_trans_wait_aliases},
    kTableEnd,
};

// A routine's further addresses may lie below its entry: bm_close is entered at $FC98 but also
// owns $FC4D, $FC5D and $FC8F. They therefore cannot be checked against a range that starts at the
// entry. Slot 28, $E054, has no record in these tables.
const BiosRoutineRecord kBmTable[] = {
    {0xE04B, "bm_free", bm_free,
     {{0xF8D4, bm_free_f8d4}},
     nullptr},
    {0xE04E, "bm_read", bm_read,
     {{0xF8FF, bm_read_f8ff}},
     nullptr},
    {0xE051, "bm_write", bm_write,
     {{0xF971, bm_write_f971}},
     nullptr},
    {0xE057, "bm_files", bm_files,
     {{0xFA8E, bm_files_fa8e}},
     nullptr},
    {0xFC98, "bm_close", bm_close,
     {{0xFCD1, bm_close_fcd1}, {0xFCD8, bm_close_fcd8}, {0xFC5D, bm_close_fc5d},
      {0xFC8F, bm_close_fc8f}, {0xFC4D, bm_close_fc4d}, {0xFCEB, bm_close_fceb}},
     nullptr},
    kTableEnd,
};

// Fills slot 32, the gap that kExTable leaves between $E05D and $E063. It shares no address with
// the other tables shown, so its place in the module list does not affect them.
const BiosRoutineRecord kGetFontTable[] = {
    {0xE060, "ex_getfnt", ex_getfnt,
     {{0xF2E6, ex_getfnt_f2e6}, {0xF1D3, ex_getfnt_f1d3}},
     nullptr},
    kTableEnd,
};

// Music and sound effects run the same functions under two address ranges 0x20 apart: $FEC1 and
// $FEE1 both lead to psg_music_fec1, and $FEC9 and $FEE9 to psg_music_wave. A change to one of
// these functions therefore changes both. The addresses are one byte apart and the ROM builder
// writes no code for them, so they act as keys in the routine map.
const BiosRoutineRecord kPsgTable[] = {
    {0xE0D8, "psg_bios", psg_bios,
     {{0xFEB0, psg_bios_feb0}, {0xFEB1, psg_bios_feb1}, {0xFEB2, psg_bios_feb2},
      {0xFEB3, psg_bios_feb3}, {0xFEB4, psg_bios_feb4}, {0xFEB5, psg_bios_feb5},
      {0xFEB8, psg_bios_feb8}, {0xFEB9, psg_bios_feb9}},
     nullptr},
    {0xE6E8, "psg_tick", psg_tick,
     {{0xE707, psg_tick_e707}, {0xE713, psg_tick_e713}, {0xE71D, psg_tick_e71d},
      {0xE729, psg_tick_e729}},
     nullptr},
    {0xFEC0, "psg_music", psg_music,
     {{0xFEC1, psg_music_fec1}, {0xFEC2, psg_music_fec2}, {0xFEC3, psg_music_fec3},
      {0xFEC4, psg_music_fec4}, {0xFEC5, psg_music_fec5}, {0xFEC6, psg_music_fec6},
      {0xFEC7, psg_music_fec7}, {0xFEC8, psg_music_fec8}},
     nullptr},
    {0xFEC9, "psg_music_wave", psg_music_wave, {}, nullptr},
    {0xFEE0, "psg_sfx", psg_music,
     {{0xFEE1, psg_music_fec1}, {0xFEE2, psg_music_fec2}, {0xFEE3, psg_music_fec3},
      {0xFEE4, psg_music_fec4}, {0xFEE5, psg_music_fec5}, {0xFEE6, psg_music_fec6},
      {0xFEE7, psg_music_fec7}, {0xFEE8, psg_music_fec8}},
     nullptr},
    {0xFEE9, "psg_sfx_wave", psg_music_wave, {}, nullptr},
    kTableEnd,
};

}  // namespace

// The tables have internal linkage, so other files reach them through this list. It has two levels
// of ending: a null pointer ends the list, and kTableEnd ends each table. A new module goes before
// the null, and its position matters if it repeats an address of another table.
const BiosRoutineRecord* const sbios_module_list[] = {
    kExTable, kMaTable, kIrqTable, kCdTable, kAdTable, kBmTable, kGetFontTable, kPsgTable, nullptr,
};

// boot and boot_track, installed after the modules.
const BiosRoutineRecord sbios_boot_table[] = {
    {0xE0F3, "boot", boot,
     {{0xFE90, boot_fe90}, {0xFE91, boot_fe91}, {0xFE92, boot_fe92}, {0xFE93, boot_fe93},
      {0xFE94, boot_fe94}, {0xFE95, boot_fe95}, {0xFE96, boot_fe96}, {0xFE97, boot_fe97}},
     nullptr},
    {0xFE98, "boot_track", boot_track,
     {{0xFE99, boot_track_fe99}, {0xFE9A, boot_track_fe9a}, {0xFE9B, boot_track_fe9b},
      {0xFE9F, boot_track_fe9f}},
     nullptr},
    kTableEnd,
};

namespace {

// The loop of the ADPCM transfer wait: an interrupt between any two of its
// instructions resumes in the same wait.
const uint16_t kAdTransWaitAddresses[] = {0xF3ED, 0xF3EF, 0xF3F2, 0xF3F4, 0xF3F6, 0xF3F9, 0};

}  // namespace

// Wraps the six loop addresses, which end with a zero in place of a count. They lie between the
// entry at $F3E9, which the record itself covers, and the next block at $F3FC, so they displace
// neither. kAdTable takes this object's address further up; that works because both have static
// storage and only the address is needed there.
const BiosAliasList sbios_ad_trans_wait_aliases = {kAdTransWaitAddresses};
