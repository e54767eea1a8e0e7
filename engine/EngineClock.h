#pragma once
#include <QDateTime>
#include <atomic>
#include <cstdint>

// The engine's notion of now, in ms since the epoch. Tests move it to walk
// the watchdog through minutes in an instant.
class EngineClock {
public:
    virtual ~EngineClock() = default;
    virtual int64_t nowMs() const { return QDateTime::currentMSecsSinceEpoch() + offsetMs_.load(); }
    // Shifts the clock forward (or back) from real time.
    void advance(int64_t ms) { offsetMs_ += ms; }

private:
    std::atomic<int64_t> offsetMs_{0};
};
