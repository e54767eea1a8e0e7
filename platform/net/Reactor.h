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
    void remove(int fd);

private:
    Reactor();
    void dispatch();

    int epollFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<ReadyHandler*> handlers_; // indexed by descriptor
};

} // namespace quori::net
