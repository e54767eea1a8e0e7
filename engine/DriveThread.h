#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class TQuorilink;

// Drains the DTUs' TCP send queues: one pass every 2 ms while the service
// runs. Suspension takes effect between passes only: a pass runs under the
// engine lock and checks the gate under that same lock, so whoever suspends
// while holding the lock never cuts a pass in half.
class TDriveThread {
public:
    // Created suspended.
    explicit TDriveThread(TQuorilink* owner);
    // Ends the loop and waits for it.
    ~TDriveThread();

    void Suspend();
    void Resume();
    bool IsSuspended() const { return suspended_.load(); }

    TQuorilink* Owner;
    std::atomic<bool> Finished{false};

private:
    void Run();

    std::atomic<bool> suspended_{true};
    std::atomic<bool> ending_{false};
    std::mutex gateMutex_;
    std::condition_variable gate_;
    std::thread thread_;
};
