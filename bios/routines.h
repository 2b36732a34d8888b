// Every native routine and resume block of the synthetic BIOS, by module.
// A routine's blocks are named after the guest address they run at. Each is
// defined with its module.
#pragma once

#include "console/bios_services.h"

// Each entry point has the same shape, void(Console*), so routines and resume blocks can sit in
// one table of function pointers, like the map that sbios_vsync_wait_steps checks. Arguments and
// results travel as guest state: the registers and flags in console->cpu, and work RAM. A block of
// the frame wait hands over by leaving the next guest address in cpu.pc, or by returning through
// sbios_rts. The forward declaration is enough because nothing here looks inside Console.
struct Console;

// Video, sprite, joypad and interrupt-control services
void ex_getver(Console* console);
void ex_setvec(Console* console);
void ex_joysns(Console* console);
// Takes a size code in A, of which only the low three bits count, and puts it in bits 4-6 of the
// memory-width value: A = 5 gives $50 there. The dot-mode bits around it are kept, so the order of
// this call and ex_dotmod does not matter.
void ex_scrsiz(Console* console);
void ex_dotmod(Console* console);
// Takes the mode in A, the width in tiles in X and the height in rows in Y. Carry reports the
// outcome: clear when the size was accepted, set with A = 1 when it was refused and the default
// screen was set up instead.
void ex_scrmod(Console* console);
void ex_imode(Console* console);
void ex_vmode(Console* console);
void ex_hmode(Console* console);
// Spends only the first four cycles and leaves pc at $E3CE; the blocks below carry the wait on,
// one machine step each. Calling this function alone waits for nothing.
void ex_vsync(Console* console);
void ex_vsync_e3ce(Console* console);
void ex_vsync_e3d1(Console* console);
void ex_vsync_e3d2(Console* console);
void ex_vsync_e3d5(Console* console);
// Out of address order because it is a subroutine: $E3D5 calls it to enable the vertical-blank
// interrupt, and it returns to $E3D7.
void ex_vsync_e3e8(Console* console);
void ex_vsync_e3d7(Console* console);
void ex_vsync_e3da(Console* console);
void ex_vsync_e3dd(Console* console);
void ex_vsync_e3df(Console* console);
void ex_rcron(Console* console);
void ex_rcroff(Console* console);
void ex_irqon(Console* console);
void ex_irqoff(Console* console);
// The six switches from here to ex_dspoff change only the shadow of the control register. The VDC
// sees the new bits when the shadow is next written out, which ex_irqon and the other interrupt
// switches also do.
void ex_bgon(Console* console);
void ex_bgoff(Console* console);
void ex_spron(Console* console);
void ex_sproff(Console* console);
void ex_dspon(Console* console);
void ex_dspoff(Console* console);
void ex_dmamod(Console* console);
void ex_sprdma(Console* console);
void ex_satclr(Console* console);
void ex_sprput(Console* console);
void ex_setrcr(Console* console);
// Takes the low byte in A and the high byte in X. This one leaves its own register selected;
// ex_setred and ex_setwrt end with register 2 selected, so the caller can move VRAM data straight
// away.
void ex_setred(Console* console);
void ex_setwrt(Console* console);
void ex_setdma(Console* console);
void ex_binbcd(Console* console);
void ex_bcdbin(Console* console);
void ex_rnd(Console* console);
void ex_colorcmd(Console* console);

// Math
void ma_mul8u(Console* console);
void ma_div16s(Console* console);
void ma_div16u(Console* console);

// Interrupt handlers
void irq_vdc(Console* console);
void irq_vdc_e8ca(Console* console);
void irq_vdc_e8cd(Console* console);
void irq_vdc_e8d2(Console* console);
void irq_vdc_e8ef(Console* console);
void irq_timer(Console* console);
void irq_timer_e6e2(Console* console);

// CD routines and the SCSI instruction executor
void cd_base(Console* console);
void cd_base_ebc2(Console* console);
void cd_read(Console* console);
void cd_read_ec24(Console* console);
void cd_read_ec6a(Console* console);
void cd_read_ec71(Console* console);
void cd_read_ec78(Console* console);
void cd_read_ec7b(Console* console);
void cd_read_ec82(Console* console);
void cd_read_ed0a(Console* console);
void cd_play(Console* console);
void cd_play_ee2c(Console* console);
void cd_play_ee5c(Console* console);
void cd_play_ee5f(Console* console);
void cd_play_ee66(Console* console);
void cd_play_ee6e(Console* console);
void cd_play_eeda(Console* console);
void cd_play_ef0b(Console* console);
void cd_play_ef12(Console* console);
void cd_pause(Console* console);
void cd_pause_efb7(Console* console);
void cd_pause_efcb(Console* console);
void cd_pause_efce(Console* console);
void cd_pause_efd5(Console* console);
void cd_fade(Console* console);
void cd_read_vram(Console* console);
void cd_read_vram_ecbd(Console* console);
void cd_read_vram_ecc3(Console* console);
void cd_read_vram_ece2(Console* console);
void cd_read_vram_ecfa(Console* console);
void cd_read_vram_ed00(Console* console);
void cd_read_mpr(Console* console);
void cd_read_mpr_ed8e(Console* console);
void cd_read_mpr_ed9e(Console* console);
void cd_read_mpr_eda5(Console* console);
void cd_subq(Console* console);
void cd_subq_efdb(Console* console);
void cd_subq_efeb(Console* console);
void cd_subq_eff8(Console* console);
void cd_subq_effb(Console* console);
void cd_subq_f002(Console* console);
void cd_toc(Console* console);
void cd_toc_f00d(Console* console);
void cd_toc_f022(Console* console);
void cd_toc_f02f(Console* console);
void cd_toc_f032(Console* console);
void cd_toc_f03e(Console* console);
void cd_error(Console* console);
void cd_error_e23a(Console* console);
void cd_sense(Console* console);
void cd_sense_f07f(Console* console);
void cd_sense_f094(Console* console);
void cd_sense_f097(Console* console);
// One function serves all 331 instruction addresses of the SCSI program. It finds the instruction
// to run from cpu.pc, so pc must be right before the call; a block such as ex_vsync_e3d1 never
// reads it.
void scsi_op(Console* console);

// ADPCM routines and the CD interrupt
void ad_trans(Console* console);
void ad_trans_f3bc(Console* console);
void ad_trans_f3e4(Console* console);
void ad_trans_wait(Console* console);
void ad_trans_f3fc(Console* console);
void ad_trans_f403(Console* console);
void ad_read(Console* console);
void ad_read_f431(Console* console);
void ad_read_f43c(Console* console);
void ad_read_f43e(Console* console);
void ad_read_f467(Console* console);
void ad_read_f469(Console* console);
void ad_read_f4c1(Console* console);
void ad_read_f4c4(Console* console);
void ad_play(Console* console);
void ad_cplay(Console* console);
void ad_cplay_f3ac(Console* console);
void ad_cplay_f680(Console* console);
void ad_stop(Console* console);
void ad_stat(Console* console);
void irq_cd(Console* console);
void irq_cd_e757(Console* console);
void irq_cd_e75b(Console* console);
void irq_cd_e772(Console* console);
void irq_cd_e7c7(Console* console);
void irq_cd_e7cc(Console* console);
void irq_cd_e7de(Console* console);
void irq_cd_e7eb(Console* console);
void irq_cd_e806(Console* console);
void irq_cd_2(Console* console);
void irq_cd_2_e822(Console* console);
void irq_cd_2_e82d(Console* console);
void irq_cd_2_e846(Console* console);
void irq_cd_2_e85b(Console* console);
void irq_cd_2_e870(Console* console);
void irq_cd_2_e875(Console* console);
void ad_read_byte(Console* console);

// Backup RAM
void bm_free(Console* console);
void bm_free_f8d4(Console* console);
void bm_read(Console* console);
void bm_read_f8ff(Console* console);
void bm_write(Console* console);
void bm_write_f971(Console* console);
void bm_files(Console* console);
void bm_files_fa8e(Console* console);
void bm_close(Console* console);
void bm_close_fcd1(Console* console);
void bm_close_fcd8(Console* console);
void bm_close_fc5d(Console* console);
void bm_close_fc8f(Console* console);
void bm_close_fc4d(Console* console);
void bm_close_fceb(Console* console);

// Font
void ex_getfnt(Console* console);
void ex_getfnt_f2e6(Console* console);
void ex_getfnt_f1d3(Console* console);

// Sound driver
void psg_bios(Console* console);
// The sound driver's functions get their bodies from the SBIOS_PENDING lines in
// routines_pending.cpp. A real definition and its pending line cannot both stay, because the
// linker would find the same function twice.
void psg_bios_feb0(Console* console);
void psg_bios_feb1(Console* console);
void psg_bios_feb2(Console* console);
void psg_bios_feb3(Console* console);
void psg_bios_feb4(Console* console);
void psg_bios_feb5(Console* console);
void psg_bios_feb8(Console* console);
void psg_bios_feb9(Console* console);
void psg_tick(Console* console);
void psg_tick_e707(Console* console);
void psg_tick_e713(Console* console);
void psg_tick_e71d(Console* console);
void psg_tick_e729(Console* console);
void psg_music(Console* console);
void psg_music_fec1(Console* console);
void psg_music_fec2(Console* console);
void psg_music_fec3(Console* console);
void psg_music_fec4(Console* console);
void psg_music_fec5(Console* console);
void psg_music_fec6(Console* console);
void psg_music_fec7(Console* console);
void psg_music_fec8(Console* console);
void psg_music_wave(Console* console);

// Boot
void boot(Console* console);
void boot_fe90(Console* console);
void boot_fe91(Console* console);
void boot_fe92(Console* console);
void boot_fe93(Console* console);
void boot_fe94(Console* console);
void boot_fe95(Console* console);
void boot_fe96(Console* console);
void boot_fe97(Console* console);
void boot_track(Console* console);
void boot_track_fe99(Console* console);
void boot_track_fe9a(Console* console);
void boot_track_fe9b(Console* console);
void boot_track_fe9f(Console* console);

// Alias lists: further addresses that run a record's entry function.
extern const BiosAliasList sbios_scsi_aliases;           // every instruction of the SCSI program
// The extern matters for the definitions too: a const object at namespace scope has internal
// linkage unless an earlier declaration says otherwise, so the defining file has to include this
// header.
extern const BiosAliasList sbios_ad_trans_wait_aliases;  // the transfer wait's loop instructions
