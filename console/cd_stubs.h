// The CD audio player and the ADPCM unit are merged; only the frame sound
// assembly's adder is still a stand-in (cd_stubs.cpp).
#pragma once
#include "console/adpcm.h"
#include "console/cdda.h"
