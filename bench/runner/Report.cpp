/*
 * Turns the results of the target runs, the scale levels and the broker comparison into
 * fixed-width text tables, then a list of targets met or missed, then one key=value summary line.
 * printReport prints the host/baseline table only when there are runs or scale results. It calls
 * printComparison only when the comparison has entries, and then prints the targets and the
 * summary line. A target that was not run is read as a default-constructed record, so every lookup
 * has a value. A ratio whose divisor is not positive becomes NaN, and fmt prints NaN and infinity
 * as "-". A comparison with NaN is false, so a target whose figure is NaN reads MISSED.
 */
#include "bench/runner/Report.h"

#include <cmath>
#include <string>
#include <unistd.h>

namespace {

// Returns the first space-separated field of /proc/loadavg, which is the one-minute load average.
// It returns an empty string if the file cannot be opened or read. If the line has no space, find
// gives npos and substr keeps the whole line.
std::string loadAverage()
{
    std::string text;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        char buf[128] = {};
        if (std::fgets(buf, sizeof buf, f))
            text = std::string(buf).substr(0, std::string(buf).find(' '));
        std::fclose(f);
    }
    return text;
}

// Fixed-point with the given number of decimals; for example, fmt(1234.567, 2) gives "1234.57" and
// fmt(1234.567) gives "1235". NaN and infinity print as "-", so missing figures show as a dash
// rather than a number.
std::string fmt(double v, int decimals = 0)
{
    if (std::isnan(v) || std::isinf(v))
        return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Yields NaN whenever b is zero, negative or NaN, since b > 0 is then false. A NaN in a also
// carries through.
double ratio(double a, double b)
{
    return b > 0 ? a / b : NAN;
}

// The comparison with the broker: control, floor and broker side by side.
void printComparison(const BenchOptions& o, const CompareResults& compare, std::FILE* out)
{
    static const CompareRun none;
    auto of = [&](const char* name) -> const CompareRun& {
        return compare.count(name) ? compare.at(name) : none;
    };
    const CompareRun& h = of("host");
    const CompareRun& b = of("baseline");
    const CompareRun& p = of("peer");
    std::fprintf(out, "\ncomparison with the broker a user would pick instead (mosquitto, no persistence, TCP_NODELAY, "
                      "with one subscriber on dtu/+/up): %d clients, %d-byte payloads, one message per write, "
                      "heartbeats every %d s; CPU from /proc of every process of each side\n\n",
                 o.compareClients, o.dataBytes, o.heartbeatSeconds);
    std::fprintf(out, "%-52s %11s %11s %11s %10s %10s\n", "", "host", "baseline", "peer", "host/peer", "host/base");
    std::fprintf(out, "%s\n", std::string(109, '-').c_str());
    // Each row prints the three sides and then host/peer and host/baseline to two decimals. A side
    // that was not run has zeros, so its own column shows 0 and any ratio dividing by it shows
    // "-".
    auto row = [&](const std::string& label, double hv, double bv, double pv, int decimals = 0) {
        std::fprintf(out, "%-52s %11s %11s %11s %10s %10s\n", label.c_str(), fmt(hv, decimals).c_str(),
                     fmt(bv, decimals).c_str(), fmt(pv, decimals).c_str(), fmt(ratio(hv, pv), 2).c_str(),
                     fmt(ratio(hv, bv), 2).c_str());
    };
    // Returns a copy, which is a zeroed Load when this side has no entry for that exact rate.
    auto load = [](const CompareRun& run, double rate) {
        return run.loads.count(rate) ? run.loads.at(rate) : CompareRun::Load{};
    };
    row("clients connected", h.clients, b.clients, p.clients);
    for (double rate : o.compareRates) {
        const auto hl = load(h, rate), bl = load(b, rate), pl = load(p, rate);
        row("at " + fmt(rate) + " msg/s: messages/s handled", hl.perSecond, bl.perSecond, pl.perSecond);
        row("  CPU per message, us", hl.cpuNsPerMessage / 1000, bl.cpuNsPerMessage / 1000, pl.cpuNsPerMessage / 1000,
            2);
        row("  delay from send to handler, p50 us", double(hl.delayP50Us), double(bl.delayP50Us),
            double(pl.delayP50Us));
        row("  delay from send to handler, p99 us", double(hl.delayP99Us), double(bl.delayP99Us),
            double(pl.delayP99Us));
    }
    row("idle, all connected and beating: CPU, % of a core", h.idleCpuPct, b.idleCpuPct, p.idleCpuPct, 2);
    row("  heartbeats in that window", double(h.idleBeats), double(b.idleBeats), double(p.idleBeats));
    row("no traffic, nothing connected: CPU, % of a core", h.quietCpuPct, b.quietCpuPct, p.quietCpuPct, 2);
    // The registration's share per connected client. For example, rssRegistered 14 MB over rssBase
    // 10 MB with 1000 clients gives 4000 bytes. It is NaN when no client connected, so the cell
    // prints "-".
    auto perClient = [](const CompareRun& run, int64_t upTo) {
        return run.clients > 0 ? double(upTo - run.rssBase) / run.clients : NAN;
    };
    row("resident memory per connected client, bytes", h.rssPerClient, b.rssPerClient, p.rssPerClient);
    row("  of which before connecting (registration), bytes", perClient(h, h.rssRegistered),
        perClient(b, b.rssRegistered), perClient(p, p.rssRegistered));
    // The percentage of heartbeats acknowledged; for example, 990 acks of 1000 sent gives 99. When
    // nothing was sent the ratio is NaN and stays NaN after * 100.
    row("heartbeats sent / acknowledged, %", ratio(double(h.beatAcks), double(h.beatsSent)) * 100,
        ratio(double(b.beatAcks), double(b.beatsSent)) * 100, ratio(double(p.beatAcks), double(p.beatsSent)) * 100);
}

} // namespace

void printReport(const BenchOptions& o, const std::map<std::string, TargetRun>& runs, const ScaleResults& scale,
                 const CompareResults& compare, std::FILE* out)
{
    static const TargetRun none;
    const TargetRun& h = runs.count("host") ? runs.at("host") : none;
    const TargetRun& b = runs.count("baseline") ? runs.at("baseline") : none;
    // The host/base ratio column is filled only when both sides ran; otherwise it is left blank.
    const bool both = runs.count("host") && runs.count("baseline");
    double growthHost = NAN;
    double growthBase = NAN;
    // Logins one server CPU-second would carry. For example, 50 us per login gives 1e6 / 50 =
    // 20000. It is NaN when the per-login cost is zero or missing.
    const double loginCapHost = h.loginCpuUs > 0 ? 1e6 / h.loginCpuUs : NAN;
    const double loginCapBase = b.loginCpuUs > 0 ? 1e6 / b.loginCpuUs : NAN;

    // With neither runs nor scale results, this whole table is skipped; the comparison, the
    // targets and the summary line still follow.
    if (!runs.empty() || !scale.empty()) {
    std::fprintf(out, "\nQuorilink link engine benchmarks: %d TCP DTUs, %d UDP DTUs, %d-byte '%c' payloads\n", o.dtus,
                 o.udpDtus, o.dataBytes, o.dataType);
    if (!o.fleetNote.empty())
        std::fprintf(out, "fleet cut to %d TCP DTUs: %s\n", o.dtus, o.fleetNote.c_str());
    std::fprintf(out, "machine: %ld CPUs, load average %s; control reached by: %s\n", sysconf(_SC_NPROCESSORS_ONLN),
                 loadAverage().c_str(), h.path.empty() ? "-" : h.path.c_str());
    std::fprintf(out, "per server CPU-second: what one busy core would carry, from the server's CPU time; it compares "
                      "servers the one generator cannot saturate\n\n");

    // showRatio is false for absolute figures such as counts and loads, where host/base would mean
    // nothing; those rows leave the last column blank.
    auto row = [&](const std::string& label, double hv, double bv, int decimals = 0, bool showRatio = true) {
        std::fprintf(out, "%-58s %13s %13s %10s\n", label.c_str(), fmt(hv, decimals).c_str(), fmt(bv, decimals).c_str(),
                     showRatio && both ? fmt(ratio(hv, bv), 2).c_str() : "");
    };
    std::fprintf(out, "%-58s %13s %13s %10s\n", "scenario", "host", "baseline", "host/base");
    std::fprintf(out, "%s\n", std::string(97, '-').c_str());

    row("login storm: logins/s", h.loginsPerSecond, b.loginsPerSecond);
    row("  server CPU per login, us", h.loginCpuUs, b.loginCpuUs, 1);
    row("  logins per server CPU-second", loginCapHost, loginCapBase);
    row("  server CPU s/s during the storm (1 = one full core)", h.loginServerLoad, b.loginServerLoad, 2, false);
    row("  DTUs logged in", h.loggedIn, b.loggedIn, 0, false);

    // Turns CPU per packet into packets per CPU-second; for example, 2000 ns gives 500000. It is
    // NaN when the cost is zero.
    auto perCpuSecond = [](double cpuNsPerPacket) { return cpuNsPerPacket > 0 ? 1e9 / cpuNsPerPacket : NAN; };
    auto upstream = [&](const char* transport, const RampResult& hr, const RampResult& br) {
        const std::string t = transport;
        row(t + " at " + fmt(o.steadyRate) + " pkt/s, 1 per write: packets/s", hr.steadyPerSecond, br.steadyPerSecond);
        row("  delay from send to handler, p50 us", double(hr.delayP50Us), double(br.delayP50Us));
        row("  delay from send to handler, p99 us", double(hr.delayP99Us), double(br.delayP99Us));
        row("  server CPU per packet, ns", hr.cpuNsPerPacket, br.cpuNsPerPacket);
        row("  packets per server CPU-second", perCpuSecond(hr.cpuNsPerPacket), perCpuSecond(br.cpuNsPerPacket));
        row(t + " at " + fmt(o.steadyRate * 10) + " pkt/s, " + std::to_string(o.burst) + " per write: CPU/packet, ns",
            hr.bulkCpuNsPerPacket, br.bulkCpuNsPerPacket);
        row("  packets per server CPU-second", perCpuSecond(hr.bulkCpuNsPerPacket), perCpuSecond(br.bulkCpuNsPerPacket));
        row(t + " ramp, " + std::to_string(o.burst) + " per write: most packets/s", hr.maxPerSecond, br.maxPerSecond);
        row("  server CPU s/s at that rate", hr.serverLoadAtMax, br.serverLoadAtMax, 2, false);
        // Names whichever side the generator could not push further, and adds the comma only when
        // both sides are named.
        if (hr.generatorLimited || br.generatorLimited)
            std::fprintf(out, "  (the generator could offer no more for %s%s%s: the rate is a lower bound)\n",
                         hr.generatorLimited ? "host" : "", hr.generatorLimited && br.generatorLimited ? ", " : "",
                         br.generatorLimited ? "baseline" : "");
    };
    upstream("upstream TCP", h.tcp, b.tcp);
    // UDP rows appear only when UDP DTUs were configured.
    if (o.udpDtus > 0)
        upstream("upstream UDP", h.udp, b.udp);

    // The baseline has no figure here, so NaN prints "-" in its column.
    row("downstream SendData to every DTU: the calls, us", h.downQueueUs, NAN, 0, false);
    row("  one drive pass writing " + std::to_string(o.dtus) + " packets, us", h.downPassUs, b.downPassUs);
    row("  delivered packets/s (command to last arrival)", h.downDeliveredPerSecond, b.downDeliveredPerSecond);
    row("idle drive pass over " + std::to_string(o.dtus) + " online DTUs, us", h.idlePassUs, NAN, 1, false);
    row("resident memory per logged-in idle DTU, bytes", h.rssPerDtu, b.rssPerDtu);
    // Divides by the TCP and UDP DTUs together, because both registrations happen before runTarget
    // reads rssRegistered. For example, 12 MB over a 10 MB base with 1000 TCP and 0 UDP DTUs gives
    // 2000 bytes.
    row("  of which its registration (AddDTU), bytes",
        h.dtus > 0 ? double(h.rssRegistered - h.rssBase) / (h.dtus + o.udpDtus) : NAN, NAN, 0, false);
    row("registering the fleet (AddDTU), s", h.registerSeconds, NAN, 3, false);
    // One row per scale level. A side missing at a level prints "-".
    for (const auto& [level, costs] : scale) {
        const double hc = costs.count("host") ? costs.at("host") : NAN;
        const double bc = costs.count("baseline") ? costs.at("baseline") : NAN;
        row("CPU per packet at " + fmt(o.steadyRate) + " pkt/s, " + std::to_string(level) + " DTUs, ns", hc, bc);
    }
    // Growth needs at least two levels and compares the last entry with the first. For example,
    // 1000 ns at the last level over 800 ns at the first gives 1.25.
    if (scale.size() >= 2) {
        const auto& first = scale.begin()->second;
        const auto& last = scale.rbegin()->second;
        if (first.count("host") && last.count("host"))
            growthHost = ratio(last.at("host"), first.at("host"));
        if (first.count("baseline") && last.count("baseline"))
            growthBase = ratio(last.at("baseline"), first.at("baseline"));
        row("  growth of that cost, " + std::to_string(scale.begin()->first) + " to " +
                std::to_string(scale.rbegin()->first) + " DTUs",
            growthHost, growthBase, 2, false);
    }
    // Shows the smaller of the online and the beaten count.
    row("TCP DTUs online and beating at the end", std::min(h.online, h.beaten), std::min(b.online, b.beaten), 0, false);
    row("  heartbeats sent", double(h.beatsSent), double(b.beatsSent), 0, false);
    row("  heartbeats acknowledged", double(h.beatAcks), double(b.beatAcks), 0, false);
    row("  links closed by the server, re-login requests", double(h.closedByServer + h.reloginRequests),
        double(b.closedByServer + b.reloginRequests), 0, false);
    }
    if (!compare.empty())
        printComparison(o, compare, out);

    // These ratios are baseline over host, the inverse of the table's host/base column, so above 1
    // means the host spends less CPU per packet. For example, 1500 ns against 1000 ns gives 1.5.
    const double upstreamRatio = ratio(b.tcp.cpuNsPerPacket, h.tcp.cpuNsPerPacket);
    const double bulkRatio = ratio(b.tcp.bulkCpuNsPerPacket, h.tcp.bulkCpuNsPerPacket);
    // Host over baseline capacity, so here too above 1 favours the host.
    const double loginRatio = ratio(loginCapHost, loginCapBase);
    // Zero whenever the server closed any link or asked for any re-login, which makes the
    // 20000-DTU target read MISSED.
    const int maxDtus = h.closedByServer == 0 && h.reloginRequests == 0 ? std::min(h.online, h.beaten) : 0;

    std::fprintf(out, "\ntargets:\n");
    auto target = [&](const std::string& what, bool met, const std::string& figure) {
        std::fprintf(out, "  %-6s %-62s %s\n", met ? "met" : "MISSED", what.c_str(), figure.c_str());
    };
    // The host/baseline targets are printed only when target runs exist.
    if (!runs.empty()) {
    target("upstream packets per CPU-second >= 0.5 x baseline, 1 per write", upstreamRatio >= 0.5,
           fmt(upstreamRatio, 2));
    target("the same, " + std::to_string(o.burst) + " per write", bulkRatio >= 0.5, fmt(bulkRatio, 2));
    target("logins per CPU-second >= 0.5 x baseline", loginRatio >= 0.5, fmt(loginRatio, 2));
    target("20000 concurrent TCP DTUs logged in and beating", maxDtus >= 20000,
           std::to_string(maxDtus) + (o.fleetNote.empty() ? "" : " (fleet cut: see above)"));
    target("drive pass over " + std::to_string(o.dtus) + " DTUs with one packet each < 500 us", h.downPassUs < 500,
           fmt(h.downPassUs) + " us (baseline's loop of writes: " + fmt(b.downPassUs) + " us)");
    target("drive pass over " + std::to_string(o.dtus) + " idle DTUs < 500 us", h.idlePassUs < 500,
           fmt(h.idlePassUs, 1) + " us");
    target("resident memory per idle DTU <= 4096 bytes", h.rssPerDtu <= 4096, fmt(h.rssPerDtu) + " bytes");
    }

    // Against the broker, at the comparison's clients.
    static const CompareRun noCompare;
    // A side that was not compared reads as a static zeroed record. Its empty loads make cpuAt and
    // p99At give NaN.
    auto side = [&](const char* name) -> const CompareRun& {
        return compare.count(name) ? compare.at(name) : noCompare;
    };
    const CompareRun& ch = side("host");
    const CompareRun& cb = side("baseline");
    const CompareRun& cp = side("peer");
    auto cpuAt = [](const CompareRun& run, double rate) {
        return run.loads.count(rate) ? run.loads.at(rate).cpuNsPerMessage : NAN;
    };
    auto p99At = [](const CompareRun& run, double rate) {
        return run.loads.count(rate) ? double(run.loads.at(rate).delayP99Us) : NAN;
    };
    // Looks up the rates 5000 and 20000 exactly, so these ratios are NaN unless compareRates holds
    // those values.
    const double peerRatio5k = ratio(cpuAt(ch, 5000), cpuAt(cp, 5000));
    const double peerRatio20k = ratio(cpuAt(ch, 20000), cpuAt(cp, 20000));
    const double floorRatio20k = ratio(cpuAt(ch, 20000), cpuAt(cb, 20000));
    // Without a host comparison run, this falls back to the per-DTU memory of the target run. The
    // summary prints the same value as rss_per_dtu_bytes.
    const double hostRss = compare.count("host") ? ch.rssPerClient : h.rssPerDtu;
    const double peerRss = compare.count("peer") ? cp.rssPerClient : NAN;
    const double hostP99 = p99At(ch, 20000);
    const double peerP99 = p99At(cp, 20000);
    // Near zero: what a timer ticking a few times a second costs.
    constexpr double kNearZeroPct = 0.1;
    // The broker targets are printed only when the comparison ran.
    if (!compare.empty()) {
        const std::string n = std::to_string(o.compareClients);
        target("CPU per message <= 0.6 x broker's, 20000 msg/s", peerRatio20k <= 0.6, fmt(peerRatio20k, 2));
        target("CPU per message <= 0.6 x broker's, 5000 msg/s", peerRatio5k <= 0.6, fmt(peerRatio5k, 2));
        target("CPU per message <= 1.3 x floor's, 20000 msg/s", floorRatio20k <= 1.3, fmt(floorRatio20k, 2));
        target("idle CPU, " + n + " connected and beating <= broker's", ch.idleCpuPct <= cp.idleCpuPct,
               fmt(ch.idleCpuPct, 2) + " % (broker " + fmt(cp.idleCpuPct, 2) + " %)");
        target("CPU with no traffic near zero (<= 0.1 % of a core)", ch.quietCpuPct <= kNearZeroPct,
               fmt(ch.quietCpuPct, 2) + " %");
        // With no peer run, peerRss is NaN and this target reads MISSED.
        target("memory per registered, connected DTU <= broker's per client", hostRss <= peerRss,
               fmt(hostRss) + " bytes (broker " + fmt(peerRss) + ")");
        target("p99 delay at 20000 msg/s <= half the broker's", hostP99 <= peerP99 / 2,
               fmt(hostP99) + " us (broker " + fmt(peerP99) + ")");
    }

    // Every key is always printed, so the line keeps a fixed shape. A missing figure prints "-",
    // except max_dtus and dtus, which are integers.
    std::fprintf(out,
                 "\nupstream_ratio=%s login_ratio=%s max_dtus=%d drive_pass_us_20k=%s rss_per_dtu_bytes=%s "
                 "upstream_bulk_ratio=%s udp_upstream_ratio=%s drive_idle_pass_us_20k=%s upstream_rate_ratio=%s "
                 "login_rate_ratio=%s upstream_max_pps_host=%s upstream_max_pps_baseline=%s logins_per_s_host=%s "
                 "delay_p99_us_host=%s cost_growth_host=%s cost_growth_baseline=%s dtus=%d control_path=%s "
                 "peer_cpu_ratio_5k=%s peer_cpu_ratio_20k=%s floor_cpu_ratio_20k=%s idle_cpu_pct_10k=%s "
                 "peer_idle_cpu_pct_10k=%s peer_rss_per_client_bytes=%s delay_p99_us_20k=%s "
                 "peer_delay_p99_us_20k=%s\n",
                 fmt(upstreamRatio, 2).c_str(), fmt(loginRatio, 2).c_str(), maxDtus, fmt(h.downPassUs).c_str(),
                 fmt(hostRss).c_str(), fmt(bulkRatio, 2).c_str(),
                 fmt(ratio(b.udp.cpuNsPerPacket, h.udp.cpuNsPerPacket), 2).c_str(), fmt(h.idlePassUs, 1).c_str(),
                 fmt(ratio(h.tcp.maxPerSecond, b.tcp.maxPerSecond), 2).c_str(),
                 fmt(ratio(h.loginsPerSecond, b.loginsPerSecond), 2).c_str(), fmt(h.tcp.maxPerSecond).c_str(),
                 fmt(b.tcp.maxPerSecond).c_str(), fmt(h.loginsPerSecond).c_str(),
                 std::to_string(h.tcp.delayP99Us).c_str(), fmt(growthHost, 2).c_str(), fmt(growthBase, 2).c_str(),
                 o.dtus, h.path.empty() ? "-" : h.path.c_str(), fmt(peerRatio5k, 2).c_str(),
                 fmt(peerRatio20k, 2).c_str(), fmt(floorRatio20k, 2).c_str(),
                 fmt(compare.count("host") ? ch.idleCpuPct : NAN, 2).c_str(),
                 fmt(compare.count("peer") ? cp.idleCpuPct : NAN, 2).c_str(), fmt(peerRss).c_str(),
                 fmt(hostP99).c_str(), fmt(peerP99).c_str());
    // Flushes so the whole report has been handed to the stream when this returns.
    std::fflush(out);
}
