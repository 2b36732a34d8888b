/*
 * Gathers the drawing and preparation timers that the image output and the preparation keep in
 * separate places into one array, then prints it as text. The array's order is the contract: a
 * timer's position picks its name, so names, indices and filling code must change together.
 * Printing fills the array afresh on each call and changes neither source. Timers left at count 0
 * get no line, while the histogram labels are printed even when their buckets are empty.
 */
#include "frontend/timing_report.h"

#include "frontend/image_output.h"
#include "frontend/prep.h"

const char* const kTimingReportNames[kTimingReportTimers] = {
    "new frame on the window (texture upload)",
    "prep: motion and GPU",
    "whole image",
    "prep: copy of the console frame",
    "prep: game fixes",
    "prep: crop, fade, texture",
    "prep: crop_build",
    "  rest",
    "    game windows (background)",
    "    crop_frame",
    "    redraw_ring",
    "    fade, rewards, copies",
    "    texture (copy)",
    "whole prep",
};

namespace {

// Positions in kTimingReportNames, for the timers filled here: 10 is "redraw_ring" and 13 "whole
// prep". A name inserted earlier in the list shifts these values.
enum TimerIndex {
  kUpload = 0,
  kWholeImage = 2,
  kCopyOfTheFrame = 3,
  kGameFixes = 4,
  kRedrawRing = 10,
  kWholePrep = 13,
};

// One histogram's non-empty buckets as " %s%d: %ld", ">=" on the last.
void print_buckets(FILE* out, const int64_t* buckets, int count) {
  // The last bucket collects everything from its index up, hence its sign: counts 0, 5, 0, 2 print
  // as " 1: 5 >=3: 2".
  for (int i = 0; i < count; ++i) {
    if (buckets[i] == 0) continue;
    std::fprintf(out, " %s%d: %ld", i == count - 1 ? ">=" : "", i, static_cast<long>(buckets[i]));
  }
}

}  // namespace

void timing_report_timers(const ImageOutput* output, const PrepState* prep, TimingStat timers[kTimingReportTimers]) {
  // All are cleared first, so the positions not filled below reach the caller with count 0 and not
  // with stack contents.
  for (int i = 0; i < kTimingReportTimers; ++i) timers[i] = TimingStat{};
  timers[kUpload] = output->upload;
  // The image output counts every timed image's drawing: the whole image.
  timers[kWholeImage].count = static_cast<int32_t>(output->timed_presents);
  timers[kWholeImage].over_3ms = static_cast<int32_t>(output->draw_over_3ms);
  timers[kWholeImage].sum_ns = output->draw_sum_ns;
  timers[kWholeImage].max_ns = output->draw_max_ns;
  timers[kCopyOfTheFrame] = prep->take_time;
  timers[kGameFixes] = prep->fix_time;
  timers[kRedrawRing] = prep->ring_time;
  timers[kWholePrep] = prep->fill_time;
  // The motion, fix, crop and fade steps of the preparation have their
  // timers with those steps.
}

void timing_report_print(FILE* out, const ImageOutput* output, const PrepState* prep) {
  TimingStat timers[kTimingReportTimers];
  timing_report_timers(output, prep, timers);
  for (int i = 0; i < kTimingReportTimers; ++i) {
    const TimingStat& t = timers[i];
    // Skipping empty timers also keeps the average below from dividing by zero.
    if (t.count <= 0) continue;
    // The sum becomes a double before the division, so fractions survive: 9,000,000 ns over 4
    // images is 2.25 ms.
    std::fprintf(out, "Drawing, %s: %ld, average %.2f ms, max %.2f ms, %ld above 3 ms\n", kTimingReportNames[i],
                 static_cast<long>(t.count), static_cast<double>(t.sum_ns) / t.count / 1e6,
                 static_cast<double>(t.max_ns) / 1e6, static_cast<long>(t.over_3ms));
  }
  std::fputs("Drawing with the new frame, by ms:", out);
  print_buckets(out, output->draw_histogram, kOutputHistogramBuckets);
  std::fputs("\n  in the plan, ms until the refresh:", out);
  print_buckets(out, output->deadline_histogram, kDeadlineBuckets);
  std::fputs("; refreshes since the previous one:", out);
  print_buckets(out, output->advanced_histogram, kAdvancedBuckets);
  std::fputs("\nDelivery (SDL_RenderPresent), ms:", out);
  print_buckets(out, output->present_histogram, kOutputHistogramBuckets);
  std::fputs("\n", out);
  // Both need Direct3D 11 (swap-chain statistics, timestamp queries).
  std::fputs("Image on screen minus planned time (swap chain statistics): not available on this platform\n", out);
  std::fputs("GPU (Direct3D 11 timestamps): not available on this platform\n", out);
}

void timing_report_windows(FILE* out, int64_t shrunk_missing, int64_t torn_frames, int64_t torn_fixed) {
  std::fprintf(out,
               "Images with a shrunk window missing its outside sprites: %ld; torn frames inside the game's windows: "
               "%ld (%ld fixed).\n",
               static_cast<long>(shrunk_missing), static_cast<long>(torn_frames), static_cast<long>(torn_fixed));
}
