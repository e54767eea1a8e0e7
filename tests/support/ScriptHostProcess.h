#pragma once
// The built script host (quoriscript) driven through its pipes, as a shell
// would: one JSON line in, its lines out. The host inherits this process's
// environment (a test's own registry file, QUORI_REGISTRY).
#include "support/ListeningPorts.h"
#include "support/LoopWait.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <string>

namespace quoritest {

inline QString ScriptHostPath()
{
    QString bin = qEnvironmentVariable("QUORI_BUILD_BIN");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    return bin + QStringLiteral("/quoriscript");
}

// An object as compact JSON text (keys sorted), readable on failure.
inline std::string JsonLine(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

class ScriptHostProcess {
public:
    // Whether the host's event lines are kept with the others or set aside
    // (a test of windows and prompts has no use for them).
    enum class Events { Kept, SetAside };

    explicit ScriptHostProcess(Events events = Events::Kept) : events_(events)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            stdoutBytes_ += process.readAllStandardOutput();
            for (qsizetype nl = stdoutBytes_.indexOf('\n'); nl >= 0; nl = stdoutBytes_.indexOf('\n')) {
                const QByteArray line = stdoutBytes_.left(nl);
                stdoutBytes_.remove(0, nl + 1);
                if (events_ == Events::SetAside
                    && QJsonDocument::fromJson(line).object().contains(QStringLiteral("event")))
                    continue;
                lines << line;
            }
        });
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(ScriptHostPath(), {});
    }
    ~ScriptHostProcess()
    {
        // Whatever the host still prints is not collected: the members the
        // handler fills go before the process does.
        QObject::disconnect(&process, nullptr, nullptr, nullptr);
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    ScriptHostProcess(const ScriptHostProcess&) = delete;
    ScriptHostProcess& operator=(const ScriptHostProcess&) = delete;

    void send(const QByteArray& line) { process.write(line + '\n'); }

    // The next line the host printed, parsed ({"timeout":true} when none
    // came in time).
    QJsonObject nextObject(int ms = 15000)
    {
        if (!waitUntil([&] { return !lines.isEmpty(); }, ms))
            return QJsonObject{{QStringLiteral("timeout"), true}};
        return QJsonDocument::fromJson(lines.takeFirst()).object();
    }
    std::string next(int ms = 15000) { return JsonLine(nextObject(ms)); }
    // Sends a line and returns the next line.
    QJsonObject ask(const QByteArray& line)
    {
        send(line);
        return nextObject();
    }

    // Waits until the window (object or class name) is the active one, so
    // that what its activation does (a dialog rebuilding its table) is done
    // before a test operates it. Asks the window driver again and again:
    // for a host whose event lines are set aside.
    bool waitActive(const QString& window, int ms = 20000)
    {
        return waitUntil([&] {
            for (const QJsonValue& w : ask(R"({"ui":"windows"})").value(QStringLiteral("ret")).toArray()) {
                const QJsonObject o = w.toObject();
                if ((o.value(QStringLiteral("object")) == window || o.value(QStringLiteral("class")) == window)
                    && o.value(QStringLiteral("active")).toBool())
                    return true;
            }
            return false;
        }, ms);
    }

    // Starts the service on a port the system picks and reads it back; 0
    // when the service did not start.
    int startService()
    {
        const QJsonObject started = ask(R"({"call":"StartService","args":[0]})");
        if (started != QJsonObject{{QStringLiteral("ret"), 0}, {QStringLiteral("out"), QJsonArray()}})
            return 0;
        QList<int> ports;
        waitUntil([&] { return !(ports = tcpListeningPorts(pid_t(process.processId()))).isEmpty(); });
        return ports.isEmpty() ? 0 : ports.front();
    }
    // Ends the host and tells whether it ended well (no sanitizer report).
    bool quit()
    {
        send(R"({"quit":true})");
        if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 15000))
            return false;
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QProcess process;
    // The lines not taken yet.
    QList<QByteArray> lines;

private:
    Events events_;
    QByteArray stdoutBytes_;
};

} // namespace quoritest
