// The sound-effect fixture program (tests/programs/sfx_disc) as a bootable
// disc, a short recording schedule for it and a recording job.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launch/sfx_record.h"
#include "tests/support/boot_disc.h"

// The program on a disc named "sfx". run_after (frames the program counts
// before it takes RUN) shortens the boot for the tests that do not need the
// product's schedule. false (reason on stderr) when it cannot be written.
inline bool sfx_disc_write(int run_after, DiscFixture* disc) {
  std::vector<uint8_t> image;
  if (!boot_disc_program("sfx_disc", &image) ||
      !boot_disc_patch(&image, "sfx_disc", "run_after",
                       {static_cast<uint8_t>(run_after), static_cast<uint8_t>(run_after >> 8)}))
    return false;
  BootDiscOptions options;
  options.name = "sfx";
  return boot_disc_write(image, options, disc);
}

// RUN windows before the program listens, the check at 100 and the pulse
// after it: with run_after 50 the program starts at about frame 200.
inline SfxRecordSchedule sfx_short_schedule() {
  SfxRecordSchedule s = kSfxRecordSchedule;
  s.check_frame = 100;
  s.run_windows[0][0] = 10, s.run_windows[0][1] = 12;
  s.run_windows[1][0] = 20, s.run_windows[1][1] = 22;
  s.run_windows[2][0] = 30, s.run_windows[2][1] = 32;
  s.frame_limit = 1500;
  return s;
}

// A fresh job that records the effects codes from the disc at cue.
inline void sfx_job_prepare(HiddenConsoleJob* job, const std::string& cue, const std::vector<uint8_t>& codes) {
  std::memset(job, 0, sizeof *job);
  std::snprintf(job->disc_path, sizeof job->disc_path, "%s", cue.c_str());
  job->count = static_cast<int32_t>(codes.size());
  for (size_t i = 0; i < codes.size(); i++) job->codes[i] = codes[i];
}
