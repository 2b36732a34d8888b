#include "frontend/platform/priority.h"

#include <sys/resource.h>

// "Above normal" as a nice value: enough to win against ordinary background
// work without starving the rest of the desktop.
static constexpr int kAboveNormalNice = -5;

void platform_raise_process_priority() {
  // Failure (EACCES without CAP_SYS_NICE) is ignored on purpose.
  (void)setpriority(PRIO_PROCESS, 0, kAboveNormalNice);
}
