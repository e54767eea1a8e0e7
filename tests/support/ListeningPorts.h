#pragma once
// The TCP ports a process listens on, read from /proc: how a test learns
// the port a program picked with port 0, without choosing a free port
// itself and racing other tests for it.
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <unistd.h>

namespace quoritest {

inline QList<int> tcpListeningPorts(pid_t pid = ::getpid())
{
    // The process's sockets, by inode.
    QSet<QString> inodes;
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fdDir).entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        const QString target = QFile::symLinkTarget(fdDir + u'/' + fd);
        if (target.contains(QStringLiteral("socket:[")))
            inodes.insert(target.section(u'[', 1).section(u']', 0, 0));
    }
    QList<int> ports;
    for (const char* table : {"tcp", "tcp6"}) {
        QFile file(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QString::fromLatin1(table)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
            const QStringList f = QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
            // local address:port, remote, state (0A: listening), ..., inode
            if (f.size() > 9 && f[3] == QStringLiteral("0A") && inodes.contains(f[9]))
                ports << f[1].section(u':', -1).toInt(nullptr, 16);
        }
    }
    return ports;
}

} // namespace quoritest
