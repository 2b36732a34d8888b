// Routines and blocks not built yet. Each behaves as a missing routine, so a
// game that reaches one is reported once and waits there rather than seeing
// a silent success. A module that lands deletes its lines here.
#include "bios/routines.h"

#define SBIOS_PENDING(name) \
  void name(Console* console) { sbios_missing_routine(console); }

// Math
SBIOS_PENDING(ma_mul8u)
SBIOS_PENDING(ma_div16s)
SBIOS_PENDING(ma_div16u)

// Interrupt handlers
SBIOS_PENDING(irq_vdc)
SBIOS_PENDING(irq_vdc_e8ca)
SBIOS_PENDING(irq_vdc_e8cd)
SBIOS_PENDING(irq_vdc_e8d2)
SBIOS_PENDING(irq_vdc_e8ef)
SBIOS_PENDING(irq_timer)
SBIOS_PENDING(irq_timer_e6e2)

// Backup RAM
SBIOS_PENDING(bm_free)
SBIOS_PENDING(bm_free_f8d4)
SBIOS_PENDING(bm_read)
SBIOS_PENDING(bm_read_f8ff)
SBIOS_PENDING(bm_write)
SBIOS_PENDING(bm_write_f971)
SBIOS_PENDING(bm_files)
SBIOS_PENDING(bm_files_fa8e)
SBIOS_PENDING(bm_close)
SBIOS_PENDING(bm_close_fcd1)
SBIOS_PENDING(bm_close_fcd8)
SBIOS_PENDING(bm_close_fc5d)
SBIOS_PENDING(bm_close_fc8f)
SBIOS_PENDING(bm_close_fc4d)
SBIOS_PENDING(bm_close_fceb)

// Font
SBIOS_PENDING(ex_getfnt)
SBIOS_PENDING(ex_getfnt_f2e6)
SBIOS_PENDING(ex_getfnt_f1d3)

// Sound driver
SBIOS_PENDING(psg_bios)
SBIOS_PENDING(psg_bios_feb0)
SBIOS_PENDING(psg_bios_feb1)
SBIOS_PENDING(psg_bios_feb2)
SBIOS_PENDING(psg_bios_feb3)
SBIOS_PENDING(psg_bios_feb4)
SBIOS_PENDING(psg_bios_feb5)
SBIOS_PENDING(psg_bios_feb8)
SBIOS_PENDING(psg_bios_feb9)
SBIOS_PENDING(psg_tick)
SBIOS_PENDING(psg_tick_e707)
SBIOS_PENDING(psg_tick_e713)
SBIOS_PENDING(psg_tick_e71d)
SBIOS_PENDING(psg_tick_e729)
SBIOS_PENDING(psg_music)
SBIOS_PENDING(psg_music_fec1)
SBIOS_PENDING(psg_music_fec2)
SBIOS_PENDING(psg_music_fec3)
SBIOS_PENDING(psg_music_fec4)
SBIOS_PENDING(psg_music_fec5)
SBIOS_PENDING(psg_music_fec6)
SBIOS_PENDING(psg_music_fec7)
SBIOS_PENDING(psg_music_fec8)
SBIOS_PENDING(psg_music_wave)

// Boot
SBIOS_PENDING(boot)
SBIOS_PENDING(boot_fe90)
SBIOS_PENDING(boot_fe91)
SBIOS_PENDING(boot_fe92)
SBIOS_PENDING(boot_fe93)
SBIOS_PENDING(boot_fe94)
SBIOS_PENDING(boot_fe95)
SBIOS_PENDING(boot_fe96)
SBIOS_PENDING(boot_fe97)
SBIOS_PENDING(boot_track)
SBIOS_PENDING(boot_track_fe99)
SBIOS_PENDING(boot_track_fe9a)
SBIOS_PENDING(boot_track_fe9b)
SBIOS_PENDING(boot_track_fe9f)
