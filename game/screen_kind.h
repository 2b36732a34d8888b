// What kind of screen the running game program shows, handed on with each
// published frame to the layout and the enhancements.
#pragma once
#include <cstdint>

constexpr int32_t kScreenOther = 0;
constexpr int32_t kScreenPlayfield = 1;  // programs 8 and 48
constexpr int32_t kScreenBanded = 2;     // program 1
