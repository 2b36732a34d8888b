// The frame hand-over's reports at the end of a run with a game thread: the
// --frame-timing drawing timers and histograms, and the line on shrunk
// windows and torn frames that every such run prints.
#pragma once
#include <cstdint>
#include <cstdio>

#include "frontend/timing_stat.h"

struct ImageOutput;
struct PrepState;

constexpr int kTimingReportTimers = 14;

// The drawing timers in the order the report names them; the name's leading
// blanks show which step a timer is part of.
extern const char* const kTimingReportNames[kTimingReportTimers];

// The timers as this build counts them, in report order: those of steps the
// build does not run stay at count 0.
void timing_report_timers(const ImageOutput* output, const PrepState* prep, TimingStat timers[kTimingReportTimers]);

// Under --frame-timing: a "Drawing, ..." line for each timer that counted,
// the histograms of drawing, of the plan's deadlines and advances, of the
// present call, and the two lines of the Direct3D measurements, which this
// platform does not have.
void timing_report_print(FILE* out, const ImageOutput* output, const PrepState* prep);

// "Images with a shrunk window missing its outside sprites ..." with the
// three counts.
void timing_report_windows(FILE* out, int64_t shrunk_missing, int64_t torn_frames, int64_t torn_fixed);
