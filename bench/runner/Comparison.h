#pragma once
#include "bench/runner/Scenarios.h"

#include <cstdint>
#include <map>
#include <string>

// One target of the comparison with the broker: the control (host), the
// floor (baseline) or the broker with its subscriber (peer), each with the
// same clients connected and beating. CPU is read from /proc for every
// process of the target (the broker and subscriber together for the peer).
struct CompareRun {
    std::string name;
    int clients = 0;            // connected
    double quietCpuPct = 0;     // % of one core: service up, nothing connected
    double idleCpuPct = 0;      // % of one core: all connected and beating, no data
    uint64_t idleBeats = 0;     // heartbeats the clients sent in that window
    int64_t rssBase = 0;        // before the clients (and their registration)
    int64_t rssRegistered = 0;  // the clients registered, none connected
    int64_t rssConnected = 0;   // every client registered, connected, idle
    double rssPerClient = 0;
    struct Load {
        double perSecond = 0;       // messages that reached the handler
        double cpuNsPerMessage = 0; // least of the windows
        int64_t delayP50Us = 0;     // send stamp to handler, over all windows
        int64_t delayP99Us = 0;
    };
    std::map<double, Load> loads;   // by offered rate
    uint64_t beatsSent = 0;
    uint64_t beatAcks = 0;
};

using CompareResults = std::map<std::string, CompareRun>;

CompareRun runComparison(const BenchOptions& options, const std::string& target);
