// quoripeer: the broker a user would pick instead of the control, with one
// subscriber playing the host application, for the benchmarks. Commands on
// standard input, answers on standard output (PeerServer.h).
#include "bench/common/FdLimit.h"
#include "bench/peer/PeerServer.h"

#include <csignal>

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    // The broker inherits the limit: one descriptor per client.
    bench::raiseOpenFileLimit(200000);
    PeerServer server;
    server.run();
    return 0;
}
