#pragma once
#include "platform/net/HandlerDepth.h"
#include "platform/net/Reactor.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace quori::net {

// Non-blocking TCP client whose events run in the loop thread that opened
// it. A failure never throws: it reaches onError and the socket is closed.
class TcpClient : public ReadyHandler {
public:
    TcpClient() = default;
    ~TcpClient() override;
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    std::function<void()> onConnected;
    std::function<void()> onDisconnected;
    std::function<void(const QByteArray&)> onRead;
    std::function<void(int err)> onError;

    // Starts connecting, from the local IPv4 address when one is named;
    // false when an address cannot be used at all (then onError has not
    // fired).
    bool connectTo(const QString& host, uint16_t port, const QString& localAddress = QString());
    bool isConnected() const { return state_ == State::Connected; }
    bool isActive() const { return state_ != State::Closed; }
    QString host() const { return host_; }
    uint16_t port() const { return port_; }

    long send(const char* data, size_t len);
    long send(const QByteArray& bytes) { return send(bytes.constData(), size_t(bytes.size())); }
    // Closes without firing onDisconnected.
    void close();
    // Whether a handler of the client is on the stack; it must not be freed
    // then (see whenIdle).
    bool inHandler() const { return depth_.busy(); }
    // Runs `fn` once none is (at once when none is now).
    void whenIdle(std::function<void()> fn) { depth_.whenIdle(std::move(fn)); }

private:
    enum class State { Closed, Connecting, Connected };
    void onReadable() override;
    void onWritable() override;
    void fail(int err);

    int fd_ = -1;
    State state_ = State::Closed;
    QString host_;
    uint16_t port_ = 0;
    HandlerDepth depth_;
};

} // namespace quori::net
