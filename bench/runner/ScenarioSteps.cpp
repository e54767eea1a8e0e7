/*
 * Holds the helpers the scenarios share: picking a port, building the generator's configuration,
 * spawning the server for a target, printing progress and measuring data windows. windows sets a
 * data rate, lets it run for 200 ms, resets the server's delay figures and samples stats once a
 * second. It then stops the data and calls drain, so the next phase starts with the server caught
 * up. Every figure is the difference between two "stats" replies, so callers interleave generator
 * runs and server calls in that order.
 */
#include "bench/runner/ScenarioSteps.h"

#include "bench/common/MonoClock.h"
#include "bench/load/LoadGenerator.h"
#include "bench/runner/ServerProcess.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

// A port free for both TCP and UDP right now (the service binds both).
uint16_t freePort()
{
    // Up to 50 tries. Binding TCP to port 0 lets the kernel choose a port, getsockname reads it
    // back, and the same port is then tried for UDP. When every try fails, the function throws.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t len = sizeof sa;
        ::bind(tcp, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        getsockname(tcp, reinterpret_cast<sockaddr*>(&sa), &len);
        const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Both sockets are closed before returning, so the port is only free at that moment; the
        // server must bind it afterwards.
        const bool udpFree = ::bind(udp, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(udp);
        ::close(tcp);
        if (udpFree)
            return ntohs(sa.sin_port);
    }
    throw std::runtime_error("no free port");
}

std::vector<std::string> sourceAddresses()
{
    std::vector<std::string> sources;
    for (int i = 1; i <= 16; ++i)
        sources.push_back("127.0.1." + std::to_string(i));
    return sources;
}

// The heartbeat period is a parameter rather than taken from the options, so a caller can pass 0
// for data-only runs.
LoadConfig loadConfig(const BenchOptions& o, int heartbeatSeconds)
{
    LoadConfig c;
    c.port = freePort();
    c.sourceAddresses = sourceAddresses();
    c.perSource = o.perSource;
    c.heartbeatSeconds = heartbeatSeconds;
    c.dataBytes = o.dataBytes;
    c.dataType = o.dataType;
    return c;
}

// Any name other than "peer" or "host" starts the baseline binary.
std::unique_ptr<ServerProcess> spawn(const BenchOptions& o, const std::string& target)
{
    if (target == "peer")
        return std::make_unique<ServerProcess>(o.binDir + "/quoripeer", std::vector<std::string>{});
    if (target == "host") {
        std::vector<std::string> args;
        if (o.hostDirect)
            args.push_back("--direct");
        return std::make_unique<ServerProcess>(o.binDir + "/quoribenchhost", args);
    }
    return std::make_unique<ServerProcess>(o.binDir + "/quoribaseline", std::vector<std::string>{});
}

void say(const std::string& target, const char* what)
{
    // Fixed on the first call, so every time printed is measured from the first progress line.
    static const int64_t start = bench::nowNs();
    std::fprintf(stderr, "%6.1f s  [%s] %s\n", double(bench::nowNs() - start) / 1e9, target.c_str(), what);
}

// Waits until the server has handled every data packet the generator sent,
// or until its count stops moving (lost datagrams), or 10 s.
void drain(LoadGenerator& gen, ServerProcess& server)
{
    // Starts at -1 so the first reading never matches it.
    double last = -1;
    const int64_t end = bench::nowNs() + 10 * kSecond;
    while (bench::nowNs() < end) {
        const double seen = number(server.call(gen, "stats"), "data");
        // Returns once the server has seen all that was sent, or when two readings 200 ms apart
        // are equal, meaning the count has stalled.
        if (seen >= double(gen.counters().dataSent) || seen == last)
            return;
        last = seen;
        gen.runFor(kSecond / 5);
    }
}

Windows windows(const BenchOptions& o, LoadGenerator& gen, ServerProcess& server, bool udp, double rate, int perWrite)
{
    Windows w;
    gen.setDataRate(rate, udp, perWrite);
    // Skips the first 200 ms at the new rate. reset_delay then makes the delay percentiles in end
    // cover only the windows.
    gen.runFor(kSecond / 5); // past the start
    server.call(gen, "reset_delay");
    const ServerProcess::Fields first = server.call(gen, "stats");
    ServerProcess::Fields s0 = first;
    double best = 0;
    // Runs at least one window even when o.windows is zero or negative.
    for (int i = 0; i < std::max(o.windows, 1); ++i) {
        gen.runFor(kSecond);
        const ServerProcess::Fields s1 = server.call(gen, "stats");
        const double packets = number(s1, "data") - number(s0, "data");
        const double cpu = number(s1, "cpu_ns") - number(s0, "cpu_ns");
        // Keeps the least CPU per packet and ignores windows with no packets. For example, windows
        // at 1200, 1100 and 1300 ns give 1100.
        if (packets > 0 && (best == 0 || cpu / packets < best))
            best = cpu / packets;
        s0 = s1;
    }
    w.cpuNsPerPacket = best;
    // The rate over all windows uses the server's own clock. For example, 30000 packets over 3.0 s
    // of t_ns gives 10000/s.
    w.perSecond = (number(s0, "data") - number(first, "data")) / ((number(s0, "t_ns") - number(first, "t_ns")) / 1e9);
    w.end = s0;
    // Rate 0 stops the data before draining.
    gen.setDataRate(0, udp);
    drain(gen, server);
    return w;
}

