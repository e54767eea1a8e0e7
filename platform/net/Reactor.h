#pragma once
#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace quori::net {

// Receives readiness of one descriptor from the reactor.
class ReadyHandler {
public:
    virtual ~ReadyHandler() = default;
    virtual void onReadable() = 0;
    // Readable, and the peer has closed or the socket failed: nothing more
    // comes after what it holds.
    virtual void onReadableAtEnd() { onReadable(); }
    virtual void onWritable() {}
};

// One epoll descriptor per thread behind one QSocketNotifier, so that tens
// of thousands of sockets cost the Qt loop a single watched descriptor and
// readiness is dispatched in the thread running that loop.
// Not thread safe: use only in the thread that owns it.
class Reactor : public QObject {
public:
    static Reactor& forCurrentThread();
    ~Reactor() override;

    void add(int fd, ReadyHandler* handler, bool wantWrite = false);
    void setWantWrite(int fd, bool wantWrite);
    // Whether the handler hears of bytes to read and of room to write. A
    // hang-up or an error is reported whatever is watched.
    void setInterest(int fd, bool wantRead, bool wantWrite);
    void remove(int fd);

private:
    Reactor();
    void dispatch();

    int epollFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<ReadyHandler*> handlers_; // indexed by descriptor
};

} // namespace quori::net
