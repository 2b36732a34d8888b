// Routines and blocks not built yet. Each behaves as a missing routine, so a
// game that reaches one is reported once and waits there rather than seeing
// a silent success. A module that lands deletes its lines here.
#include "bios/routines.h"

#define SBIOS_PENDING(name) \
  void name(Console* console) { sbios_missing_routine(console); }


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

