#include "bench/common/FdLimit.h"

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace bench {

namespace {
int64_t systemCeiling()
{
    long value = 1048576;
    if (FILE* f = std::fopen("/proc/sys/fs/nr_open", "r")) {
        if (std::fscanf(f, "%ld", &value) != 1)
            value = 1048576;
        std::fclose(f);
    }
    return value;
}
} // namespace

int64_t raiseOpenFileLimit(int64_t wanted)
{
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return -1;
    const auto target = rlim_t(std::min(wanted, systemCeiling()));
    if (lim.rlim_cur >= target)
        return int64_t(lim.rlim_cur);
    if (lim.rlim_max < target) {
        // Only a privileged process may lift the hard limit; otherwise
        // settle for the hard limit as it is.
        rlimit raised{target, target};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return int64_t(target);
    }
    lim.rlim_cur = std::min(target, lim.rlim_max);
    setrlimit(RLIMIT_NOFILE, &lim);
    getrlimit(RLIMIT_NOFILE, &lim);
    return int64_t(lim.rlim_cur);
}

} // namespace bench
