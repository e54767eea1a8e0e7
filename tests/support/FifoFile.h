#pragma once
// A FIFO nobody writes to, for tests of readers that must not wait on one
// (it stands for a file that blocks, as on a hung network share). So that a
// reader that does wait cannot hang its test, the FIFO is opened for
// writing once after a generous bound (the reader then sees an empty file
// and the test fails on what it read), unless the FIFO went first.
#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quoritest {

class FifoFile {
public:
    // Makes the FIFO at `path`; made() says whether that worked.
    explicit FifoFile(QString path, std::chrono::seconds bound = std::chrono::seconds(30))
        : path_(std::move(path)), made_(::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0)
    {
        if (made_)
            releaser_ = std::thread([this, bound] {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!changed_.wait_for(lock, bound, [this] { return gone_; }))
                    openForWritingOnce();
            });
    }
    ~FifoFile()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            gone_ = true;
        }
        changed_.notify_all();
        if (releaser_.joinable())
            releaser_.join();
        ::unlink(QFile::encodeName(path_).constData());
    }
    FifoFile(const FifoFile&) = delete;
    FifoFile& operator=(const FifoFile&) = delete;

    bool made() const { return made_; }
    const QString& path() const { return path_; }

private:
    // A reader waiting in its open goes on (and reads an end of file).
    void openForWritingOnce()
    {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

    QString path_;
    bool made_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool gone_ = false;
    std::thread releaser_;
};

} // namespace quoritest
