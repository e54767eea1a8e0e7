#pragma once
// The console started as the run command starts it once it has built the
// programs (scripts/start-desk.sh with the build's folder of programs), on
// a machine without a display: the script prepares the working folder and
// starts quoridesk there with the environment it makes.
#include "DeskProgram.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace consoletest {

struct RunCommandDesk {
    TempRegistry registry; // the program registers the control here
    QTemporaryDir scratch;
    QString folder = scratch.filePath(QStringLiteral("desk"));
    QString database = folder + QStringLiteral("/quoridesk.sqlite");
    QByteArray output; // what it printed; before the process, whose end may still print
    QProcess process;

    // Prepares the folder (as the run command's first start does).
    bool prepare() { return PrepareDesk(folder); }
    // Starts the console with the settings added to this process's
    // environment (less the display and any QUORI_COM1) and waits until its
    // service runs.
    bool start(const QProcessEnvironment& settings = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUORI_COM1"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("QUORI_DESK_DIR"), folder);
        for (const QString& key : settings.keys())
            env.insert(key, settings.value(key));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { output += process.readAllStandardOutput(); });
        process.start(QStringLiteral("bash"),
                      {QStringLiteral(QUORI_START_DESK), qEnvironmentVariable("QUORI_BUILD_BIN")});
        return process.waitForStarted(10000)
            && quoritest::waitUntil([&] { return printed(QStringLiteral(" 服务启动成功,服务端口号=65000")); }, 30000);
    }
    bool printed(const QString& text) const { return QString::fromUtf8(output).contains(text); }
    // Ends it as an operator ends it without a window.
    bool stop()
    {
        process.terminate();
        return quoritest::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
    }
    ~RunCommandDesk()
    {
        QObject::disconnect(&process, nullptr, nullptr, nullptr);
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace consoletest
