/*
 * Runs the job on a thread started at construction, which waits on a condition variable. Resume
 * sets a flag the thread consumes to run the job once, and Terminate sets one that ends its loop
 * at the next wait.
 */
#include "dialogs/upgradearm/TUpgradeThread.h"

TUpgradeThread::TUpgradeThread(std::function<void()> download)
    : download_(std::move(download)), thread_([this] { Execute(); })
{
}

TUpgradeThread::~TUpgradeThread()
{
    Terminate();
    WaitFor();
}

bool TUpgradeThread::Resume()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (running_ || resumed_ || terminated_)
        return false;
    resumed_ = true;
    wake_.notify_all();
    return true;
}

void TUpgradeThread::Terminate()
{
    std::lock_guard<std::mutex> guard(mutex_);
    terminated_ = true;
    wake_.notify_all();
}

void TUpgradeThread::WaitFor()
{
    if (thread_.joinable())
        thread_.join();
}

bool TUpgradeThread::Running() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    // resumed_ counts too, so the time between Resume and the worker waking already reads as
    // running and refuses a second Resume.
    return running_ || resumed_;
}

void TUpgradeThread::Execute()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return resumed_ || terminated_; });
            if (terminated_)
                break;
            resumed_ = false;
            running_ = true;
        }
        download_();
        std::lock_guard<std::mutex> guard(mutex_);
        running_ = false;
    }
    finished_.store(true);
}
