// quorideskbench: the console under load, in this process with its main
// window shown (offscreen unless QT_QPA_PLATFORM names a display), its DTUs
// played by threads of this process over loopback. It measures
//  - the event rate: data packets (33-byte meter records) that the console
//    handles per second, every DTU sending as fast as it takes them;
//  - a burst: one DTU sends its records in one write while another DTU
//    sends a heartbeat; how long the heartbeat's reply takes, and how long
//    the console needs for the burst.
// The last line sums the run up in key=value pairs. Each run stops itself
// after --time-limit seconds.
//
//   quorideskbench [--dtus=10] [--records=4000] [--per-write=50] [--runs=3]
//                  [--burst=16000] [--time-limit=300]
#include "bench/common/FleetIds.h"
#include "bench/common/MonoClock.h"
#include "bench/console/BenchConsole.h"
#include "bench/console/BenchDtu.h"

#include "engine/protocol/CenterPackets.h"

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    int dtus = 10;
    int records = 4000; // per DTU and run
    int perWrite = 50;
    int runs = 3;
    int burst = 16000;
    int timeLimit = 300;
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        int* target = nullptr;
        const char* arg = argv[i];
        const char* value = std::strchr(arg, '=');
        if (!value)
            continue;
        const std::string name(arg, value);
        if (name == "--dtus")
            target = &o.dtus;
        else if (name == "--records")
            target = &o.records;
        else if (name == "--per-write")
            target = &o.perWrite;
        else if (name == "--runs")
            target = &o.runs;
        else if (name == "--burst")
            target = &o.burst;
        else if (name == "--time-limit")
            target = &o.timeLimit;
        if (target)
            *target = std::max(1, std::atoi(value + 1));
        else
            std::fprintf(stderr, "quorideskbench: unknown option %s\n", arg);
    }
    // Both runs need two DTUs; the console registers at most 20.
    o.dtus = std::clamp(o.dtus, 2, 20);
    return o;
}

void onTimeLimit(int)
{
    const char text[] = "quorideskbench: time limit reached\n";
    (void)!write(STDERR_FILENO, text, sizeof text - 1);
    _exit(3);
}

// A meter record with every field present: pressure 0.123 MPa, 25 °C,
// meter total 100, flow 12.345 m³/h.
QByteArray meterRecord()
{
    return QByteArray(9, '\x11') + QByteArray::fromHex("3DFBE76D41C80000") + QByteArray(8, '\x22')
        + QByteArray::fromHex("0000006400003039");
}

double seconds(int64_t ns)
{
    return double(ns) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    const Options o = parse(argc, argv);
    std::signal(SIGALRM, onTimeLimit);
    alarm(unsigned(o.timeLimit));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QList<QByteArray> ids;
    for (int i = 1; i <= o.dtus; ++i)
        ids << bench::fleetId('C', i);
    BenchConsole console(ids, bench::kFleetPassword);
    if (!console.failure().isEmpty()) {
        std::fprintf(stderr, "quorideskbench: %s\n", qPrintable(console.failure()));
        return 2;
    }

    // Every DTU logs in from a thread while the console's loop runs.
    std::vector<std::unique_ptr<BenchDtu>> dtus;
    for (const QByteArray& id : ids)
        dtus.push_back(std::make_unique<BenchDtu>(id));
    std::atomic<int> loggedIn{0}, refused{0};
    std::thread logins([&] {
        for (auto& d : dtus) {
            const bool ok = d->connectTo(console.servicePort()) && d->login(bench::kFleetPassword, 20000);
            (ok ? loggedIn : refused)++;
        }
    });
    RunLoopUntil([&] { return loggedIn + refused == o.dtus; }, 60000);
    logins.join();
    if (loggedIn != o.dtus) {
        std::fprintf(stderr, "quorideskbench: %d of %d DTUs logged in\n", loggedIn.load(), o.dtus);
        return 2;
    }
    auto handledAll = [&] {
        int n = 0;
        for (const QByteArray& id : ids)
            n += console.handled(id);
        return n;
    };
    const QByteArray record = meterRecord();
    std::printf("console with its window shown (%s), %d DTUs, %lld-byte records\n",
                qPrintable(QGuiApplication::platformName()), o.dtus, qlonglong(record.size()));

    // Event rate: every DTU as fast as the console takes its packets.
    std::vector<double> rates;
    const QByteArray chunk = BenchDtu::dataPackets(record, o.perWrite);
    for (int run = 0; run < o.runs; ++run) {
        const int before = handledAll();
        const int total = o.dtus * o.records;
        const int64_t start = bench::nowNs();
        std::vector<std::thread> senders;
        for (auto& d : dtus)
            senders.emplace_back([&, dtu = d.get()] {
                for (int sent = 0; sent < o.records; sent += o.perWrite)
                    dtu->writeAll(sent + o.perWrite <= o.records ? chunk
                                                                 : BenchDtu::dataPackets(record, o.records - sent));
            });
        const bool done = RunLoopUntil([&] { return handledAll() - before >= total; }, 240000);
        const int64_t took = bench::nowNs() - start;
        for (std::thread& t : senders)
            t.join();
        if (!done) {
            std::fprintf(stderr, "quorideskbench: %d of %d data events handled\n", handledAll() - before, total);
            return 1;
        }
        rates.push_back(total / seconds(took));
        std::printf("data events: %d in %.3f s = %.0f events/s\n", total, seconds(took), rates.back());
        std::fflush(stdout);
    }
    std::sort(rates.begin(), rates.end());
    const double medianRate = rates[rates.size() / 2];

    // Burst: one DTU's records in one write; another DTU's heartbeat while
    // the console works through them.
    BenchDtu& busy = *dtus[0];
    BenchDtu& beating = *dtus[1];
    const QByteArray burst = BenchDtu::dataPackets(record, o.burst);
    const int busyBefore = console.handled(busy.id());
    std::atomic<bool> busyStarted{false};
    std::atomic<int64_t> replyNs{-1};
    const int64_t burstStart = bench::nowNs();
    std::thread burstWriter([&] { busy.writeAll(burst); });
    std::thread beatWriter([&] {
        while (!busyStarted)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const int64_t sent = bench::nowNs();
        beating.writeAll(beating.heartbeat());
        if (const std::optional<QByteArray> reply = beating.waitPacket(ptHeartbeat, 200000)) {
            const std::optional<CenterReply> r = ParseCenterReply(*reply);
            if (r && r->id == beating.id())
                replyNs = bench::nowNs() - sent;
        }
        if (replyNs < 0)
            replyNs = 0;
    });
    int64_t burstNs = 0;
    RunLoopUntil([&] {
        const int handled = console.handled(busy.id()) - busyBefore;
        if (handled > 0)
            busyStarted = true;
        if (handled >= o.burst && burstNs == 0)
            burstNs = bench::nowNs() - burstStart;
        return burstNs > 0 && replyNs >= 0;
    }, 240000);
    busyStarted = true;
    burstWriter.join();
    beatWriter.join();
    if (burstNs == 0 || replyNs <= 0) {
        std::fprintf(stderr, "quorideskbench: the burst was not handled or the heartbeat not answered\n");
        return 1;
    }
    std::printf("burst: %d records (%lld bytes) from %s handled in %.3f s (%.0f events/s); "
                "heartbeat of %s answered after %.1f ms\n",
                o.burst, qlonglong(burst.size()), busy.id().constData(), seconds(burstNs), o.burst / seconds(burstNs),
                beating.id().constData(), double(replyNs) / 1e6);
    std::printf("events_per_s=%.0f burst_s=%.3f beat_reply_ms=%.1f\n", medianRate, seconds(burstNs),
                double(replyNs) / 1e6);
    return 0;
}
