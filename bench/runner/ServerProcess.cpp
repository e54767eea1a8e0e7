/*
 * Starts a server program as a child process whose standard input and output are pipes, sends it
 * one-line commands and waits for one-line answers while the load generator's event loop keeps
 * running, and ends it with a quit request, then a kill if it lingers. The constructor records
 * each child's pid in a fixed table of atomic slots and stop clears it, so killAll, which only
 * reads slots and sends signals, can reach live children from a signal handler. Lines read past
 * the first answer stay queued in answers_ for the next call.
 */
#include "bench/runner/ServerProcess.h"

#include "bench/common/MonoClock.h"
#include "bench/load/LoadGenerator.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Children to kill if the runner has to stop at once; plain storage so a
// signal handler may read it.
constexpr int kMaxChildren = 16;
// Sixteen slots; remember finds no room for a seventeenth live child and leaves it out, so killAll
// cannot reach that one.
std::atomic<pid_t> children[kMaxChildren];

// Claims the first slot that still holds 0; compare-exchange keeps two callers from taking the
// same slot.
void remember(pid_t pid)
{
    for (auto& slot : children) {
        pid_t none = 0;
        if (slot.compare_exchange_strong(none, pid))
            return;
    }
}

// Clears every slot holding this pid; a pid never stored changes nothing.
void forget(pid_t pid)
{
    for (auto& slot : children) {
        pid_t expected = pid;
        slot.compare_exchange_strong(expected, 0);
    }
}
} // namespace

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& args)
{
    int in[2];
    int out[2];
    // O_CLOEXEC keeps these ends out of other programs the runner starts; the copies dup2 makes
    // onto descriptors 0 and 1 do not carry the flag, so they survive execv.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Taken before fork so the child can tell whether the runner died before prctl ran, in which
    // case no death signal would ever come.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; 127 is the exit status the parent then sees.
        _exit(127);
    }
    remember(pid_);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
}

ServerProcess::~ServerProcess()
{
    stop();
}

ServerProcess::Fields ServerProcess::call(LoadGenerator& generator, const std::string& command, double timeoutSeconds)
{
    if (closed_ || !bench::writeAll(toChild_, command + "\n"))
        throw std::runtime_error("server gone before: " + command);
    // The callback may read several lines in one go; all of them are queued, and only the front
    // one answers this command.
    generator.watch(fromChild_, [this] {
        char buf[4096];
        const ssize_t n = ::read(fromChild_, buf, sizeof buf);
        if (n <= 0) {
            closed_ = true;
            return;
        }
        lines_.feed(buf, size_t(n));
        for (std::string line; lines_.next(line);)
            answers_.push_back(line);
    });
    // Seconds to nanoseconds: the default 60 s gives a deadline 60e9 ns ahead.
    const int64_t deadline = bench::nowNs() + int64_t(timeoutSeconds * 1e9);
    generator.runUntil([this] { return !answers_.empty() || closed_; }, deadline);
    // Unwatched between calls, so output that arrives while no call waits stays in the pipe until
    // the next call.
    generator.unwatch(fromChild_);
    if (answers_.empty())
        throw std::runtime_error((closed_ ? "server died on: " : "no answer in time to: ") + command);
    const std::string answer = answers_.front();
    answers_.erase(answers_.begin());
    // rfind at position 0 is a prefix test: "ok" or any line starting with it passes; anything
    // else is thrown with its text.
    if (answer.rfind("ok", 0) != 0)
        throw std::runtime_error("server refused '" + command + "': " + answer);
    return bench::parseFields(answer);
}

void ServerProcess::stop()
{
    // pid_ is -1 after a first stop, so the destructor's call does nothing more.
    if (pid_ <= 0)
        return;
    if (!closed_)
        bench::writeAll(toChild_, "quit\n");
    ::close(toChild_);
    // A few seconds to leave on its own (the control tears down its fleet).
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            forget(pid_);
            pid_ = -1;
            break;
        }
        usleep(50000);
    }
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        forget(pid_);
        pid_ = -1;
    }
    ::close(fromChild_);
    closed_ = true;
}

// Sends signals only and reaps nothing, so that it can run inside a signal handler.
void ServerProcess::killAll()
{
    for (auto& slot : children) {
        const pid_t pid = slot.load();
        if (pid > 0)
            kill(pid, SIGKILL);
    }
}

double number(const ServerProcess::Fields& f, const char* key, double fallback)
{
    // A missing key or a value stod cannot read gives the fallback; a value such as "12abc" reads
    // as 12.
    const auto it = f.find(key);
    if (it == f.end())
        return fallback;
    try {
        return std::stod(it->second);
    } catch (...) {
        return fallback;
    }
}
