// quillrun_emitter PLAN STYLE SET_NAME OUT: writes the compiled units of the
// test program that PLAN names. STYLE is opt, unopt or fault (the optimized
// style with the side file's injected faults).
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/emitter.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: quillrun_emitter PLAN opt|unopt|fault SET_NAME OUT.cpp\n");
    return 2;
  }
  std::string error;
  EmitPlan plan;
  if (!emitter_read_plan(argv[1], &plan, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  ProgramImage image;
  if (!program_image_load(&image, plan.program.c_str(), &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::string style = argv[2];
  std::string text;
  if (!emitter_write_set(plan, image, style == "unopt" ? kEmitUnoptimized : kEmitOptimized, style == "fault", argv[3],
                         &text, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::string tmp = std::string(argv[4]) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << text;
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[4]) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
