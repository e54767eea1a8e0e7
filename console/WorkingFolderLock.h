#pragma once
#include <QString>

// One console per working folder: a second console there would start no
// service (the first holds the port) and yet mark the first one's DTUs
// offline in the shared database. The lock is the file quoridesk.lock in
// the folder, held (flock) for the life of the process and released by the
// system however it ends, so a console that crashed leaves no stale lock;
// the file names the process holding it. GUI thread.
class WorkingFolderLock {
public:
    static constexpr const char* FileName = "quoridesk.lock";

    WorkingFolderLock() = default;
    ~WorkingFolderLock();
    WorkingFolderLock(const WorkingFolderLock&) = delete;
    WorkingFolderLock& operator=(const WorkingFolderLock&) = delete;

    // Takes the folder's lock; false when another process holds it or the
    // lock file cannot be made, with the reason in `refusal()`.
    bool take(const QString& folder);
    // Why `take` failed, for the operator: which process holds the folder.
    const QString& refusal() const { return refusal_; }
    // The process that held the folder when `take` failed (0: unknown).
    qint64 holder() const { return holder_; }

private:
    int fd_ = -1;
    QString refusal_;
    qint64 holder_ = 0;
};
