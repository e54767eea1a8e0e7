#pragma once
#include "bench/common/ControlLines.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class LoadGenerator;

// A server (bench host or baseline) run as a child process, driven through
// its standard input and output. The child dies with the runner.
class ServerProcess {
public:
    using Fields = std::map<std::string, std::string>;

    ServerProcess(const std::string& program, const std::vector<std::string>& args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Sends a command and keeps the generator's loop running until the
    // answer comes; throws when the answer is an error, when it does not
    // come in time, or when the server is gone.
    Fields call(LoadGenerator& generator, const std::string& command, double timeoutSeconds = 60);

    // Asks the server to quit, then makes sure it is gone.
    void stop();

    // Kills every server still running (from a signal handler too).
    static void killAll();

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bench::LineBuffer lines_;
    std::vector<std::string> answers_;
    bool closed_ = false;
};

// Field access with a default.
double number(const ServerProcess::Fields& f, const char* key, double fallback = 0);
