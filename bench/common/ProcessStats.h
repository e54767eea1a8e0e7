#pragma once
#include <cstdint>

namespace bench {

// Resident memory of this process in bytes.
int64_t residentBytes();
// CPU time of this process (all threads, user and system) in nanoseconds.
int64_t cpuTimeNs();

} // namespace bench
