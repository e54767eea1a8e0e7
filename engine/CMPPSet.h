#pragma once
#include <QObject>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDataCenter;
namespace quori::net {
class TcpServer;
class TcpClient;
class UdpEndpoint;
}

// The engine's sockets on the service port: the TCP server for DTU
// connections, the UDP endpoint on the same port number, and the probe
// client. The set lives as long as the engine; the sockets only while the
// service runs. Loop thread.
class TCMPPSet {
public:
    // The most one read takes of a DTU's connection: many frames, so that a
    // busy DTU's packets are mostly handled where the read put them. What
    // keeps a pass short however many DTUs send is the bound in packets
    // (HostEventQueue::kPacketsPerPass).
    static constexpr qsizetype kReadBound = 64 * 1024;

    explicit TCMPPSet(TDataCenter* owner);
    ~TCMPPSet();

    // Creates the missing sockets and binds their events to the engine.
    void CreateSockets();
    // Closes and releases the three sockets. Their objects are freed once
    // the loop is back in control and no handler of theirs is on the stack,
    // since a handler of theirs may be the one stopping the service.
    void ReleaseSockets();

    TDataCenter* Owner;
    std::unique_ptr<quori::net::TcpServer> Server;
    std::unique_ptr<quori::net::UdpEndpoint> UdpEndpoint;
    std::unique_ptr<quori::net::TcpClient> ProbeClient;

private:
    template <typename T> void retire(std::unique_ptr<T>& socket);
    void freeIdle();
    std::vector<std::shared_ptr<void>> retired_;
    std::vector<const void*> idle_; // retired and no handler on the stack: free at the next pass
    QObject context_; // cancels the pending clean-up when the set goes first
};
