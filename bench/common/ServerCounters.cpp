/*
 * Formats the counters into a stats reply and turns each payload's leading send stamp into a delay
 * sample for the histogram.
 */
#include "bench/common/ServerCounters.h"

#include "bench/common/MonoClock.h"
#include "bench/common/ProcessStats.h"

#include <cstring>

namespace bench {

void ServerCounters::payloadSeen(const char* payload, size_t size)
{
    int64_t stamp = 0;
    if (size < sizeof stamp)
        return;
    // The first 8 bytes are read in host byte order as the sender's monotonic nanoseconds. A stamp
    // 1,500,000 ns old records 1500 µs; shorter payloads add no sample.
    std::memcpy(&stamp, payload, sizeof stamp);
    delay.add((nowNs() - stamp) / 1000);
}

Reply ServerCounters::stats() const
{
    // Reads this process's CPU time and resident memory; a value that cannot be read appears as
    // -1.
    return stats(cpuTimeNs(), residentBytes());
}

Reply ServerCounters::stats(int64_t cpuNs, int64_t rss) const
{
    Reply r;
    r.add("t_ns", nowNs())
        .add("rss", rss)
        .add("cpu_ns", cpuNs)
        .add("logins", int64_t(logins))
        .add("refused", int64_t(refusedLogins))
        .add("data", int64_t(data))
        .add("datax", int64_t(dataWithBytes))
        .add("reads", int64_t(reads))
        .add("beats", int64_t(beats))
        .add("disconnects", int64_t(disconnects))
        .add("errors", int64_t(errors))
        .add("delay_n", int64_t(delay.count()))
        .add("delay_p50_us", delay.percentile(0.5))
        .add("delay_p99_us", delay.percentile(0.99))
        .add("delay_max_us", delay.max());
    return r;
}

} // namespace bench
