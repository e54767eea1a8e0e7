#pragma once
// A built program started with QUORI_UI_DRIVER, operated from outside the
// process over the window driver's Unix socket, as a person at its windows
// would: one JSON command line out, its answer line back. Prompt lines the
// program reports meanwhile are kept in `prompts`.
#include "support/LoopWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QList>

namespace quoritest {

// The folder of the built programs, as the test's environment names it.
inline QString BuiltProgram(const QString& name)
{
    return qEnvironmentVariable("QUORI_BUILD_BIN") + QLatin1Char('/') + name;
}

class DrivenProgram {
public:
    QProcess process;
    QList<QJsonObject> prompts;
    // Started as on a server without a display: no DISPLAY, WAYLAND_DISPLAY
    // nor QT_QPA_PLATFORM, so that the program picks its platform itself
    // (by default it gets the offscreen platform).
    bool withoutDisplay = false;
    // Variables of this process's environment the program does not get.
    QStringList unset;

    // Starts the program in `workDir` (the temporary folder when empty)
    // with `env` added to this process's environment, and connects to its
    // driver socket.
    bool start(const QString& program, const QStringList& args = {}, const QString& workDir = {},
               const QProcessEnvironment& extra = {})
    {
        socketPath_ = socketPath();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORI_UI_DRIVER"), socketPath_);
        if (withoutDisplay) {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QLatin1String(name));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        for (const QString& name : unset)
            env.remove(name);
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workDir.isEmpty() ? dir_.path() : workDir);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, args);
        if (!process.waitForStarted(10000))
            return false;
        // The socket exists once the program's main has made its server.
        return waitUntil([&] {
            if (socket_.state() != QLocalSocket::ConnectedState)
                socket_.connectToServer(socketPath_);
            return socket_.waitForConnected(100);
        }, 20000);
    }

    // The path of the program's driver socket (a file in a folder of its
    // own), known before the start.
    QString socketPath() const { return dir_.filePath(QStringLiteral("ui.sock")); }

    // Sends one command line without waiting for its answer (a command
    // that ends the program gets none).
    void send(const QJsonObject& line)
    {
        socket_.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        socket_.flush();
    }

    // Sends one command and returns its answer line (an empty object when
    // none came in time).
    QJsonObject command(const QJsonObject& line, int ms = 10000)
    {
        send(line);
        return nextAnswer(ms);
    }
    // The next answer line (prompt lines meanwhile go to `prompts`): the
    // answer to a command sent without waiting (an empty object when none
    // came in time).
    QJsonObject nextAnswer(int ms = 10000)
    {
        QJsonObject answer;
        bool got = false;
        waitUntil([&] {
            socket_.waitForReadyRead(20);
            buffer_ += socket_.readAll();
            for (qsizetype nl = buffer_.indexOf('\n'); nl >= 0 && !got; nl = buffer_.indexOf('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(buffer_.left(nl)).object();
                buffer_.remove(0, nl + 1);
                if (o.contains(QStringLiteral("prompt")))
                    prompts << o;
                else {
                    answer = o;
                    got = true;
                }
            }
            return got;
        }, ms);
        return answer;
    }
    QJsonObject ui(const QString& verb, const QString& path, const QJsonObject& more = {})
    {
        QJsonObject line = more;
        line.insert(QStringLiteral("ui"), verb);
        if (!path.isEmpty())
            line.insert(QStringLiteral("path"), path);
        return command(line);
    }

    // Waits until the window (object or class name) is the active one, so
    // that what its activation does (a window rebuilding its table) is done
    // before a test operates it.
    bool waitActive(const QString& window, int ms = 20000)
    {
        return waitUntil([&] {
            for (const QJsonValue& w : command({{QStringLiteral("ui"), QStringLiteral("windows")}})
                                           .value(QStringLiteral("ret"))
                                           .toArray()) {
                const QJsonObject o = w.toObject();
                if ((o.value(QStringLiteral("object")) == window || o.value(QStringLiteral("class")) == window)
                    && o.value(QStringLiteral("active")).toBool())
                    return true;
            }
            return false;
        }, ms);
    }

    // The handlers a test connected to the process's signals are dropped
    // before it ends: the data they fill may already be gone (declared
    // after this object), while ending the process still reports output.
    ~DrivenProgram()
    {
        QObject::disconnect(&process, nullptr, nullptr, nullptr);
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }

private:
    QTemporaryDir dir_;
    QString socketPath_;
    QLocalSocket socket_;
    QByteArray buffer_;
};

} // namespace quoritest
