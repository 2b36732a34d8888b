// The renderer's proof: for every frame of every corpus program, drawing the
// captured frame as captured gives the console's own picture bit for bit;
// and the check is shown to catch a fault put into one snapshot.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "picture/render.h"
#include "tests/picture/corpus_run.h"

namespace {

struct CorpusCase {
  const char* program;
  int frames;
  int min_writes;  // logged writes the run must contain in all (the program's mid-frame writes)
};

// What a run covered, so that a corpus that silently stopped drawing (all
// lines copied from the image) cannot pass.
struct Coverage {
  int shown_frames = 0;
  long writes = 0;
  long sat_writes = 0;
  int widths_seen[3] = {0, 0, 0};  // frames 256, 341 and 512 wide
  int negative_start = 0;
  int positive_start = 0;
  int two_plane = 0;
  int map_sizes = 0;  // bit per map size seen on a shown line
};

void note(Coverage* c, const FrameSnapshot* s) {
  bool shown = false;
  for (int l = 0; l < kFrameLines; ++l) {
    const LineState& line = s->lines[l];
    if (!line.shown) continue;
    shown = true;
    if (line.start < 0) c->negative_start = 1;
    if (line.start > 0) c->positive_start = 1;
    if (((line.mwr >> 2) & 3) == 1 && (line.control & 0x40)) c->two_plane = 1;
    c->map_sizes |= 1 << ((line.mwr >> 4) & 7);
  }
  if (shown) ++c->shown_frames;
  c->writes += s->write_count;
  for (int i = 0; i < s->write_count; ++i) c->sat_writes += (s->writes[i].address & kWriteLogSatBase) ? 1 : 0;
  if (s->width == 256) c->widths_seen[0] = 1;
  if (s->width == 341) c->widths_seen[1] = 1;
  if (s->width == 512) c->widths_seen[2] = 1;
}

Coverage run_corpus(const CorpusCase& k) {
  Coverage coverage;
  CorpusRun run;
  std::string error;
  if (!corpus_open(&run, k.program, &error)) {
    ADD_FAILURE() << error;
    corpus_close(&run);
    return coverage;
  }
  for (int f = 0; f < k.frames; ++f) {
    if (!corpus_next_frame(&run)) {
      ADD_FAILURE() << k.program << ": frame " << f + 1 << " did not finish";
      break;
    }
    note(&coverage, run.snapshot);
    render_as_captured(run.ctx, run.snapshot, run.out);
    const CorpusDifference d = corpus_compare(run.snapshot, run.out);
    if (d.found) {
      ADD_FAILURE() << corpus_describe(run, d, run.out);
      break;
    }
  }
  corpus_close(&run);
  return coverage;
}

const CorpusCase kCorpus[] = {
    {"render_maps", 60, 0},    {"render_splits", 60, 0}, {"render_vram", 60, 100},
    {"render_sat", 60, 256},   {"render_sprites", 60, 0}, {"render_dotclock", 60, 0},
};

TEST(RenderCorpus, EveryFrameOfEveryProgramDrawsAsTheConsoleShowedIt) {
  for (const CorpusCase& k : kCorpus) {
    SCOPED_TRACE(k.program);
    const Coverage c = run_corpus(k);
    EXPECT_GE(c.shown_frames, k.frames - 20) << k.program << " drew too few frames";
    EXPECT_GE(c.writes, k.min_writes) << k.program;
    const std::string name = k.program;
    if (name == "render_maps") { EXPECT_EQ(c.map_sizes, 0xFF); }
    if (name == "render_sat") { EXPECT_GT(c.sat_writes, 0); }
    if (name == "render_sprites") { EXPECT_EQ(c.two_plane, 1); }
    if (name == "render_dotclock") {
      EXPECT_EQ(c.widths_seen[0] + c.widths_seen[1] + c.widths_seen[2], 3);
      EXPECT_EQ(c.negative_start, 1);
      EXPECT_EQ(c.positive_start, 1);
    }
  }
}

}  // namespace

namespace {

// Runs `program` to frame `frame` and leaves that frame captured in run.
void run_to(CorpusRun* run, const char* program, int frame) {
  std::string error;
  ASSERT_TRUE(corpus_open(run, program, &error)) << error;
  for (int f = 0; f < frame; ++f) ASSERT_TRUE(corpus_next_frame(run));
}

// The frame row whose sprite line is `sprite_line`, or -1.
int row_of_sprite_line(const FrameSnapshot* s, int sprite_line) {
  for (int l = 0; l < kFrameLines; ++l) {
    if (s->lines[l].shown && s->lines[l].display_line == sprite_line) return l;
  }
  return -1;
}

TEST(RenderCorpus, AWriteMovedOneLineLaterIsReportedAtItsOwnLine) {
  CorpusRun run;
  run_to(&run, "render_vram", 30);
  FrameSnapshot* s = run.snapshot;
  render_as_captured(run.ctx, s, run.out);
  ASSERT_FALSE(corpus_compare(s, run.out).found) << corpus_describe(run, corpus_compare(s, run.out), run.out);
  // The raster handler's BAT write into row 15, which the line it comes
  // before already shows.
  int victim = -1;
  for (int i = 0; i < s->write_count && victim < 0; ++i) {
    if (s->writes[i].address >= 15 * 32 && s->writes[i].address < 15 * 32 + 16) victim = i;
  }
  ASSERT_GE(victim, 0);
  const int line = s->writes[victim].line;
  s->writes[victim].line = static_cast<uint16_t>(line + 1);
  render_as_captured(run.ctx, s, run.out);
  const CorpusDifference d = corpus_compare(s, run.out);
  EXPECT_TRUE(d.found);
  EXPECT_EQ(d.line, line);
  EXPECT_NE(corpus_describe(run, d, run.out).find("line " + std::to_string(line) + " "), std::string::npos);
  corpus_close(&run);
}

TEST(RenderCorpus, AFlippedPriorityBitIsReportedInsideThatSprite) {
  CorpusRun run;
  run_to(&run, "render_sprites", 30);
  FrameSnapshot* s = run.snapshot;
  // Sprite 11 (32 x 32, in front, top at sprite line 144) goes behind.
  s->sat[11 * 4 + 3] ^= 0x0080;
  render_as_captured(run.ctx, s, run.out);
  const CorpusDifference d = corpus_compare(s, run.out);
  const int top = row_of_sprite_line(s, 208 - 64);
  ASSERT_GE(top, 0);
  EXPECT_TRUE(d.found);
  EXPECT_GE(d.line, top);
  EXPECT_LT(d.line, top + 32);
  corpus_close(&run);
}

TEST(RenderCorpus, APaletteWriteInMidFrameFailsTheRedrawCheckAndPlainFramesPassIt) {
  for (const char* program : {"render_palette", "render_splits"}) {
    SCOPED_TRACE(program);
    CorpusRun run;
    run_to(&run, program, 25);
    int compared = 0, identical = 0;
    for (int f = 0; f < 5; ++f) {
      ASSERT_TRUE(corpus_next_frame(&run));
      ++compared;
      identical += render_check_redraw(run.ctx, run.snapshot);
      EXPECT_EQ(run.snapshot->redraw_compared, 1);
    }
    EXPECT_EQ(identical, std::string(program) == "render_palette" ? 0 : compared);
    corpus_close(&run);
  }
}

}  // namespace

namespace {

// The 4x arrangement of render_as_captured: scroll and sprite positions in
// quarter pixels, each line's BAT row for its four output rows.
void render_captured_4x(RenderContext* ctx, const FrameSnapshot* s, uint32_t* out) {
  static int32_t line_x[kFrameLines], row_y[kFrameLines * 4], sprite_x[64], sprite_y[64];
  for (int l = 0; l < kFrameLines; ++l) {
    line_x[l] = 4 * s->lines[l].bg_x;
    for (int k = 0; k < 4; ++k) row_y[l * 4 + k] = s->lines[l].bg_y;
  }
  for (int i = 0; i < 64; ++i) {
    sprite_x[i] = 4 * (static_cast<int32_t>(s->sat[i * 4 + 1] & 0x3FF) - 32);
    sprite_y[i] = 4 * (static_cast<int32_t>(s->sat[i * 4] & 0x3FF) - 64);
  }
  render_frame(ctx, s, 2, line_x, row_y, sprite_x, sprite_y, out);
}

// "" or where the 4x picture is not the 4x replication of the 1x one.
std::string compare_4x(const FrameSnapshot* s, const uint32_t* big) {
  const int w = s->width;
  for (int y = 0; y < s->height * 4; ++y) {
    for (int x = 0; x < w * 4; ++x) {
      const uint32_t want = s->image[(y / 4) * w + x / 4];
      const uint32_t got = big[static_cast<size_t>(y) * (w * 4) + x];
      if (want != got) {
        char text[128];
        std::snprintf(text, sizeof text, "4x row %d column %d: want %08X, drew %08X", y, x, want, got);
        return text;
      }
    }
  }
  return "";
}

TEST(RenderCorpus, AtFourTimesEveryProgramIsTheReplicationOfTheConsolesPicture) {
  std::vector<uint32_t> copied(2048 * 968), drawn(2048 * 968);
  for (const CorpusCase& k : kCorpus) {
    SCOPED_TRACE(k.program);
    CorpusRun run;
    std::string error;
    ASSERT_TRUE(corpus_open(&run, k.program, &error)) << error;
    for (int f = 0; f < 40; ++f) {
      ASSERT_TRUE(corpus_next_frame(&run));
      if (f < 16) continue;  // the programs' start-up frames show nothing
      run.ctx->no_row_copy = 0;
      render_captured_4x(run.ctx, run.snapshot, copied.data());
      const std::string difference = compare_4x(run.snapshot, copied.data());
      ASSERT_EQ(difference, "") << k.program << " frame " << run.frame;
      run.ctx->no_row_copy = 1;
      render_captured_4x(run.ctx, run.snapshot, drawn.data());
      const size_t n = static_cast<size_t>(run.snapshot->width) * run.snapshot->height * 16;
      ASSERT_EQ(std::memcmp(copied.data(), drawn.data(), n * sizeof(uint32_t)), 0)
          << k.program << " frame " << run.frame << ": the sub-row copy changed the picture";
    }
    corpus_close(&run);
  }
}

}  // namespace
