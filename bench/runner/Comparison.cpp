/*
 * Measures one target of the broker comparison against a freshly spawned server, in a fixed order
 * of phases: memory at start, registration of the clients, a quiet window with nothing connected,
 * a TCP login, an idle window of heartbeats only, and one set of data windows per offered rate.
 * Each figure is the difference between two "stats" replies taken around a generator run, so the
 * order of runFor and call decides what a window covers. The run ends by closing the generator's
 * connections and stopping the server.
 */
#include "bench/runner/Comparison.h"

#include "bench/common/MonoClock.h"
#include "bench/load/LoadGenerator.h"
#include "bench/runner/ScenarioSteps.h"
#include "bench/runner/ServerProcess.h"

namespace {

// Percent of one core the target used between two stats.
double cpuPercent(const ServerProcess::Fields& s0, const ServerProcess::Fields& s1)
{
    // Both times come from the stats, in nanoseconds. For example, cpu_ns rising by 50e6 over 2e9
    // of t_ns gives 0.05 / 2 * 100 = 2.5 %. A zero or negative interval gives 0 rather than a
    // division by zero.
    const double seconds = (number(s1, "t_ns") - number(s0, "t_ns")) / 1e9;
    return seconds > 0 ? (number(s1, "cpu_ns") - number(s0, "cpu_ns")) / 1e9 / seconds * 100 : 0;
}

} // namespace

CompareRun runComparison(const BenchOptions& o, const std::string& target)
{
    CompareRun r;
    r.name = target;
    LoadConfig config = loadConfig(o, o.heartbeatSeconds);
    config.mqtt = target == "peer";
    // Beats spread evenly over the period, so that any window sees the
    // steady rate of N / period.
    config.firstBeatWithin = 1.0;
    LoadGenerator gen(config);
    std::unique_ptr<ServerProcess> server = spawn(o, target);

    say(target, ("comparison with " + std::to_string(o.compareClients) + " clients").c_str());
    const ServerProcess::Fields started = server->call(gen, "start " + std::to_string(gen.port()));
    // Only a positive port in the reply replaces the generator's port; otherwise the generator
    // keeps the one passed to start.
    if (const double port = number(started, "port"); port > 0)
        gen.setPort(uint16_t(port)); // the broker's own choice
    gen.runFor(kSecond / 2);
    const ServerProcess::Fields base = server->call(gen, "stats");
    r.rssBase = int64_t(number(base, "rss"));
    server->call(gen, "register B " + std::to_string(o.compareClients));

    // Nothing connected, nothing to do: what the server costs by itself.
    gen.runFor(kSecond / 2);
    const ServerProcess::Fields q0 = server->call(gen, "stats");
    r.rssRegistered = int64_t(number(q0, "rss"));
    gen.runFor(int64_t(o.quietSeconds * 1e9));
    r.quietCpuPct = cpuPercent(q0, server->call(gen, "stats"));

    say(target, "connecting");
    gen.loginTcp('B', o.compareClients, bench::nowNs() + 90 * kSecond);
    r.clients = gen.online(false);
    say(target, "idle");
    // The idle window opens one second after the login, so the cost of the login stays out of it.
    gen.runFor(kSecond);
    const ServerProcess::Fields i0 = server->call(gen, "stats");
    const uint64_t beats0 = gen.counters().beatsSent;
    gen.runFor(int64_t(o.idleSeconds * 1e9));
    const ServerProcess::Fields i1 = server->call(gen, "stats");
    r.idleCpuPct = cpuPercent(i0, i1);
    r.idleBeats = gen.counters().beatsSent - beats0;
    r.rssConnected = int64_t(number(i1, "rss"));
    // Counted from rssBase, so it includes the registration. For example, 10 MB at base and 30 MB
    // connected with 10000 clients gives 2000 bytes.
    r.rssPerClient = r.clients > 0 ? double(r.rssConnected - r.rssBase) / r.clients : 0;

    for (double rate : o.compareRates) {
        say(target, ("messages at " + std::to_string(int(rate)) + "/s").c_str());
        const Windows w = windows(o, gen, *server, false, rate, 1);
        // Keyed by the exact rate, so the report finds an entry only with the same value from
        // compareRates.
        CompareRun::Load& load = r.loads[rate];
        load.perSecond = w.perSecond;
        load.cpuNsPerMessage = w.cpuNsPerPacket;
        load.delayP50Us = int64_t(number(w.end, "delay_p50_us"));
        load.delayP99Us = int64_t(number(w.end, "delay_p99_us"));
    }
    r.beatsSent = gen.counters().beatsSent;
    r.beatAcks = gen.counters().beatAcks;
    gen.closeAll();
    server->stop();
    say(target, "comparison done");
    return r;
}
