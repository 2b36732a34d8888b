// The coverage collector is not built yet: nothing installs Console.coverage,
// so these entry points are never reached.
#include "console/coverage.h"

void coverage_before(CoverageState*, Console*) {}
void coverage_after(CoverageState*, Console*) {}
