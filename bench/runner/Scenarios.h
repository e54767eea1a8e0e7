#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What one run of the benchmarks does, and what it found for each target
// (the bench host, the baseline). Every scenario runs against both.

struct BenchOptions {
    std::string binDir;            // where quoribenchhost and quoribaseline are
    std::vector<std::string> targets{"host", "baseline"};
    bool hostDirect = false;       // hold the control without the automation layer
    int dtus = 20000;              // TCP fleet of the main run
    int udpDtus = 1000;            // UDP fleet of the main run
    std::vector<int> scaleLevels{1000, 5000, 20000};
    double steadyRate = 20000;     // packets/s: delay and cost measurements, first ramp step
    double stepSeconds = 1.5;      // length of one ramp step
    int windows = 3;               // one-second windows of the steady and bulk measurements
    int maxSteps = 5;              // rate doublings of the throughput ramp
    int burst = 16;                // packets per write (per call over UDP) in the ramp
    int dataBytes = 64;
    char dataType = 'Z';
    int heartbeatSeconds = 15;
    int perSource = 10000;         // TCP connections per source address
    // Which parts run: "main" (runTarget), "scale" (runScaleLevel),
    // "compare" (runComparison).
    std::vector<std::string> scenarios{"main", "scale", "compare"};
    // The comparison with the broker a user would pick instead: the same
    // clients, payloads, pacing and windows for the control, the floor
    // (baseline) and the broker with its subscriber (peer).
    std::vector<std::string> compareTargets{"host", "baseline", "peer"};
    int compareClients = 10000;
    std::vector<double> compareRates{20000, 5000}; // messages/s, one per write
    double quietSeconds = 2;       // service up, nothing connected
    double idleSeconds = 5;        // every client connected and beating, no data
    std::string fleetNote;         // why the fleet is smaller than asked, if it is
};

// Upstream data of one transport, in three parts:
// - steady: one packet per write, as DTUs send, at the steady rate: the
//   delay from send to handler and the server CPU per packet;
// - bulk: `burst` packets per write at ten times that rate, CPU per packet
//   again (the engine's own cost weighs more when reads carry many);
// - ramp: bulk traffic at doubling rates from there, until the server
//   falls behind or the generator can offer no more.
// CPU per packet is the least of several one-second windows: what other
// load on the machine adds only ever makes it larger.
struct RampResult {
    double steadyPerSecond = 0;
    int64_t delayP50Us = 0;
    int64_t delayP99Us = 0;
    double cpuNsPerPacket = 0;     // steady
    double bulkCpuNsPerPacket = 0;
    double maxPerSecond = 0;       // best rate that reached the handler in the ramp
    double serverLoadAtMax = 0;    // server CPU seconds per second at that step
    bool generatorLimited = false; // the generator could offer no more
};

struct TargetRun {
    std::string name;
    std::string path;              // how the host reached the control
    int dtus = 0;
    double registerSeconds = 0;
    int loggedIn = 0;
    double loginSeconds = 0;
    double loginsPerSecond = 0;
    double loginCpuUs = 0;         // server CPU per login
    double loginServerLoad = 0;    // server CPU seconds per second during the storm
    int64_t rssBase = 0;
    int64_t rssRegistered = 0;
    int64_t rssLoggedIn = 0;
    double rssPerDtu = 0;
    double idlePassUs = 0;
    RampResult tcp;
    double downQueueUs = 0;
    double downPassUs = 0;
    double downDeliveredPerSecond = 0;
    int downDelivered = 0;
    int udpLoggedIn = 0;
    RampResult udp;
    int online = 0;                // TCP DTUs still online at the end
    int beaten = 0;                // of those, with a heartbeat acknowledged
    uint64_t closedByServer = 0;
    uint64_t reloginRequests = 0;
    uint64_t beatsSent = 0;
    uint64_t beatAcks = 0;
    uint64_t connectFailures = 0;
    int64_t serverDisconnects = 0;
    int64_t serverErrors = 0;
};

// Server CPU per data packet by fleet size, both targets.
using ScaleResults = std::map<int, std::map<std::string, double>>;

TargetRun runTarget(const BenchOptions& options, const std::string& target);
double runScaleLevel(const BenchOptions& options, const std::string& target, int dtus);
