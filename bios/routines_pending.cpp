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

// ADPCM routines and the CD interrupt
SBIOS_PENDING(ad_trans)
SBIOS_PENDING(ad_trans_f3bc)
SBIOS_PENDING(ad_trans_f3e4)
SBIOS_PENDING(ad_trans_wait)
SBIOS_PENDING(ad_trans_f3fc)
SBIOS_PENDING(ad_trans_f403)
SBIOS_PENDING(ad_read)
SBIOS_PENDING(ad_read_f431)
SBIOS_PENDING(ad_read_f43c)
SBIOS_PENDING(ad_read_f43e)
SBIOS_PENDING(ad_read_f467)
SBIOS_PENDING(ad_read_f469)
SBIOS_PENDING(ad_read_f4c1)
SBIOS_PENDING(ad_read_f4c4)
SBIOS_PENDING(ad_play)
SBIOS_PENDING(ad_cplay)
SBIOS_PENDING(ad_cplay_f3ac)
SBIOS_PENDING(ad_cplay_f680)
SBIOS_PENDING(ad_stop)
SBIOS_PENDING(ad_stat)
SBIOS_PENDING(irq_cd)
SBIOS_PENDING(irq_cd_e757)
SBIOS_PENDING(irq_cd_e75b)
SBIOS_PENDING(irq_cd_e772)
SBIOS_PENDING(irq_cd_e7c7)
SBIOS_PENDING(irq_cd_e7cc)
SBIOS_PENDING(irq_cd_e7de)
SBIOS_PENDING(irq_cd_e7eb)
SBIOS_PENDING(irq_cd_e806)
SBIOS_PENDING(irq_cd_2)
SBIOS_PENDING(irq_cd_2_e822)
SBIOS_PENDING(irq_cd_2_e82d)
SBIOS_PENDING(irq_cd_2_e846)
SBIOS_PENDING(irq_cd_2_e85b)
SBIOS_PENDING(irq_cd_2_e870)
SBIOS_PENDING(irq_cd_2_e875)
SBIOS_PENDING(ad_read_byte)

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
