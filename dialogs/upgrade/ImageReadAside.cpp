#include "dialogs/upgrade/ImageReadAside.h"

#include "dialogs/upgrade/FirmwareImage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// How long the caller waits for the read between two looks at `goOn`.
constexpr std::chrono::milliseconds kSlice{10};

// What the reading thread and its caller share; the last of them frees it.
struct AsideRead {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<QByteArray> image;
    std::atomic<bool> givenUp{false};
};

} // namespace

std::optional<QByteArray> ReadAside(ImageRead read, const std::function<bool()>& goOn)
{
    const auto shared = std::make_shared<AsideRead>();
    std::thread([shared, read = std::move(read)] {
        std::optional<QByteArray> image = read([&shared] { return shared->givenUp.load(); });
        std::lock_guard<std::mutex> guard(shared->mutex);
        shared->image = std::move(image);
        shared->done = true;
        shared->finished.notify_all();
    }).detach();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            if (shared->finished.wait_for(lock, kSlice, [&shared] { return shared->done; }))
                return std::move(shared->image);
        }
        if (!goOn()) {
            shared->givenUp.store(true);
            return std::nullopt;
        }
    }
}

std::optional<QByteArray> ReadImageFileAside(const QString& path, qsizetype maxSize,
                                             const std::function<bool()>& goOn)
{
    return ReadAside(
        [path, maxSize](const std::function<bool()>& givenUp) {
            return FirmwareImage::ReadImageFile(path, maxSize, givenUp);
        },
        goOn);
}
