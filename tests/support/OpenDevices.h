#pragma once
// The serial devices a running process holds open, read from /proc: what
// a program opened of the machine's ports, whatever it logged.
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace quoritest {

// The paths of the process's open descriptors that are serial or terminal
// devices (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*, /dev/pts/*), sorted;
// its standard streams (a terminal when the test runs in one) left out.
inline QStringList OpenTtyDevices(qint64 pid)
{
    QStringList found;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        if (fd.toInt() <= 2)
            continue;
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        for (const char* prefix : {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM", "/dev/pts/"})
            if (target.startsWith(QLatin1String(prefix)))
                found << target;
    }
    found.sort();
    return found;
}

} // namespace quoritest
