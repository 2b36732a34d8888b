// Headless runner for tests and benchmarks: sets up a console from a card
// image, or from a BIOS image (or the synthetic BIOS) plus a CUE sheet, runs
// N frames in the interpreter and prints a digest of the state.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/console_digest.h"
#include "console/console_setup.h"
#include "console/console_step.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "Usage: quillrun_headless (--rom FILE | [--bios FILE] --cue FILE) [--frames N] [--every N]\n");
}

bool parse_count(const char* text, long* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end != 0 || v < 0 || v > 100000000) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* rom = nullptr;
  const char* bios = nullptr;
  const char* cue = nullptr;
  long frames = 60, every = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const bool has_value = i + 1 < argc;
    if (std::strcmp(a, "--rom") == 0 && has_value) {
      rom = argv[++i];
    } else if (std::strcmp(a, "--bios") == 0 && has_value) {
      bios = argv[++i];
    } else if (std::strcmp(a, "--cue") == 0 && has_value) {
      cue = argv[++i];
    } else if (std::strcmp(a, "--frames") == 0 && has_value && parse_count(argv[i + 1], &frames)) {
      ++i;
    } else if (std::strcmp(a, "--every") == 0 && has_value && parse_count(argv[i + 1], &every)) {
      ++i;
    } else {
      usage();
      return 2;
    }
  }
  if ((rom == nullptr) == (cue == nullptr) || (rom && bios)) {
    usage();
    return 2;
  }
  Console* console = static_cast<Console*>(std::calloc(1, sizeof(Console)));
  if (!console) {
    std::fprintf(stderr, "out of memory\n");
    return 1;
  }
  if (rom) {
    if (rom_load_file(console, rom) != 0) {
      std::fprintf(stderr, "could not load the image %s\n", rom);
      std::free(console);
      return 1;
    }
  } else if (console_setup(console, bios, cue) != 0) {
    console_teardown(console);
    std::free(console);
    return 1;
  }
  console_reset(console);
  char line[160];
  int status = 0;
  for (long f = 1; f <= frames; ++f) {
    if (!console_run_frame(console)) {
      std::fprintf(stderr, "The frame did not finish (PC=%04X).\n", console->cpu.pc);
      status = 1;
      break;
    }
    if ((every > 0 && f % every == 0) || f == frames) {
      ConsoleDigest d = console_digest(console);
      console_digest_format(&d, line, sizeof(line));
      std::printf("frame %ld %s\n", f, line);
    }
  }
  console_teardown(console);
  std::free(console);
  return status;
}
