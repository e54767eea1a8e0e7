#pragma once
#include <QDateTime>
#include <atomic>
#include <chrono>
#include <cstdint>

// The engine's notion of now, in ms since the epoch. Tests move it to walk
// the watchdog through minutes in an instant.
class EngineClock {
public:
    virtual ~EngineClock() = default;
    virtual int64_t nowMs() const { return QDateTime::currentMSecsSinceEpoch() + offsetMs_.load(); }
    // Monotonic nanoseconds that space the drive passes. Any thread.
    virtual int64_t passClockNs() const
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Shifts the clock forward (or back) from real time.
    void advance(int64_t ms) { offsetMs_ += ms; }

private:
    std::atomic<int64_t> offsetMs_{0};
};
