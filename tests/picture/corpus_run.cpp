/*
 * Runs a test program on a console whose video chip logs each frame, turns each finished frame
 * into a snapshot, and finds and reports the first pixel where a drawn picture departs from it. A
 * caller opens a run, steps it frame by frame, compares, describes a difference and closes the
 * run. The run owns its console, log, snapshot, render context and output as raw pointers until
 * corpus_close. The frame number counted in the run travels through the snapshot into the message
 * and the picture names.
 */
#include "tests/picture/corpus_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "console/console_setup.h"
#include "console/console_step.h"
#include "picture/render.h"
#include "picture/snapshot.h"
#include "tests/support/png_file.h"
#include "tests/support/program_loader.h"

namespace {

// Must agree with the 2048 x 968 passed to render_context_init, since the renderer draws into a
// buffer of this size.
constexpr int kOutPixels = 2048 * 968;

// The error code keeps a failed folder creation from throwing; the failure then shows up when the
// picture cannot be written.
std::string artefact_path(const std::string& file) {
  const std::filesystem::path dir = std::filesystem::path(QUILLRUN_PROGRAM_DIR).parent_path() / "artefacts";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return (dir / file).string();
}

std::string hex(uint32_t v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, v);
  return text;
}

}  // namespace

std::unique_ptr<FrameSnapshot> corpus_snapshot() {
  return std::unique_ptr<FrameSnapshot>(static_cast<FrameSnapshot*>(std::calloc(1, sizeof(FrameSnapshot))));
}

// Old contents of the run are overwritten and not freed, so close a run before opening it again.
// After a failure, whatever was already allocated stays in the run for corpus_close to free.
bool corpus_open(CorpusRun* run, const char* name, std::string* error) {
  *run = CorpusRun{};
  run->name = name;
  ProgramImage image;
  if (!program_image_load(&image, name, error)) return false;
  run->console = static_cast<Console*>(std::calloc(1, sizeof(Console)));
  run->snapshot = static_cast<FrameSnapshot*>(std::calloc(1, sizeof(FrameSnapshot)));
  run->ctx = static_cast<RenderContext*>(std::calloc(1, sizeof(RenderContext)));
  run->out = static_cast<uint32_t*>(std::calloc(kOutPixels, sizeof(uint32_t)));
  run->log = vdc_frame_log_create();
  if (!run->console || !run->snapshot || !run->ctx || !run->out || !run->log) {
    *error = "no memory";
    return false;
  }
  if (rom_load(run->console, image.bytes.data(), image.bytes.size()) != 0) {
    *error = std::string("the console refused ") + name;
    return false;
  }
  console_reset(run->console);
  run->console->vdc.frame_log = run->log;
  render_context_init(run->ctx, run->out, 2048, 968);
  return true;
}

void corpus_close(CorpusRun* run) {
  if (run->console) {
    // The log belongs to the run and not to the console, so it is detached before the teardown and
    // destroyed afterwards.
    run->console->vdc.frame_log = nullptr;
    console_teardown(run->console);
  }
  vdc_frame_log_destroy(run->log);
  std::free(run->console);
  std::free(run->snapshot);
  std::free(run->ctx);
  std::free(run->out);
  *run = CorpusRun{};
}

bool corpus_next_frame(CorpusRun* run) {
  // An unfinished frame is neither counted nor captured, so the snapshot keeps the frame before
  // it. The first captured frame has number 1.
  if (console_run_frame(run->console) != 1) return false;
  ++run->frame;
  snapshot_capture(run->snapshot, run->log, &run->console->vce, run->frame);
  return true;
}

CorpusDifference corpus_compare(const FrameSnapshot* s, const uint32_t* drawn) {
  CorpusDifference d{};
  for (int y = 0; y < s->height; ++y) {
    for (int x = 0; x < s->width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(s->width) + static_cast<size_t>(x);
      if (s->image[i] != drawn[i]) return {1, y, x, s->image[i], drawn[i]};
    }
  }
  return d;
}

// Alpha is ignored. For 0xFFFF2400 blue is level 0, red 255 is step 7 and green 36 is step 1,
// giving 7 * 8 + 1 * 64 = $078.
int32_t corpus_colour9(uint32_t argb) {
  int32_t colour = 0;
  const int shifts[3] = {0, 16, 8};  // blue, red, green: bits 0-2, 3-5, 6-8
  for (int c = 0; c < 3; ++c) {
    const uint32_t level = (argb >> shifts[c]) & 0xFF;
    int v = -1;
    for (int k = 0; k < 8; ++k) {
      // The integer division gives the eight levels 0, 36, 72, 109, 145, 182, 218 and 255; a level
      // between them matches no step.
      if (static_cast<uint32_t>(k * 255 / 7) == level) v = k;
    }
    if (v < 0) return -1;
    colour |= v << (3 * c);
  }
  return colour;
}

std::string corpus_describe(const CorpusRun& run, const CorpusDifference& d, const uint32_t* drawn) {
  if (!d.found) return "";
  const FrameSnapshot* s = run.snapshot;
  const std::string stem = "render_" + run.name + "_frame" + std::to_string(s->frame);
  const std::string expected_png = artefact_path(stem + "_console.png");
  const std::string drawn_png = artefact_path(stem + "_drawn.png");
  // If the first picture fails the second is not tried, and the message then names neither path.
  const bool written = png_write_argb(expected_png, s->image, s->width, s->height) &&
                       png_write_argb(drawn_png, drawn, s->width, s->height);
  std::ostringstream text;
  text << run.name << ": frame " << s->frame << " line " << d.line << " column " << d.column << ": the console shows "
       << hex(d.expected, 8) << " (colour $" << hex(static_cast<uint32_t>(corpus_colour9(d.expected)) & 0x1FF, 3)
       << "), the renderer drew " << hex(d.drawn, 8) << " (colour $"
       << hex(static_cast<uint32_t>(corpus_colour9(d.drawn)) & 0x1FF, 3) << "); pictures "
       << (written ? expected_png + " and " + drawn_png : std::string("not written"));
  return text.str();
}
