// Where the game's screen puts its parts: the playfield scrolls with the
// camera from frame line 27, the status bar starts at line 155.
#pragma once
#include <cstdint>

constexpr int32_t kPlayfieldFirstLine = 27;
constexpr int32_t kStatusBarFirstLine = 155;
