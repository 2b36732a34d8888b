// The coverage collector's per-instruction entry points.
#pragma once

struct Console;
struct CoverageState;

void coverage_before(CoverageState* coverage, Console* console);
void coverage_after(CoverageState* coverage, Console* console);
