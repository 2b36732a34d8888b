// quillrun_emitter PLAN STYLE SET_NAME OUT [PARTS]: writes the compiled units
// of the test program that PLAN names. STYLE is opt, unopt or fault (the
// optimized style with the plan's injected faults). With PARTS, the regions
// go into OUT's stem + "_part0.cpp" ... so that they compile in parallel.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/emitter.h"

namespace {

// Temporary file beside it, then a rename: a failed run leaves no half file.
bool write_file(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << text;
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: quillrun_emitter PLAN opt|unopt|fault SET_NAME OUT.cpp [PARTS]\n");
    return 2;
  }
  const int part_count = argc == 6 ? std::atoi(argv[5]) : 0;
  if (argc == 6 && (part_count < 1 || part_count > 64)) {
    std::fprintf(stderr, "PARTS must be 1 to 64, not %s\n", argv[5]);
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
  std::vector<std::string> parts;
  if (!emitter_write_set(plan, image, style == "unopt" ? kEmitUnoptimized : kEmitOptimized, style == "fault", argv[3],
                         &text, &error, part_count > 0 ? &parts : nullptr, part_count)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::string out = argv[4];
  const std::string stem = out.size() > 4 && out.compare(out.size() - 4, 4, ".cpp") == 0 ? out.substr(0, out.size() - 4) : out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (!write_file(stem + "_part" + std::to_string(k) + ".cpp", parts[k])) return 1;
  }
  return write_file(out, text) ? 0 : 1;
}
