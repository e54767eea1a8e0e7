/*
 * Runs the message broker as a child process on a loopback port it is seen to hold. start() makes
 * a temporary folder and offers up to eight system-picked ports to startOn(), which writes a
 * configuration there, forks and execs the broker with it, and polls until the child exits or
 * ownsListener() finds one of the child's own sockets among the listeners on that port in
 * /proc/net/tcp. pid_, port_ and folder_ are shared by start() and stop(); stop() ends and reaps
 * the child, deletes the folder, and runs again from the destructor. why_ holds the reason of the
 * latest failure.
 */
#include "bench/peer/BrokerProcess.h"

#include "bench/common/MonoClock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The broker's program: on the search path, or where Debian puts it.
std::string brokerProgram()
{
    // The fixed locations go after the search path, so a program found on PATH wins; an unset PATH
    // leaves only those two.
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/usr/local/sbin";
    size_t from = 0;
    // Walks the colon-separated entries; clamping find's npos to the end and looping while from <=
    // size also visits the last one. Empty entries, as from "::", give to == from and are skipped;
    // the loop ends once from passes the end.
    while (from <= path.size()) {
        const size_t to = std::min(path.find(':', from), path.size());
        const std::string candidate = path.substr(from, to - from) + "/mosquitto";
        if (to > from && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = to + 1;
    }
    return {};
}

// A port the system considers free right now, on the loopback address.
uint16_t systemPickedPort()
{
    // Binding port 0 lets the kernel choose and getsockname reads the choice back. The socket is
    // closed before returning, so the port is free but not reserved; 0 means no port was found.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Inodes of the sockets listening on 127.0.0.1:port (from /proc/net/tcp).
std::vector<unsigned long> listeningInodes(uint16_t port)
{
    std::vector<unsigned long> inodes;
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line); // header
    char wanted[32];
    // The local-address column holds address and port in upper-case hex, so port 1883 is matched
    // as "0100007F:075B".
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", unsigned(port));
    while (std::getline(tcp, line)) {
        char local[64] = {};
        unsigned state = 0;
        unsigned long inode = 0;
        // A line counts only when all three fields parse, its hex state is 0x0A, the kernel's
        // listening state, and the address matches exactly; every matching inode is returned.
        if (std::sscanf(line.c_str(), "%*d: %63s %*s %x %*s %*s %*s %*d %*d %lu", local, &state, &inode) == 3
            && state == 0x0A && std::strcmp(local, wanted) == 0)
            inodes.push_back(inode);
    }
    return inodes;
}

} // namespace

BrokerProcess::~BrokerProcess()
{
    stop();
}

bool BrokerProcess::start()
{
    if (brokerProgram().empty()) {
        why_ = "mosquitto not found (scripts/install-deps.sh installs it)";
        return false;
    }
    char folder[] = "/tmp/quoripeer-XXXXXX";
    if (!mkdtemp(folder)) {
        why_ = "no temporary folder";
        return false;
    }
    folder_ = folder;
    // startOn sets why_ on each failure, so it is still empty only if no attempt got a nonzero
    // port to offer.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const uint16_t port = systemPickedPort();
        if (port != 0 && startOn(port)) {
            port_ = port;
            return true;
        }
    }
    if (why_.empty())
        why_ = "the broker did not come up";
    return false;
}

bool BrokerProcess::startOn(uint16_t port)
{
    const std::string config = folder_ + "/mosquitto.conf";
    const std::string log = folder_ + "/broker.log";
    {
        std::ofstream out(config, std::ios::trunc);
        out << "listener " << port << " 127.0.0.1\n"
            << "allow_anonymous true\n"
            << "persistence false\n"
            << "set_tcp_nodelay true\n"
            << "log_dest none\n";
    }
    const std::string program = brokerProgram();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        why_ = "fork failed";
        return false;
    }
    if (pid == 0) {
        // parent was read before fork: if it died before prctl, the child already has another
        // parent and the signal would never come, so the child leaves at once.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        const int sink = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (sink >= 0) {
            dup2(sink, STDOUT_FILENO);
            dup2(sink, STDERR_FILENO);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        execl(program.c_str(), program.c_str(), "-c", config.c_str(), static_cast<char*>(nullptr));
        // _exit rather than exit, so a child whose exec failed runs none of the parent's exit
        // handlers; 127 is the usual code for a program that could not run.
        _exit(127);
    }
    pid_ = pid;
    // Up when its own socket listens on the port; gone when another
    // program took the port first (it exits then).
    const int64_t deadline = bench::nowNs() + 5'000'000'000;
    while (bench::nowNs() < deadline) {
        // A reaped child means the broker quit; pid_ is cleared so stop() leaves it alone, and
        // start() moves on to another port.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            why_ = "the broker exited at start (see " + log + ")";
            return false;
        }
        if (ownsListener(port))
            return true;
        usleep(20000);
    }
    why_ = "the broker did not listen within 5 s";
    stop();
    return false;
}

bool BrokerProcess::ownsListener(uint16_t port) const
{
    const std::vector<unsigned long> inodes = listeningInodes(port);
    if (inodes.empty())
        return false;
    // A listener alone is not enough: one of the broker's own descriptors must be a socket with
    // one of those inodes, which tells the broker's port from another program's.
    const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir)
        return false;
    bool owns = false;
    while (dirent* e = readdir(dir)) {
        char target[128] = {};
        // readlink writes no terminator; the zeroed buffer and size - 1 leave one. Entries such as
        // "." are not links, fail here and are passed over.
        const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        unsigned long inode = 0;
        if (n > 0 && std::sscanf(target, "socket:[%lu]", &inode) == 1
            && std::find(inodes.begin(), inodes.end(), inode) != inodes.end()) {
            owns = true;
            break;
        }
    }
    closedir(dir);
    return owns;
}

void BrokerProcess::stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) != pid_; ++i)
            usleep(20000);
        // After up to 100 waits of 20 ms, about 2 s, a reaped child makes kill(pid, 0) fail, so
        // SIGKILL and the blocking wait are only for a broker still present.
        if (kill(pid_, 0) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    // rmdir only removes an empty folder, hence the two files first; clearing folder_ makes a
    // later stop(), as from the destructor, skip this.
    if (!folder_.empty()) {
        std::remove((folder_ + "/mosquitto.conf").c_str());
        std::remove((folder_ + "/broker.log").c_str());
        ::rmdir(folder_.c_str());
        folder_.clear();
    }
}
