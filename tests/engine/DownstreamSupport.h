#pragma once
// Helpers of the downstream and watchdog tests: a sink whose handlers can
// call back into the engine, and a clock the test sets.
#include "EngineFixture.h"

#include "LoopbackPeer.h"

#include "engine/EngineClock.h"

#include <QThread>
#include <functional>

namespace quoritest {

// Payload bytes that differ from chunk to chunk, so a lost or repeated
// chunk shows.
inline QByteArray Pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 1080) & 0xFF);
    return bytes;
}

// A clock that stands still until the test sets it.
class SetClock : public EngineClock {
public:
    int64_t t = 1'700'000'000'000;
    int64_t nowMs() const override { return t; }
};

// A clock whose drive passes keep time only as the test moves it: while it
// stands still, the drive thread finds no pass due.
class PassClock : public EngineClock {
public:
    std::atomic<int64_t> ns{1'000'000'000};
    int64_t passClockNs() const override { return ns.load(); }
};

} // namespace quoritest

// The recording sink with handlers that may call back into the engine, as a
// host does, and a note of the thread each disconnect arrived in.
class HookedEvents : public RecordingEvents {
public:
    std::function<void(const QByteArray&)> onDisconnect;
    std::function<void(const QByteArray&, int)> onPingResult;
    QList<QThread*> disconnectThreads;

    void OnDTUDisconnect(const QByteArray& id) override
    {
        RecordingEvents::OnDTUDisconnect(id);
        disconnectThreads << QThread::currentThread();
        if (onDisconnect)
            onDisconnect(id);
    }
    void OnPingResult(const QByteArray& id, int result) override
    {
        RecordingEvents::OnPingResult(id, result);
        if (onPingResult)
            onPingResult(id, result);
    }
};
