#pragma once
#include <cstdint>
#include <sys/types.h>

namespace bench {

// Resident memory of a process (0: this one) in bytes, from
// /proc/<pid>/statm; -1 when it cannot be read.
int64_t residentBytes(pid_t pid = 0);
// CPU time of a process (0: this one), all its threads, user and system, in
// nanoseconds: the run time the scheduler accounts each thread in
// /proc/<pid>/task/<tid>/schedstat, which counts in nanoseconds; where that
// is missing, the clock ticks of /proc/<pid>/stat. The same measure for
// every server of a run, the broker included. -1 when it cannot be read.
int64_t cpuTimeNs(pid_t pid = 0);

} // namespace bench
