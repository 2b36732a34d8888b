// The CRC-32 of the supported game's font tiles (the 1,280-byte block the
// copiers take from its video memory). It comes only from a copy of the game:
// run `quillrun_headless --font-block N --cue GAME.cue` at a frame where the
// game shows its font, check the tiles it draws, and put the printed CRC here
// with known = 1 (README, "Values taken from your own copy").
#include "frontend/menufont.h"

const MenuFontDigest kMenuFontDigest = {0x00000000u, 0};
