#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>

// The general message broker a user would run instead of the control
// (mosquitto), as a child process: listening on a loopback port of its
// own, without persistence, with TCP_NODELAY on its connections, logging
// nothing. It dies with its parent.
class BrokerProcess {
public:
    BrokerProcess() = default;
    ~BrokerProcess();
    BrokerProcess(const BrokerProcess&) = delete;
    BrokerProcess& operator=(const BrokerProcess&) = delete;

    // Starts the broker on a port no other program holds: a port the
    // system picks is offered to it, and taken only once the broker itself
    // is seen listening on it; otherwise it is stopped and another port
    // tried. False (with why()) when no attempt worked.
    bool start();
    void stop();

    pid_t pid() const { return pid_; }
    uint16_t port() const { return port_; }
    const std::string& why() const { return why_; }

private:
    bool startOn(uint16_t port);
    bool ownsListener(uint16_t port) const;

    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string folder_; // its configuration and log
    std::string why_;
};
