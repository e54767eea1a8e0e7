// quoribench: runs the benchmark scenarios against the bench host (the
// control in-process) and the baseline server, the load generator running
// in this process, and prints the table. Every run is bounded in time.
//
//   quoribench [--dtus=20000] [--udp-dtus=1000] [--scale=1000,5000,20000]
//              [--rate=20000] [--windows=3] [--step=1.5] [--steps=5] [--burst=16]
//              [--bytes=64] [--type=Z|P]
//              [--beat=15] [--per-source=10000] [--targets=host,baseline]
//              [--scenarios=main,scale,compare] [--compare=10000]
//              [--compare-targets=host,baseline,peer] [--compare-rates=20000,5000]
//              [--idle=5] [--quiet=2]
//              [--direct] [--time-limit=300]
#include "bench/common/FdLimit.h"
#include "bench/runner/Comparison.h"
#include "bench/runner/Report.h"
#include "bench/runner/Scenarios.h"
#include "bench/runner/ServerProcess.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Descriptors a server or the generator needs besides its connections:
// listening and UDP sockets, epoll, pipes, the Qt loop's own.
constexpr int kOwnDescriptors = 64;

// Handler for SIGALRM, SIGINT and SIGTERM, using write() and _exit(), which a signal handler may
// call, rather than stdio and exit(); code 3 tells a cut run from a failed one (1) and bad options
// (2).
void onTimeLimit(int)
{
    ServerProcess::killAll();
    const char text[] = "quoribench: time limit reached, servers killed\n";
    (void)!write(STDERR_FILENO, text, sizeof text - 1);
    _exit(3);
}

// Items between commas, empty ones dropped: "a,,b," gives a and b, and "" gives none.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            items.push_back(item);
    return items;
}

// The benchmark's own folder, from the /proc/self/exe link, which readlink leaves unterminated, so
// n bytes are taken: "/opt/q/bin/quoribench" gives "/opt/q/bin". Falls back to "." if the link
// cannot be read.
std::string ownFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, size_t(n));
    return path.substr(0, path.rfind('/'));
}

// Options are key=value; a key without '=' gets an empty value, which suits --direct but makes
// stoi or stod throw for a numeric key, caught in main as a bad value. Lists replace their
// defaults rather than extend them. Counts are clamped: burst, windows and per-source at least 1,
// bytes at least 8, compare at least 0; any --type but P gives Z.
bool parse(int argc, char** argv, BenchOptions& o, int& timeLimit)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        const std::string key = a.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
        if (key == "--dtus") o.dtus = std::stoi(value);
        else if (key == "--udp-dtus") o.udpDtus = std::stoi(value);
        else if (key == "--scale") {
            o.scaleLevels.clear();
            for (const std::string& v : splitList(value))
                o.scaleLevels.push_back(std::stoi(v));
        }
        else if (key == "--rate") o.steadyRate = std::stod(value);
        else if (key == "--step") o.stepSeconds = std::stod(value);
        else if (key == "--steps") o.maxSteps = std::stoi(value);
        else if (key == "--burst") o.burst = std::max(1, std::stoi(value));
        else if (key == "--windows") o.windows = std::max(1, std::stoi(value));
        else if (key == "--bytes") o.dataBytes = std::max(8, std::stoi(value));
        else if (key == "--type") o.dataType = value == "P" ? 'P' : 'Z';
        else if (key == "--beat") o.heartbeatSeconds = std::stoi(value);
        else if (key == "--per-source") o.perSource = std::max(1, std::stoi(value));
        else if (key == "--targets") o.targets = splitList(value);
        else if (key == "--scenarios") o.scenarios = splitList(value);
        else if (key == "--compare") o.compareClients = std::max(0, std::stoi(value));
        else if (key == "--compare-targets") o.compareTargets = splitList(value);
        else if (key == "--compare-rates") {
            o.compareRates.clear();
            for (const std::string& v : splitList(value))
                o.compareRates.push_back(std::stod(v));
        }
        else if (key == "--idle") o.idleSeconds = std::stod(value);
        else if (key == "--quiet") o.quietSeconds = std::stod(value);
        else if (key == "--direct") o.hostDirect = true;
        else if (key == "--time-limit") timeLimit = std::stoi(value);
        else {
            std::fprintf(stderr, "quoribench: unknown option %s\n", a.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    BenchOptions options;
    // binDir is set before parsing, and no option changes it.
    options.binDir = ownFolder();
    int timeLimit = 300;
    try {
        if (!parse(argc, argv, options, timeLimit))
            return 2;
    } catch (const std::exception&) {
        std::fprintf(stderr, "quoribench: bad option value\n");
        return 2;
    }
    // A broken connection gives a send error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGALRM, onTimeLimit);
    std::signal(SIGINT, onTimeLimit);
    std::signal(SIGTERM, onTimeLimit);
    // Counted from here: when the alarm fires, onTimeLimit kills the servers and exits even in the
    // middle of a run.
    alarm(unsigned(timeLimit));
    // The steady clock, so changes to the wall clock do not alter the scale budget below.
    const auto started = std::chrono::steady_clock::now();

    auto wanted = [&](const char* scenario) {
        return std::find(options.scenarios.begin(), options.scenarios.end(), scenario) != options.scenarios.end();
    };
    // Scenarios are matched by exact name; one missing from --scenarios is not run.
    const bool mainRun = wanted("main");
    const bool scaleRun = wanted("scale");
    const bool compareRun = wanted("compare") && options.compareClients > 0;
    // largest is the biggest fleet among the scenarios that will run; the comparison counts only
    // when it is wanted and has clients.
    int largest = mainRun ? options.dtus : 0;
    if (scaleRun)
        for (int level : options.scaleLevels)
            largest = std::max(largest, level);
    if (compareRun)
        largest = std::max(largest, options.compareClients);
    // The generator and each server hold one descriptor per TCP DTU, and a
    // few of their own besides.
    const int64_t limit = bench::raiseOpenFileLimit(int64_t(largest) + 1024);
    // If the limit returned is 65536, fits is 65472; asking for 100000 DTUs then cuts the fleet,
    // every scale level and the comparison to 65472, and the report carries fleetNote.
    const int fits = int(limit) - kOwnDescriptors;
    if (largest > fits) {
        std::fprintf(stderr,
                     "quoribench: a process may open only %lld descriptors here (hard limit); "
                     "fleets above %d DTUs are cut to %d\n",
                     static_cast<long long>(limit), fits, fits);
        options.fleetNote = "a process may open only " + std::to_string(limit) + " descriptors here";
        options.dtus = std::min(options.dtus, fits);
        for (int& level : options.scaleLevels)
            level = std::min(level, fits);
        options.compareClients = std::min(options.compareClients, fits);
    }

    // Results by target name, and for scale by level then target; a run that throws keeps the
    // entries finished before it.
    std::map<std::string, TargetRun> runs;
    ScaleResults scale;
    CompareResults compare;
    try {
        // The comparison first: its ratios are taken within one stretch of
        // the run, target after target.
        if (compareRun)
            for (const std::string& target : options.compareTargets)
                compare[target] = runComparison(options, target);
        if (mainRun)
            for (const std::string& target : options.targets)
                runs[target] = runTarget(options, target);
        // An empty list skips the loop when scale is not wanted.
        for (int level : scaleRun ? options.scaleLevels : std::vector<int>{}) {
            // What is left of the time goes to the report rather than to a
            // run the time limit would cut.
            if (std::chrono::steady_clock::now() - started > std::chrono::seconds(timeLimit) * 3 / 4) {
                std::fprintf(stderr, "quoribench: no time left for %d DTUs and beyond\n", level);
                break;
            }
            for (const std::string& target : options.targets)
                scale[level][target] = runScaleLevel(options, target, level);
        }
    } catch (const std::exception& e) {
        // The servers are killed before the report, which prints whatever finished; the exit code
        // is then 1.
        ServerProcess::killAll();
        std::fprintf(stderr, "quoribench: %s\n", e.what());
        printReport(options, runs, scale, compare, stdout);
        return 1;
    }
    printReport(options, runs, scale, compare, stdout);
    return 0;
}
