// Raising the whole process above normal priority while the game runs paced.
#pragma once

// Asks for above-normal scheduling priority. Not permitted (an ordinary user
// on Linux may not lower its nice value) is normal, and changes nothing.
void platform_raise_process_priority();
