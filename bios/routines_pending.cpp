// Routines and blocks not built yet. Each behaves as a missing routine, so a
// game that reaches one is reported once and waits there rather than seeing
// a silent success. A module that lands deletes its lines here.
#include "bios/routines.h"

#define SBIOS_PENDING(name) \
  void name(Console* console) { sbios_missing_routine(console); }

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

