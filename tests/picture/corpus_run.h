// The renderer's corpus: a test program of tests/programs/ run on a whole
// console (interpreter) with a frame log, each frame captured as the front
// end captures it, and the captured frame drawn again as captured. A
// difference is named by frame, line and column, with both ARGB values and
// 9-bit colours, and both pictures are written as PNG artefacts.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/vdc_frame_log.h"
#include "picture/frame_snapshot.h"
#include "picture/render_context.h"

struct CorpusDifference {
  int found;  // 0: the two pictures are equal
  int line;
  int column;
  uint32_t expected;
  uint32_t drawn;
};

struct CorpusRun {
  std::string name;
  Console* console;
  VdcFrameLog* log;
  FrameSnapshot* snapshot;
  RenderContext* ctx;
  uint32_t* out;  // 2048 x 968
  int32_t frame;
};

// Loads tests/programs NAME as a card image on a fresh console with a frame
// log. False with a message when the program cannot be loaded.
bool corpus_open(CorpusRun* run, const char* name, std::string* error);
void corpus_close(CorpusRun* run);

// Runs one console frame and captures it into run->snapshot. False when the
// frame did not finish.
bool corpus_next_frame(CorpusRun* run);

// The first pixel (in row order) where `drawn` differs from the snapshot's
// image, both width x height.
CorpusDifference corpus_compare(const FrameSnapshot* s, const uint32_t* drawn);

// "" when equal; else a message naming the program, frame, line, column,
// the expected and the drawn ARGB with their 9-bit colours, and the PNG
// artefacts written for both pictures.
std::string corpus_describe(const CorpusRun& run, const CorpusDifference& d, const uint32_t* drawn);

// The 9-bit colour (bits 0-2 blue, 3-5 red, 6-8 green) an ARGB value was
// made from, or -1 when its levels are not the encoder's.
int32_t corpus_colour9(uint32_t argb);

// A snapshot on the heap, zeroed.
std::unique_ptr<FrameSnapshot> corpus_snapshot();
