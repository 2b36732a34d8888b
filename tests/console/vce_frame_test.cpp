#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/console/vdc_rig_test.h"

TEST(VceFrame, FramesEndAfterLine255AndLastTheirLineCount) {
  for (uint8_t control : {uint8_t{0x00}, uint8_t{0x04}}) {
    VideoRig rig;
    rig.vce_control(control);
    const int64_t frame = control ? 263 * 1365 : 262 * 1365;
    EXPECT_EQ(rig.run(0), 0);
    EXPECT_EQ(rig.vce().line_clock, 0);
    EXPECT_EQ(rig.run(349440 - 1), 0);
    EXPECT_EQ(rig.run(1), 1) << "the first frame ends at master clock 349,440";
    EXPECT_EQ(rig.vce().frames, 1u);
    EXPECT_EQ(rig.vce().line, 256);
    EXPECT_EQ(rig.run(frame - 1), 0);
    EXPECT_EQ(rig.run(1), 1) << "every later frame " << frame << " clocks after the last";
    // A call that spans the frame end and goes on still reports it.
    EXPECT_EQ(rig.run(frame + 20000), 1);
    EXPECT_EQ(rig.vce().frames, 3u);
    EXPECT_EQ(frame, control ? 358995 : 357630);
  }
}

TEST(VceFrame, VerticalSyncIsForcedAtLine258Or259) {
  for (uint8_t control : {uint8_t{0x00}, uint8_t{0x04}}) {
    const int32_t sync_line = control ? 259 : 258;
    VideoRig rig;
    rig.vce_control(control);
    rig.run_to_line(200);
    rig.set_reg(kVdcVsr, 0x0005);  // VSW 5, loaded by the forced sync
    rig.run_to_line(sync_line + 1);
    EXPECT_EQ(rig.vdc().vertical_phase, kVdcVsw) << int(control);
    EXPECT_EQ(rig.vdc().vsw, 5);
    EXPECT_EQ(rig.vdc().vertical_count, 6) << "forced at the end of line " << sync_line;
    // This is the last line of the frame, 261 of 262 lines or 262 of 263, so the stray count is
    // set on the very line whose end must clear it.
    rig.run_to_line(sync_line + 3);
    rig.vce().frame_pixels = 77;  // a stray count: the last line clears it
    rig.run_to_line(0);
    EXPECT_EQ(rig.vce().frame_pixels, 0);
    EXPECT_EQ(rig.vdc().raster_line, 0) << "the VDC line counter wraps with the VCE";
  }
}

TEST(VceFrame, DotClockSetsDotsPerLineAndPictureSize) {
  struct Case {
    uint8_t control;
    int32_t clocks, pixel_after, width;
  };
  const Case cases[] = {
      {0, 1364, 341, 256},  // 341 dots, positions 4-1364
      {1, 1362, 454, 341},  // the 455th dot falls on position 1,365
      {2, 1364, 682, 512},
      {3, 1364, 682, 512},
  };
  // The first run stops at the last whole dot before the line end: 341 * 4 = 1,364, 454 * 3 =
  // 1,362 or 682 * 2 = 1,364 clocks. The rest of the line must bring the dot count back to 0. The
  // last run completes the first frame, so width and height are read from a finished picture.
  for (const Case& c : cases) {
    VideoRig rig;
    rig.vce_control(c.control);
    rig.run(c.clocks);
    EXPECT_EQ(rig.vce().pixel, c.pixel_after) << int(c.control);
    rig.run(1365 - c.clocks);
    EXPECT_EQ(rig.vce().pixel, 0);
    EXPECT_EQ(rig.vce().line, 1);
    rig.run(349440 - 1365);
    EXPECT_EQ(rig.vce().width, c.width) << int(c.control);
    EXPECT_EQ(rig.vce().height, 242) << int(c.control);
  }
}

TEST(VceFrame, BlankedFrameIsBlackAndBorderUsesEntry256) {
  VideoRig rig;
  // Ports 2 and 3 set the low byte and the high bit of the palette address. They must come before
  // the colour bytes, because the write to port 5 steps the address.
  vce_port_write(&rig.vce(), 2, 0x00);
  vce_port_write(&rig.vce(), 3, 0x01);
  vce_port_write(&rig.vce(), 4, 0x38);  // entry 256: red 7
  vce_port_write(&rig.vce(), 5, 0x00);
  rig.vce().palette[0] = 0x007;  // blue 7
  // Frame 1 runs with the reset's burst flag clear: border and colour 0 only.
  rig.set_reg(kVdcCr, 0x00C0);
  ASSERT_EQ(rig.run(349440), 1);
  const VceState& v = rig.vce();
  // A pixel counts only if its index and its colour agree, and the two colours differ, so none is
  // counted twice. A sum of 256 * 242 then proves that the picture holds nothing else.
  int border = 0, colour0 = 0;
  for (int i = 0; i < 256 * 242; ++i) {
    if (v.index_frame[i] == kBorderPixel && v.argb_frame[i] == 0xFFFF0000u) ++border;
    if (v.index_frame[i] == 0 && v.argb_frame[i] == 0xFF0000FFu) ++colour0;
  }
  EXPECT_EQ(border + colour0, 256 * 242);
  EXPECT_GT(border, 0);
  EXPECT_GT(colour0, 0);

  // Both enables off at the frame start: the whole next frame is black.
  rig.set_reg(kVdcCr, 0x0000);
  ASSERT_EQ(rig.run(357630), 1);
  EXPECT_EQ(rig.vdc().burst, 1);
  for (int i = 0; i < 256 * 242; ++i) {
    ASSERT_EQ(v.index_frame[i], kBlackPixel) << i;
    ASSERT_EQ(v.colour_frame[i], kBlackPixel) << i;
    ASSERT_EQ(v.previous_index_frame[i], kBlackPixel) << i;
    ASSERT_EQ(v.argb_frame[i], 0xFF000000u) << i;
  }
}

TEST(VceFrame, PaletteWriteMidLineChangesOnlyLaterPixels) {
  VideoRig rig;
  rig.set_reg(kVdcCr, 0x00C0);
  // Only the border and colour 0 are visible here, so changing entries 0 and 256 together
  // recolours the whole picture. The address is written again for the second entry because port 5
  // has stepped it from 0 to 1.
  auto set_both = [&](uint8_t colour) {
    for (int entry : {0, 256}) {
      vce_port_write(&rig.vce(), 2, static_cast<uint8_t>(entry));
      vce_port_write(&rig.vce(), 3, static_cast<uint8_t>(entry >> 8));
      vce_port_write(&rig.vce(), 4, colour);
      vce_port_write(&rig.vce(), 5, 0);
    }
  };
  set_both(0x07);
  rig.run_to_line(100);
  rig.run(700);  // mid-line, inside the stored window
  // The number of pixels stored so far is also the index of the first pixel the new colour may
  // reach. A nonzero remainder over 256 shows that the split lies inside a row.
  const int32_t split = rig.vce().frame_pixels;
  EXPECT_GT(split % 256, 0);
  set_both(0x38);
  ASSERT_EQ(rig.run(349440 - 100 * 1365 - 700), 1);
  const VceState& v = rig.vce();
  for (int i = 0; i < 256 * 242; ++i) {
    ASSERT_EQ(v.argb_frame[i], i < split ? 0xFF0000FFu : 0xFFFF0000u) << i;
  }
}

// The colour picture holds each dot's colour under the palette of its own
// time, whichever palette port changes the entry and however often a frame
// changes it; the ARGB picture follows it.
TEST(VceFrame, EachDotKeepsThePaletteColourOfItsTime) {
  struct Change {
    int32_t line, clock;
    int port;
    uint8_t value;
  };
  struct Case {
    const char* what;
    Change changes[2];
    uint16_t colours[3];
  };
  const Case cases[] = {
      {"low byte only", {{100, 700, 4, 0x38}, {200, 300, 4, 0x11}}, {0x007, 0x038, 0x011}},
      {"high bit only", {{100, 700, 5, 1}, {200, 300, 5, 0}}, {0x007, 0x107, 0x007}},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    rig.set_reg(kVdcCr, 0x00C0);
    auto write_entries = [&](int port, uint8_t value) {
      for (int entry : {0, 256}) {
        vce_port_write(&rig.vce(), 2, static_cast<uint8_t>(entry));
        vce_port_write(&rig.vce(), 3, static_cast<uint8_t>(entry >> 8));
        vce_port_write(&rig.vce(), static_cast<uint32_t>(port), value);
      }
    };
    write_entries(4, 0x07);
    write_entries(5, 0);
    int32_t splits[2];
    for (int k = 0; k < 2; ++k) {
      rig.run_to_line(c.changes[k].line);
      rig.run(c.changes[k].clock);
      splits[k] = rig.vce().frame_pixels;
      write_entries(c.changes[k].port, c.changes[k].value);
    }
    ASSERT_GT(splits[0], 0) << c.what;
    ASSERT_GT(splits[1], splits[0]) << c.what;
    rig.run_to_line(256);
    ASSERT_EQ(rig.vce().frames, 1u) << c.what;
    const VceState& v = rig.vce();
    for (int i = 0; i < 256 * 242; ++i) {
      // Each comparison adds 1 once its change has passed, so the sum picks colours[0], [1] or
      // [2]. In the high-bit case that gives $007, $107 and $007 again, as port 5 replaces bit 8
      // alone.
      const uint16_t want = c.colours[(i >= splits[0]) + (i >= splits[1])];
      ASSERT_EQ(v.colour_frame[i], want) << c.what << " pixel " << i;
      ASSERT_EQ(v.argb_frame[i], vce_colour_to_argb(want)) << c.what << " pixel " << i;
    }
  }
}

// Drives two consoles through the same video work at the same master clocks,
// one with runs of up to 512 dots in large steps, one dot at a time in odd
// steps; every picture and the VDC's memory must come out bit-identical.
static void scripted_video(VideoRig& rig, int32_t step) {
  struct Action {
    int64_t at;
    int what;
  };
  const Action script[] = {
      {100, 0}, {20000, 1}, {60000, 2}, {150000, 3}, {200333, 4}, {360001, 5}, {500000, 6}, {700000, 7},
  };
  int64_t now = 0;
  // Cuts the last run short so that both step sizes reach an action after the same number of
  // clocks: to get to 100 in steps of 7, it runs 14 times 7 and then 2. Waits caused by register
  // writes are not counted in now, so both rigs must spend the same time on them.
  auto run_to = [&](int64_t t) {
    while (now < t) {
      int64_t n = t - now < step ? t - now : step;
      rig.run(n);
      now += n;
    }
  };
  for (const Action& a : script) {
    run_to(a.at);
    switch (a.what) {
      case 0:
        rig.set_reg(kVdcCr, 0x00CC);
        // Bit 4 repeats the sprite table DMA in later vertical blanks, so the single SATB write
        // below still leads to the two or more transfers expected at the end.
        rig.set_reg(kVdcDcr, 0x0013);
        // 7 is odd, so the products modulo 512 are 512 different colours and a dot drawn with the
        // wrong entry gets a different colour.
        for (int i = 0; i < 512; ++i) rig.vce().palette[i] = static_cast<uint16_t>(i * 7 & 0x1FF);
        break;
      case 1:  // a VRAM upload through the data port
        rig.set_reg(kVdcMawr, 0x1000);
        rig.select(kVdcVwr);
        // Word i has i as its low byte and i / 8 as its high byte, so word 100 is $0C64. The
        // high-byte write stores the word and moves the address on, so the low byte must go first.
        for (int i = 0; i < 200; ++i) {
          vdc_write(&rig.vdc(), 2, static_cast<uint8_t>(i));
          vdc_write(&rig.vdc(), 3, static_cast<uint8_t>(i >> 3));
        }
        break;
      case 2:  // a VRAM-to-VRAM DMA
        rig.set_reg(kVdcSour, 0x1000);
        rig.set_reg(kVdcDesr, 0x2000);
        // The length write starts the copy, so source and destination are set before it. $00FF
        // means 256 words, enough to cover the 200 uploaded.
        rig.set_reg(kVdcLenr, 0x00FF);
        break;
      case 3:
        rig.set_reg(kVdcSatb, 0x1000);
        break;
      case 4:
        rig.vce_control(0x01);
        vce_port_write(&rig.vce(), 2, 0);
        vce_port_write(&rig.vce(), 4, 0x55);
        break;
      case 5:
        rig.set_reg(kVdcHsr, 0x0202);
        rig.set_reg(kVdcHdr, 0x0420);
        rig.set_reg(kVdcVsr, 0x0F02);
        break;
      case 6:
        rig.vce_control(0x02);
        (void)vdc_read(&rig.vdc(), 0);
        break;
      default:
        rig.set_reg(kVdcRcr, 64 + 30);
        break;
    }
  }
  run_to(1200000);
}

TEST(VceFrame, BatchedAndSingleDotPathsGiveIdenticalFrames) {
  VideoRig a;
  VideoRig b;
  b.set_batch(1);
  scripted_video(a, 50000);
  scripted_video(b, 7);
  const VceState& va = a.vce();
  const VceState& vb = b.vce();
  // Frames end at 349,440, 707,070 and 1,064,700 clocks, so after 1,200,000 both rigs are inside
  // the fourth. Equal line clocks show that they stopped at the same point of a line.
  EXPECT_EQ(va.frames, 3u);
  EXPECT_EQ(va.frames, vb.frames);
  EXPECT_EQ(va.width, vb.width);
  EXPECT_EQ(va.line_clock, vb.line_clock);
  EXPECT_EQ(std::memcmp(va.argb_frame, vb.argb_frame, sizeof va.argb_frame), 0);
  EXPECT_EQ(std::memcmp(va.previous_index_frame, vb.previous_index_frame, sizeof va.previous_index_frame), 0);
  EXPECT_EQ(std::memcmp(va.colour_frame, vb.colour_frame, sizeof va.colour_frame), 0);
  const VdcState& da = a.vdc();
  const VdcState& db = b.vdc();
  EXPECT_EQ(std::memcmp(da.vram, db.vram, sizeof da.vram), 0);
  EXPECT_EQ(std::memcmp(da.sat, db.sat, sizeof da.sat), 0);
  EXPECT_EQ(std::memcmp(da.regs, db.regs, sizeof da.regs), 0);
  EXPECT_EQ(da.status, db.status);
  EXPECT_EQ(da.sat_dma_count, db.sat_dma_count);
  // The work really happened.
  EXPECT_EQ(da.vram[0x2000 + 5], 5 | (5 >> 3) << 8);
  EXPECT_EQ(da.sat[7], da.vram[0x1007]);
  EXPECT_GE(da.sat_dma_count, 2u);
}
