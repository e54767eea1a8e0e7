#pragma once
#include <QObject>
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
    explicit TCMPPSet(TDataCenter* owner);
    ~TCMPPSet();

    // Creates the missing sockets and binds their events to the engine.
    void CreateSockets();
    // Closes and releases the three sockets. Their objects are freed once
    // the loop is back in control, since a handler of theirs may be the
    // one stopping the service.
    void ReleaseSockets();

    TDataCenter* Owner;
    std::unique_ptr<quori::net::TcpServer> Server;
    std::unique_ptr<quori::net::UdpEndpoint> UdpEndpoint;
    std::unique_ptr<quori::net::TcpClient> ProbeClient;

private:
    template <typename T> void retire(std::unique_ptr<T>& socket);
    std::vector<std::shared_ptr<void>> retired_;
    QObject context_; // cancels the pending clean-up when the set goes first
};
