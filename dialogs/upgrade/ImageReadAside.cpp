/*
 * Runs an image read on a detached thread while the caller waits in 10 ms slices and asks `goOn`
 * between them. When `goOn` says stop, the caller returns nothing at once and raises a flag the
 * read's own stop check sees. A file still being read at that moment is recorded as blocked until
 * its thread finishes, so a new read of that path is refused instead of starting another thread on
 * it. The state shared by thread and caller sits in a shared_ptr, so whichever ends last frees it.
 * The file-reading function can be swapped for a scope through ScopedImageFileRead, which restores
 * the previous one when destroyed.
 */
#include "dialogs/upgrade/ImageReadAside.h"

#include "dialogs/upgrade/FirmwareImage.h"

#include <QSet>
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
    // Checked together with `done` under the mutex; the atomic copy lets the reading thread's stop
    // check look without locking.
    bool givenUp = false; // under `mutex`
    std::atomic<bool> givenUpFlag{false};
    std::optional<QByteArray> image;
};

// Files whose read was given up while it still waited on them.
struct BlockedFiles {
    std::mutex mutex;
    QSet<QString> files;
};

BlockedFiles& blockedFiles()
{
    static BlockedFiles* blocked = new BlockedFiles; // outlives every reading thread
    return *blocked;
}

void SetBlocked(const QString& file, bool on)
{
    // An empty path is never recorded, so reads with no file name are never refused.
    if (file.isEmpty())
        return;
    std::lock_guard<std::mutex> guard(blockedFiles().mutex);
    if (on)
        blockedFiles().files.insert(file);
    else
        blockedFiles().files.remove(file);
}

std::mutex readingMutex;
ImageFileRead reading; // empty: FirmwareImage::ReadImageFile

ImageFileRead CurrentReading()
{
    std::lock_guard<std::mutex> guard(readingMutex);
    if (reading)
        return reading;
    // Used while no scoped replacement is set.
    return [](const QString& path, qsizetype maxSize, const std::function<bool()>& givenUp) {
        return FirmwareImage::ReadImageFile(path, maxSize, givenUp);
    };
}

} // namespace

std::optional<QByteArray> ReadAside(ImageRead read, const std::function<bool()>& goOn, const QString& file)
{
    // A path whose earlier read was given up and has not finished yet gets nothing, and no thread
    // is started for it.
    if (!file.isEmpty() && ImageFileWaitedOn(file))
        return std::nullopt;
    const auto shared = std::make_shared<AsideRead>();
    // The thread holds its own share of the state, so the state outlives a caller that returned
    // early.
    std::thread([shared, file, read = std::move(read)] {
        std::optional<QByteArray> image = read([&shared] { return shared->givenUpFlag.load(); });
        std::lock_guard<std::mutex> guard(shared->mutex);
        shared->image = std::move(image);
        shared->done = true;
        // `done` and `givenUp` change under the same mutex. Either the caller saw `done` and
        // recorded nothing, or it recorded the file and this clears it, so no entry is left
        // behind.
        if (shared->givenUp)
            SetBlocked(file, false);
        shared->finished.notify_all();
    }).detach();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            // A read that ends within a slice is returned without asking `goOn` at all.
            if (shared->finished.wait_for(lock, kSlice, [&shared] { return shared->done; }))
                return std::move(shared->image);
        }
        // `goOn` runs outside the lock; in the GUI download site it pumps the message loop.
        if (!goOn()) {
            std::lock_guard<std::mutex> guard(shared->mutex);
            shared->givenUp = true;
            shared->givenUpFlag.store(true);
            if (!shared->done)
                SetBlocked(file, true);
            return std::nullopt;
        }
    }
}

bool ImageFileWaitedOn(const QString& path)
{
    std::lock_guard<std::mutex> guard(blockedFiles().mutex);
    return blockedFiles().files.contains(path);
}

std::optional<QByteArray> ReadImageFileAside(const QString& path, qsizetype maxSize,
                                             const std::function<bool()>& goOn)
{
    // The reader is fixed when the read starts, so a later scoped swap does not affect a read
    // already running.
    const ImageFileRead readFile = CurrentReading();
    return ReadAside(
        [path, maxSize, readFile](const std::function<bool()>& givenUp) { return readFile(path, maxSize, givenUp); },
        goOn, path);
}

ScopedImageFileRead::ScopedImageFileRead(ImageFileRead read)
{
    std::lock_guard<std::mutex> guard(readingMutex);
    // The replaced reader is kept, so nested scopes restore in reverse order.
    previous_ = std::exchange(reading, std::move(read));
}

ScopedImageFileRead::~ScopedImageFileRead()
{
    std::lock_guard<std::mutex> guard(readingMutex);
    reading = std::move(previous_);
}
