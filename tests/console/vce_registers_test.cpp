/*
 * Checks how the colour encoder's ports change its state, and the table that turns 9-bit colours
 * into ARGB. Ports 2 and 3 set a palette address that ports 4 and 5 then share for reads and
 * writes, so the port checks build on the address left by the step before. The control test writes
 * several values to one rig, so a field left over from the previous value would show.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tests/console/vdc_rig_test.h"

TEST(VceColour, ChannelsWidenToEightBitsWithIntegerDivision) {
  // The values are c * 255 / 7 rounded down: 3 gives 765 / 7 = 109, and 7 gives exactly 255.
  const uint32_t widened[8] = {0, 36, 72, 109, 145, 182, 218, 255};
  for (uint32_t c = 0; c < 8; ++c) {
    EXPECT_EQ(vce_colour_cache[c], 0xFF000000u | widened[c]) << "blue " << c;
    EXPECT_EQ(vce_colour_cache[c << 3], 0xFF000000u | widened[c] << 16) << "red " << c;
    EXPECT_EQ(vce_colour_cache[c << 6], 0xFF000000u | widened[c] << 8) << "green " << c;
  }
  EXPECT_EQ(vce_colour_cache[0x1FF], 0xFFFFFFFFu);
  EXPECT_EQ(vce_colour_cache[0x0D1], 0xFF486D24u);  // green 3, red 2, blue 1
}

TEST(VcePorts, PaletteWritesLowThenHighAndStepsTheAddress) {
  VideoRig rig;
  VceState& v = rig.vce();
  vce_port_write(&v, 2, 0xFF);
  vce_port_write(&v, 3, 0x01);
  EXPECT_EQ(v.colour_address, 511);
  vce_port_write(&v, 4, 0x5A);
  EXPECT_EQ(v.palette[511], 0x05A);
  vce_port_write(&v, 5, 0xFF);  // only bit 0 counts
  EXPECT_EQ(v.palette[511], 0x15A);
  EXPECT_EQ(v.colour_address, 0) << "the address wraps after entry 511";

  // The high-byte write keeps bits 0-7; the low-byte write keeps bit 8.
  vce_port_write(&v, 4, 0x33);
  vce_port_write(&v, 4, 0x34);
  EXPECT_EQ(v.palette[0], 0x034);
  EXPECT_EQ(v.colour_address, 0) << "a low-byte write does not step";

  // Reads work the same way; offset 5 reads $FE | bit 8 and steps.
  vce_port_write(&v, 2, 0xFF);
  vce_port_write(&v, 3, 0x01);
  EXPECT_EQ(vce_port_read(&v, 4), 0x5A);
  EXPECT_EQ(vce_port_read(&v, 5), 0xFF);
  EXPECT_EQ(v.colour_address, 0);
  // The address has wrapped to entry 0, which holds $034; its bit 8 is clear, hence $FE.
  EXPECT_EQ(vce_port_read(&v, 5), 0xFE);
  EXPECT_EQ(v.colour_address, 1) << "two reads of offset 5 step twice";

  // Only address & 7 decodes; other registers read $FF and 1, 6, 7 ignore writes.
  vce_port_write(&v, 0x40A, 0x07);
  // $40A & 7 is 2, so the write replaces the low address byte, and the high bit was already 0.
  EXPECT_EQ(v.colour_address, 7);
  for (uint32_t off : {0u, 1u, 2u, 3u, 6u, 7u}) EXPECT_EQ(vce_port_read(&v, off), 0xFF) << off;
  VceState before = v;
  for (uint32_t off : {1u, 6u, 7u}) vce_port_write(&v, off, 0xFF);
  // The comparison stops at colour_frame, so it covers just the fields placed before the pictures.
  EXPECT_EQ(std::memcmp(&before, &v, offsetof(VceState, colour_frame)), 0);
}

TEST(VcePorts, ControlSetsDotClockWindowAndLineCount) {
  struct Case {
    uint8_t value;
    int32_t dot_clock, cpp, lines_263, window_start, window_end;
  };
  const Case cases[] = {
      {0x00, 0, 4, 0, 48, 304},  {0x01, 1, 3, 0, 72, 413},  {0x02, 2, 2, 0, 120, 632},
      {0x03, 3, 2, 0, 120, 632}, {0xFC, 0, 4, 1, 48, 304}, {0x05, 1, 3, 1, 72, 413},
  };
  VideoRig rig;
  // Bits 0-1 choose the dot clock and bit 2 the 263 lines; $FC shows that the higher bits are
  // stored but change neither. The window widths are the picture widths: 304 - 48 = 256, 413 - 72
  // = 341 and 632 - 120 = 512.
  for (const Case& c : cases) {
    rig.vce_control(c.value);
    const VceState& v = rig.vce();
    EXPECT_EQ(v.control, c.value);
    EXPECT_EQ(v.dot_clock, c.dot_clock) << int(c.value);
    EXPECT_EQ(v.clocks_per_pixel, c.cpp) << int(c.value);
    EXPECT_EQ(v.lines_263, c.lines_263) << int(c.value);
    EXPECT_EQ(v.window_start, c.window_start) << int(c.value);
    EXPECT_EQ(v.window_end, c.window_end) << int(c.value);
  }
}
