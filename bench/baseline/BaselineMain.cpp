// quoribaseline: the physical-limit proxy the benchmarks compare the
// control with. Commands on standard input, answers on standard output.
#include "bench/baseline/BaselineServer.h"
#include "bench/common/FdLimit.h"

#include <csignal>

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    bench::raiseOpenFileLimit(200000);
    BaselineServer server;
    server.run();
    return 0;
}
