#pragma once
#include <utility>

namespace quori::net {

class TcpConnection;

// Keeps a connection from being freed for as long as the reference lives,
// closed or not, so that its owner may hold on to it past the handler it
// was given in (a packet of it that waits to be handled). Loop thread.
class TcpConnectionRef {
public:
    TcpConnectionRef() = default;
    explicit TcpConnectionRef(TcpConnection& conn);
    TcpConnectionRef(TcpConnectionRef&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
    TcpConnectionRef& operator=(TcpConnectionRef&& other) noexcept;
    TcpConnectionRef(const TcpConnectionRef&) = delete;
    TcpConnectionRef& operator=(const TcpConnectionRef&) = delete;
    ~TcpConnectionRef();

    TcpConnection* get() const { return conn_; }
    TcpConnection& operator*() const { return *conn_; }
    TcpConnection* operator->() const { return conn_; }
    explicit operator bool() const { return conn_ != nullptr; }

private:
    TcpConnection* conn_ = nullptr;
};

} // namespace quori::net
