#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class TQuorilink;

// Drains the DTUs' TCP send queues: one pass every 2 ms while the service
// runs and a DTU has something to send; while none has, the thread sleeps
// until woken (a pass over nothing would change nothing). Suspension takes
// effect between passes only: a pass runs under the engine lock and checks
// the gate under that same lock, so whoever suspends while holding the lock
// never cuts a pass in half.
class TDriveThread {
public:
    // Created suspended.
    explicit TDriveThread(TQuorilink* owner);
    // Ends the loop and waits for it.
    ~TDriveThread();

    void Suspend();
    void Resume();
    // A DTU has something to send now (a packet was queued, or a DTU with
    // queued packets got a connection): the next pass comes at once, or 2 ms
    // after the last one. Any thread; cheap when the thread is awake.
    void Wake();
    // Whether the thread waits for work, with nothing told since. Any thread.
    bool IsIdle() const;
    bool IsSuspended() const { return suspended_.load(); }

    TQuorilink* Owner;
    std::atomic<bool> Finished{false};

private:
    void Run();

    std::atomic<bool> suspended_{true};
    std::atomic<bool> ending_{false};
    bool woken_ = false;   // under gateMutex_: work came since the last pass
    bool sleeping_ = false; // under gateMutex_: waiting for work
    mutable std::mutex gateMutex_;
    std::condition_variable gate_;
    std::thread thread_;
};
