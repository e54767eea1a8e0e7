#pragma once
#include "bench/load/LoadGenerator.h"
#include "bench/runner/Scenarios.h"
#include "bench/runner/ServerProcess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Steps the scenarios share: starting a server, configuring the
// generator, measuring data at a fixed rate.

inline constexpr int64_t kSecond = 1'000'000'000;

// A port free for both TCP and UDP right now (the service binds both).
uint16_t freePort();
// Source addresses of the generator's TCP connections.
std::vector<std::string> sourceAddresses();
LoadConfig loadConfig(const BenchOptions& o, int heartbeatSeconds);
// The server of a target: "host" (the control), "baseline" (the floor),
// "peer" (the broker with its subscriber).
std::unique_ptr<ServerProcess> spawn(const BenchOptions& o, const std::string& target);
// A progress line on standard error.
void say(const std::string& target, const char* what);

// Waits until the server has handled every data packet the generator sent,
// or until its count stops moving (lost datagrams), or 10 s.
void drain(LoadGenerator& gen, ServerProcess& server);

// Data at a fixed rate over several one-second windows: the least CPU per
// packet of them, the rate over all and (in `end`) the last stats, whose
// delays cover every window.
struct Windows {
    double cpuNsPerPacket = 0;
    double perSecond = 0;
    ServerProcess::Fields end;
};
Windows windows(const BenchOptions& o, LoadGenerator& gen, ServerProcess& server, bool udp, double rate, int perWrite);
