/*
 * Reads a process's resident memory and CPU time from procfs, for the given pid or, with 0, for
 * this process. cpuTimeNs sums each thread's scheduler run time in nanoseconds. When no thread
 * entry can be read, it falls back to the tick counts in the stat file. Both public readers return
 * -1 on failure.
 */
#include "bench/common/ProcessStats.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace bench {

namespace {

std::string procDir(pid_t pid)
{
    return pid > 0 ? "/proc/" + std::to_string(pid) : std::string("/proc/self");
}

// Sum of the first field of every thread's schedstat; -1 when there is none.
int64_t schedRunTimeNs(const std::string& dir)
{
    DIR* tasks = opendir((dir + "/task").c_str());
    if (!tasks)
        return -1;
    int64_t total = 0;
    bool any = false;
    while (dirent* e = readdir(tasks)) {
        // This skips . and .. entries; a thread whose schedstat cannot be opened or parsed is left
        // out of the sum.
        if (e->d_name[0] == '.')
            continue;
        FILE* f = std::fopen((dir + "/task/" + e->d_name + "/schedstat").c_str(), "r");
        if (!f)
            continue;
        long long ns = 0;
        if (std::fscanf(f, "%lld", &ns) == 1) {
            total += ns;
            any = true;
        }
        std::fclose(f);
    }
    closedir(tasks);
    return any ? total : -1;
}

// utime + stime of /proc/<pid>/stat, in clock ticks turned to nanoseconds.
int64_t statTimeNs(const std::string& dir)
{
    FILE* f = std::fopen((dir + "/stat").c_str(), "r");
    if (!f)
        return -1;
    char buf[1024] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The command name may hold blanks and parentheses: fields count from
    // the last ')'.
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return -1;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // After the ')' come a blank, the state character and ten numeric fields, all skipped, then
    // utime and stime.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    const long hz = sysconf(_SC_CLK_TCK);
    // The result is ticks times nanoseconds per tick: at 100 ticks a second, 250 ticks give 250 ×
    // 10,000,000 ns = 2.5 s. A rate of 100 is assumed when sysconf fails.
    return int64_t((utime + stime) * (1000000000ull / uint64_t(hz > 0 ? hz : 100)));
}

} // namespace

int64_t residentBytes(pid_t pid)
{
    FILE* f = std::fopen((procDir(pid) + "/statm").c_str(), "r");
    if (!f)
        return -1;
    long size = 0;
    long resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    if (n != 2)
        return -1;
    // The second statm field counts resident pages: 2560 pages of 4096 bytes give 10,485,760
    // bytes.
    return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

int64_t cpuTimeNs(pid_t pid)
{
    const std::string dir = procDir(pid);
    const int64_t sched = schedRunTimeNs(dir);
    return sched >= 0 ? sched : statTimeNs(dir);
}

} // namespace bench
