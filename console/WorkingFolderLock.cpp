#include "console/WorkingFolderLock.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kPidTextMax = 32;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

WorkingFolderLock::~WorkingFolderLock()
{
    // The file stays: removing it could let a third console lock a new file
    // while a second still waits on this one's.
    if (fd_ >= 0)
        ::close(fd_);
}

bool WorkingFolderLock::take(const QString& folder)
{
    const QString where = QDir(folder).absolutePath();
    const QByteArray path = QDir(where).filePath(QLatin1String(FileName)).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        refusal_ = QStringLiteral("工作目录%1无法加锁:%2").arg(where, systemReason(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        char text[kPidTextMax + 1] = {};
        const ssize_t n = ::pread(fd, text, kPidTextMax, 0);
        ::close(fd);
        if (error != EWOULDBLOCK) {
            refusal_ = QStringLiteral("工作目录%1无法加锁:%2").arg(where, systemReason(error));
            return false;
        }
        bool ok = false;
        holder_ = n > 0 ? QByteArray(text, int(n)).trimmed().toLongLong(&ok) : 0;
        if (!ok)
            holder_ = 0;
        refusal_ = holder_ > 0 ? QStringLiteral("工作目录%1已被另一个控制台使用(进程%2),本次启动退出").arg(where).arg(holder_)
                               : QStringLiteral("工作目录%1已被另一个控制台使用,本次启动退出").arg(where);
        return false;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
        // Held all the same: only the name of the holder is missing.
    }
    fd_ = fd;
    return true;
}
