#include "engine/DriveThread.h"

#include "engine/DataCenter.h"
#include "engine/Quorilink.h"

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
    }
    gate_.notify_all();
}

void TDriveThread::Run()
{
    while (!ending_) {
        {
            std::unique_lock<std::mutex> guard(gateMutex_);
            gate_.wait(guard, [this] { return !suspended_ || ending_; });
        }
        if (ending_)
            break;
        if (TDataCenter* engine = Owner->engine()) {
            std::lock_guard<std::recursive_mutex> pass(engine->Lock);
            if (!suspended_ && engine->Active)
                engine->FlushSendQueues();
            if (engine->StopFlag == 1)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Finished = true;
}
