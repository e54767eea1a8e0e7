#pragma once
#include "platform/net/HandlerDepth.h"
#include "platform/net/Reactor.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>

namespace quori::net {

// A UDP socket whose datagrams are delivered in the loop thread that bound
// it. Each send names its destination, so no thread can redirect another
// thread's datagram. The remembered remote address exists only for callers
// that want to show where they last pointed it.
class UdpEndpoint : public ReadyHandler {
public:
    UdpEndpoint() = default;
    ~UdpEndpoint() override;
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    std::function<void(const QByteArray& datagram, const QString& fromAddr, uint16_t fromPort)> onDatagram;

    // Binds to the port on all addresses (or the given one); 0 picks a free
    // port. Loop thread.
    bool bind(uint16_t port, const QString& address = QString());
    void close();
    bool isBound() const { return fd_ >= 0; }
    uint16_t localPort() const { return localPort_; }
    void setSendBufferSize(int bytes);
    // Whether a handler of the endpoint is on the stack; it must not be
    // freed then (see whenIdle). Loop thread.
    bool inHandler() const { return depth_.busy(); }
    // Runs `fn` once none is (at once when none is now).
    void whenIdle(std::function<void()> fn) { depth_.whenIdle(std::move(fn)); }

    // Any thread. Returns the bytes sent or -1.
    long sendTo(const QString& host, uint16_t port, const char* data, size_t len);
    long sendTo(const QString& host, uint16_t port, const QByteArray& bytes)
    {
        return sendTo(host, port, bytes.constData(), size_t(bytes.size()));
    }

    // The remembered remote address. Any thread.
    void setRemote(const QString& host, uint16_t port);
    QString remoteHost() const;
    uint16_t remotePort() const;

private:
    void onReadable() override;

    int fd_ = -1;
    uint16_t localPort_ = 0;
    mutable std::mutex remoteMutex_;
    QString remoteHost_;
    uint16_t remotePort_ = 0;
    HandlerDepth depth_;
};

} // namespace quori::net
