/*
 * Gives the process-wide generation counter its one definition, starting at zero.
 */
#include "console/console.h"

uint32_t write_generation_counter = 0;
