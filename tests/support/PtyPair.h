#pragma once
// A pseudo-terminal pair standing in for a serial line: the window opens
// the slave by its path, the test plays the device on the master.
#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

class PtyPair {
public:
    PtyPair()
    {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        slavePath_ = QString::fromLocal8Bit(name);
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair()
    {
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isOpen() const { return master_ >= 0; }
    // The device hangs up: the port side then reads errors.
    void closeMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }
    QString slavePath() const { return slavePath_; }
    // The device's end, for a notifier of what reaches it.
    int masterFd() const { return master_; }
    // Bytes the device sent that no one at the port's end has read yet.
    int pendingAtPort() const
    {
        int n = 0;
        return slave_ >= 0 && ::ioctl(slave_, FIONREAD, &n) == 0 ? n : 0;
    }

    // What the device sends.
    bool write(const QByteArray& bytes) const
    {
        return ::write(master_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // What reached the device so far.
    QByteArray readAvailable() const
    {
        QByteArray all;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            all.append(buf, n);
        }
        return all;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};
