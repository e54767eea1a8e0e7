#pragma once
#include <cstdint>
#include <ctime>

namespace bench {

// Monotonic nanoseconds. Every process of a run reads the same clock, so a
// stamp written by the load generator can be compared by the server.
inline int64_t nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace bench
