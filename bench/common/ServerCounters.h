#pragma once
#include "bench/common/ControlLines.h"
#include "bench/common/DelayHistogram.h"

#include <cstdint>

namespace bench {

// What both servers count, answered to the runner's "stats" command.
struct ServerCounters {
    uint64_t logins = 0;       // accepted logins
    uint64_t refusedLogins = 0;
    uint64_t data = 0;         // data packets that reached the handler
    uint64_t dataWithBytes = 0; // second data events (the host) / same as data (the baseline)
    uint64_t reads = 0;        // payloads fetched (ReadData)
    uint64_t beats = 0;
    uint64_t disconnects = 0;
    uint64_t errors = 0;       // protocol errors reported
    DelayHistogram delay;      // send stamp to handler, µs

    // A payload that starts with the generator's send stamp.
    void payloadSeen(const char* payload, size_t size);
    // The counters with this process's CPU time and memory, or with the
    // figures given (a server of several processes).
    Reply stats() const;
    Reply stats(int64_t cpuNs, int64_t rss) const;
};

} // namespace bench
