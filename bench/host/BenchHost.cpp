/*
 * Runs the host's command loop: a socket notifier on standard input wakes `readCommands`, which
 * hands the buffered input to `answerCommands`, and that calls `command` once per line and writes
 * its reply text. `command` chooses a handler by the first word and the exact word count. The
 * `sendall` and `idlepass` handlers hold the control's drive thread, time `FlushSendQueues` passes
 * themselves, then resume the thread. `stats` and `reset_delay` read or clear the shared
 * `ServerCounters`, which the control fills from its events.
 */
#include "bench/host/BenchHost.h"

#include "bench/common/FleetIds.h"
#include "bench/common/MonoClock.h"
#include "bench/host/BenchControl.h"
#include "engine/DataCenter.h"
#include "engine/Quorilink.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <unistd.h>
#include <vector>

BenchHost::BenchHost(BenchControl& control, bench::ServerCounters& counters)
    : control_(control), counters_(counters),
      stdin_(std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read))
{
    connect(stdin_.get(), &QSocketNotifier::activated, this, [this] { readCommands(); });
}

BenchHost::~BenchHost() = default;

void BenchHost::readCommands()
{
    // When `answerCommands` reports false, the notifier is disabled so it stops firing, and the
    // application quits.
    if (!bench::answerCommands(input_, [this](const std::string& line) { return command(line); })) {
        stdin_->setEnabled(false);
        QCoreApplication::quit();
    }
}

// A command with the wrong number of words falls through to the "unknown" error; for letters, only
// the first character of the word is used.
std::string BenchHost::command(const std::string& line)
{
    const std::vector<std::string> w = bench::splitWords(line);
    if (w.empty())
        return bench::Reply("error").add("what", std::string("empty")).text();
    if (w[0] == "start" && w.size() == 2) {
        const int value = control_.startService(std::stoi(w[1]));
        return bench::Reply(value == 0 ? "ok" : "error").add("value", int64_t(value)).text();
    }
    if (w[0] == "register" && w.size() == 3)
        return registerFleet(w[1][0], std::stoi(w[2]));
    if (w[0] == "stats")
        return counters_.stats().add("path", control_.path()).text();
    if (w[0] == "reset_delay") {
        counters_.delay.clear();
        return bench::Reply().text();
    }
    if (w[0] == "sendall" && w.size() == 4)
        return sendToAll(w[1][0], std::stoi(w[2]), std::stoi(w[3]));
    if (w[0] == "idlepass" && w.size() == 2)
        return idlePasses(std::stoi(w[1]));
    if (w[0] == "quit") {
        QCoreApplication::quit();
        return bench::Reply().text();
    }
    return bench::Reply("error").add("what", std::string("unknown")).text();
}

// IDs are indices 0 through count-1 of the lettered fleet, and every nonzero AddDTU result counts
// as failed; the timing covers the whole loop.
std::string BenchHost::registerFleet(char letter, int count)
{
    const int64_t t0 = bench::nowNs();
    int64_t failed = 0;
    for (int i = 0; i < count; ++i)
        if (control_.addDTU(bench::fleetId(letter, i), bench::kFleetPassword) != 0)
            ++failed;
    return bench::Reply()
        .add("seconds", double(bench::nowNs() - t0) / 1e9)
        .add("failed", failed)
        .add("path", control_.path())
        .text();
}

void BenchHost::holdDriveThread()
{
    TQuorilink& control = control_.control();
    control.SuspendDrive();
    // The thread looks at its gate under the engine lock: once the lock was
    // ours, no pass runs until the thread is resumed.
    std::lock_guard<std::recursive_mutex> wait(control.engine()->Lock);
}

void BenchHost::releaseDriveThread()
{
    control_.control().ResumeDrive();
}

// A send counts as queued only when SendData returns exactly the payload length; `queue_us` covers
// the SendData calls and `pass_us` the single flush that follows, both with the drive thread held.
std::string BenchHost::sendToAll(char letter, int count, int bytes)
{
    const QByteArray payload(bytes, 'd');
    holdDriveThread();
    const int64_t t0 = bench::nowNs();
    int64_t queued = 0;
    for (int i = 0; i < count; ++i)
        if (control_.sendData(bench::fleetId(letter, i), payload) == bytes)
            ++queued;
    const int64_t t1 = bench::nowNs();
    control_.control().engine()->FlushSendQueues();
    const int64_t t2 = bench::nowNs();
    releaseDriveThread();
    return bench::Reply()
        .add("queue_us", double(t1 - t0) / 1000.0)
        .add("pass_us", double(t2 - t1) / 1000.0)
        .add("sent", queued)
        .text();
}

std::string BenchHost::idlePasses(int reps)
{
    holdDriveThread();
    std::vector<int64_t> ns;
    // A count below 1 still runs once, so `ns` is never empty; the median is element size/2 of the
    // sorted times, for example the third of four.
    for (int i = 0; i < std::max(reps, 1); ++i) {
        const int64_t t0 = bench::nowNs();
        control_.control().engine()->FlushSendQueues();
        ns.push_back(bench::nowNs() - t0);
    }
    releaseDriveThread();
    std::sort(ns.begin(), ns.end());
    return bench::Reply()
        .add("pass_us_min", double(ns.front()) / 1000.0)
        .add("pass_us_median", double(ns[ns.size() / 2]) / 1000.0)
        .text();
}
