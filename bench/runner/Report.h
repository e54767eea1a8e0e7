#pragma once
#include "bench/runner/Comparison.h"
#include "bench/runner/Scenarios.h"

#include <cstdio>
#include <map>
#include <string>

// The table of a run: one row per figure, host and baseline side by side
// with their ratio; the comparison with the broker, the three targets side
// by side; then the targets met or missed, and last the summary line of
// key=value pairs.
void printReport(const BenchOptions& options, const std::map<std::string, TargetRun>& runs,
                 const ScaleResults& scale, const CompareResults& compare, std::FILE* out);
