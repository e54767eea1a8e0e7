#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The ARM download's worker thread. It starts suspended; each Resume runs
// one download (the job its owner gave), after which it suspends itself
// again; Terminate ends it once the job returns (the owner's flags make a
// running download return within one poll). The owner's thread calls
// every member; the job runs in the worker.
class TUpgradeThread {
public:
    explicit TUpgradeThread(std::function<void()> download);
    // Terminates and waits for the worker.
    ~TUpgradeThread();
    TUpgradeThread(const TUpgradeThread&) = delete;
    TUpgradeThread& operator=(const TUpgradeThread&) = delete;

    // Starts one download; false (nothing happens) while one runs.
    bool Resume();
    void Terminate();
    void WaitFor();

    // A download runs now.
    bool Running() const;
    // The worker has ended.
    bool Finished() const { return finished_.load(); }

private:
    void Execute();

    std::function<void()> download_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool resumed_ = false;
    bool running_ = false;
    bool terminated_ = false;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};
