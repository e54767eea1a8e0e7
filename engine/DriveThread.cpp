#include "engine/DriveThread.h"

#include "engine/DataCenter.h"
#include "engine/Quorilink.h"

#include <algorithm>
#include <chrono>

TDriveThread::TDriveThread(TQuorilink* owner) : Owner(owner)
{
    thread_ = std::thread([this] { Run(); });
}

TDriveThread::~TDriveThread()
{
    {
        std::lock_guard<std::mutex> guard(gateMutex_);
        ending_ = true;
    }
    gate_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TDriveThread::Suspend()
{
    std::lock_guard<std::mutex> guard(gateMutex_);
    suspended_ = true;
}

void TDriveThread::Resume()
{
    {
        std::lock_guard<std::mutex> guard(gateMutex_);
        suspended_ = false;
        woken_ = true; // what was queued meanwhile
    }
    gate_.notify_all();
}

void TDriveThread::Wake()
{
    std::lock_guard<std::mutex> guard(gateMutex_);
    woken_ = true;
    if (sleeping_)
        gate_.notify_all();
}

bool TDriveThread::IsIdle() const
{
    std::lock_guard<std::mutex> guard(gateMutex_);
    return sleeping_ && !woken_;
}

void TDriveThread::Run()
{
    bool more = true; // the last pass left something to send
    while (!ending_) {
        {
            std::unique_lock<std::mutex> guard(gateMutex_);
            sleeping_ = true;
            gate_.wait(guard, [&] { return ending_ || (!suspended_ && (more || woken_)); });
            sleeping_ = false;
            woken_ = false;
        }
        if (ending_)
            break;
        more = false;
        TDataCenter* engine = Owner->engine();
        if (!engine)
            continue;
        // Passes keep 2 ms apart, counting those the loop thread made for a
        // single DTU while this thread slept.
        bool stop = false;
        for (;;) {
            int64_t delayNs = 0;
            {
                std::lock_guard<std::recursive_mutex> pass(engine->Lock);
                delayNs = engine->PassDelayNs();
                if (delayNs <= 0) {
                    if (!suspended_ && engine->Active)
                        more = engine->FlushSendQueues();
                    stop = engine->StopFlag == 1;
                    break;
                }
            }
            // At most one interval at a time: a clock set back by a test
            // must not hold the thread.
            std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(delayNs, 2'000'000)));
            if (ending_)
                break;
        }
        if (stop)
            break;
    }
    Finished = true;
}
