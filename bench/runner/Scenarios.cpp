/*
 * Runs the full host/baseline scenario for one target, and the per-level cost runs for the scale
 * table. runTarget walks a fixed order against one server: start, registration, a login storm,
 * idle memory, an idle drive pass, an upstream TCP ramp, three downstream sends, an optional UDP
 * login and ramp, and a last wait for heartbeats. ramp measures steady and bulk windows, then
 * doubles the offered rate until the server falls behind or the generator cannot keep up.
 * runScaleLevel starts a fresh server and a generator without heartbeats and returns only the
 * steady CPU per packet.
 */
#include "bench/runner/Scenarios.h"

#include "bench/common/MonoClock.h"
#include "bench/load/LoadGenerator.h"
#include "bench/runner/ScenarioSteps.h"
#include "bench/runner/ServerProcess.h"

#include <algorithm>
#include <memory>

namespace {

struct Step {
    double offered = 0;  // packets/s the generator sent
    double received = 0; // packets/s that reached the handler
    double cpuNs = 0;    // server CPU over the step
    double packets = 0;
    double seconds = 0;
    bool blocked = false; // the server's connections stopped taking data
};

// Received is timed by the server's t_ns and offered by the generator's clock. blocked is set if
// the generator skipped any send during the step.
Step between(const ServerProcess::Fields& s0, const ServerProcess::Fields& s1, const LoadCounters& g0,
             const LoadCounters& g1, int64_t t0, int64_t t1)
{
    Step st;
    st.seconds = (number(s1, "t_ns") - number(s0, "t_ns")) / 1e9;
    st.packets = number(s1, "data") - number(s0, "data");
    st.cpuNs = number(s1, "cpu_ns") - number(s0, "cpu_ns");
    st.received = st.seconds > 0 ? st.packets / st.seconds : 0;
    // For example, 20000 packets sent over 1.0 s gives 20000 offered per second.
    st.offered = double(g1.dataSent - g0.dataSent) / (double(t1 - t0) / 1e9);
    st.blocked = g1.blockedSkips > g0.blockedSkips;
    return st;
}

// The first stats are taken before the rate changes, so the step includes the switch to the new
// rate.
Step measure(LoadGenerator& gen, ServerProcess& server, bool udp, double rate, int perWrite, double seconds)
{
    const ServerProcess::Fields s0 = server.call(gen, "stats");
    const LoadCounters g0 = gen.counters();
    const int64_t t0 = bench::nowNs();
    gen.setDataRate(rate, udp, perWrite);
    gen.runFor(int64_t(seconds * 1e9));
    const ServerProcess::Fields s1 = server.call(gen, "stats");
    return between(s0, s1, g0, gen.counters(), t0, bench::nowNs());
}

RampResult ramp(const BenchOptions& o, LoadGenerator& gen, ServerProcess& server, bool udp)
{
    RampResult r;
    const Windows steady = windows(o, gen, server, udp, o.steadyRate, 1);
    r.steadyPerSecond = steady.perSecond;
    r.delayP50Us = int64_t(number(steady.end, "delay_p50_us"));
    r.delayP99Us = int64_t(number(steady.end, "delay_p99_us"));
    r.cpuNsPerPacket = steady.cpuNsPerPacket;
    const Windows bulk = windows(o, gen, server, udp, o.steadyRate * 10, o.burst);
    r.bulkCpuNsPerPacket = bulk.cpuNsPerPacket;

    // The ramp starts at the bulk rate, ten times steady, and uses the same burst per write.
    double rate = o.steadyRate * 10;
    for (int step = 0; step < o.maxSteps; ++step) {
        const Step st = measure(gen, server, udp, rate, o.burst, o.stepSeconds);
        if (st.received > r.maxPerSecond) {
            r.maxPerSecond = st.received;
            // CPU-seconds per second at the best rate; for example, 1.8e9 ns over 2 s gives 0.9 of
            // a core.
            r.serverLoadAtMax = st.cpuNs / 1e9 / st.seconds;
        }
        // For example, 37000 received of 40000 offered is below 38000, so the ramp stops and
        // maxPerSecond keeps the best step seen.
        if (st.received < 0.95 * st.offered || st.blocked)
            break; // the server fell behind: received is its limit
        // Offered below 90 % of the requested rate means the generator is the limit, so
        // maxPerSecond is only a lower bound.
        if (st.offered < 0.9 * rate) {
            r.generatorLimited = true;
            break;
        }
        // The rate doubles from ten times steady, up to maxSteps steps.
        rate *= 2;
    }
    gen.setDataRate(0, udp);
    drain(gen, server);
    return r;
}

} // namespace

TargetRun runTarget(const BenchOptions& o, const std::string& target)
{
    TargetRun r;
    r.name = target;
    r.dtus = o.dtus;
    LoadGenerator gen(loadConfig(o, o.heartbeatSeconds));
    std::unique_ptr<ServerProcess> server = spawn(o, target);

    say(target, "starting");
    server->call(gen, "start " + std::to_string(gen.port()));
    ServerProcess::Fields s = server->call(gen, "stats");
    r.rssBase = int64_t(number(s, "rss"));

    const ServerProcess::Fields reg = server->call(gen, "register B " + std::to_string(o.dtus));
    r.registerSeconds = number(reg, "seconds");
    if (o.udpDtus > 0)
        server->call(gen, "register U " + std::to_string(o.udpDtus));
    s = server->call(gen, "stats");
    r.rssRegistered = int64_t(number(s, "rss"));

    say(target, "login storm");
    r.loginSeconds = gen.loginTcp('B', o.dtus, bench::nowNs() + 90 * kSecond);
    r.loggedIn = gen.online(false);
    // For example, 20000 logins in 4 s gives 5000 per second.
    r.loginsPerSecond = r.loginSeconds > 0 ? r.loggedIn / r.loginSeconds : 0;
    const ServerProcess::Fields stormEnd = server->call(gen, "stats");
    // Measured from the stats after registration to the end of the storm. For example, 1e9 ns over
    // 20000 logins gives 50 us per login.
    const double stormCpu = number(stormEnd, "cpu_ns") - number(s, "cpu_ns");
    r.loginCpuUs = r.loggedIn > 0 ? stormCpu / 1000.0 / r.loggedIn : 0;
    r.loginServerLoad = r.loginSeconds > 0 ? stormCpu / 1e9 / r.loginSeconds : 0;
    gen.runFor(kSecond); // idle: only heartbeats
    s = server->call(gen, "stats");
    r.rssLoggedIn = int64_t(number(s, "rss"));
    // Counted from rssBase, so it includes the registration as well as the login.
    r.rssPerDtu = r.loggedIn > 0 ? double(r.rssLoggedIn - r.rssBase) / r.loggedIn : 0;
    // Empty when the stats carry no path; the report then prints "-".
    r.path = s.count("path") ? s["path"] : "";

    const ServerProcess::Fields idle = server->call(gen, "idlepass 200");
    r.idlePassUs = number(idle, "pass_us_median");

    say(target, "upstream TCP");
    r.tcp = ramp(o, gen, *server, false);

    say(target, "downstream");
    // Starts huge so the first repetition's value always replaces it through std::min.
    r.downPassUs = 1e18;
    r.downQueueUs = 1e18;
    // Three repetitions: the least pass and queue times and the highest delivered rate are kept.
    // downDelivered holds the last repetition's count.
    for (int rep = 0; rep < 3; ++rep) {
        gen.resetDownstream();
        const int64_t t0 = bench::nowNs();
        const ServerProcess::Fields d = server->call(
            gen, "sendall B " + std::to_string(o.dtus) + " " + std::to_string(o.dataBytes));
        const auto sent = uint64_t(number(d, "sent"));
        // Waits up to 10 s for every packet the server reported sending.
        gen.runUntil([&] { return gen.counters().downReceived >= sent; }, bench::nowNs() + 10 * kSecond);
        const LoadCounters& g = gen.counters();
        r.downPassUs = std::min(r.downPassUs, number(d, "pass_us"));
        r.downQueueUs = std::min(r.downQueueUs, number(d, "queue_us"));
        r.downDelivered = int(g.downReceived);
        // The rate runs from the command to the last arrival. For example, 20000 packets with the
        // last arriving 50 ms after t0 gives 400000/s.
        if (g.downReceived > 0 && g.lastDownNs > t0)
            r.downDeliveredPerSecond =
                std::max(r.downDeliveredPerSecond, double(g.downReceived) / (double(g.lastDownNs - t0) / 1e9));
        // A 100 ms gap before the next repetition.
        gen.runFor(kSecond / 10);
    }

    if (o.udpDtus > 0) {
        say(target, "upstream UDP");
        gen.loginUdp('U', o.udpDtus, bench::nowNs() + 30 * kSecond);
        r.udpLoggedIn = gen.online(true);
        r.udp = ramp(o, gen, *server, true);
    }

    // Every DTU beats within half a period of its login; give the last ones
    // that long.
    gen.runUntil([&] { return gen.beatenTcp() >= gen.online(false); },
                 bench::nowNs() + int64_t(o.heartbeatSeconds) * kSecond / 2);
    // These final stats supply the server's disconnect and error counts.
    s = server->call(gen, "stats");
    r.online = gen.online(false);
    r.beaten = gen.beatenTcp();
    r.closedByServer = gen.counters().closedByServer;
    r.reloginRequests = gen.counters().reloginRequests;
    r.beatsSent = gen.counters().beatsSent;
    r.beatAcks = gen.counters().beatAcks;
    r.connectFailures = gen.counters().connectFailures;
    r.serverDisconnects = int64_t(number(s, "disconnects"));
    r.serverErrors = int64_t(number(s, "errors"));
    gen.closeAll();
    server->stop();
    say(target, "done");
    return r;
}

double runScaleLevel(const BenchOptions& o, const std::string& target, int dtus)
{
    say(target, ("CPU per packet with " + std::to_string(dtus) + " DTUs").c_str());
    LoadGenerator gen(loadConfig(o, 0)); // no heartbeats: data packets only
    std::unique_ptr<ServerProcess> server = spawn(o, target);
    server->call(gen, "start " + std::to_string(gen.port()));
    server->call(gen, "register B " + std::to_string(dtus));
    gen.loginTcp('B', dtus, bench::nowNs() + 60 * kSecond);
    // Half a second after the login before the data windows begin.
    gen.runFor(kSecond / 2);
    const Windows w = windows(o, gen, *server, false, o.steadyRate, 1);
    gen.closeAll();
    server->stop();
    // Only the least CPU per packet of the windows is returned.
    return w.cpuNsPerPacket;
}
